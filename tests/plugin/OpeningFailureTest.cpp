// CallProc when the screen's database cannot be opened: the box the module shows, and a record
// of the failure in the error log beside the executable, naming its cause. The program runs
// from a folder of its own, so that the log it reads is its own.

#include "platform/core/base/ExecutablePath.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "plugin/USarvel.h"
#include "screens/ErrorLog.h"

#include "support/DatabaseFile.h"
#include "support/RecordingMessageSeam.h"
#include "support/ScopedVariable.h"
#include "support/ServerAccount.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
__attribute__((visibility("default"))) void SetLibOpen(std::int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(std::int32_t) {}
}

namespace {

using vek::test::DatabaseFile;

const std::string kLimitedResources = "M\xF3" "dulo iniciando com recursos limitados.";

std::string readLog()
{
    std::ifstream in(vek::executableFolder() + vek::ErrorLog::kFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The record whose module line is the caption: the cases of this program may run at the same
// time and append to the same log, which earlier runs left as well: the newest one.
std::string recordOf(const std::string& log, const std::string& caption)
{
    const std::string moduleLine = "M\xF3" "dulo...............: " + caption + "\r\n";
    const std::size_t end = log.rfind(moduleLine);
    if (end == std::string::npos)
        return {};
    const std::size_t start = log.rfind("DATA/HORA", end);
    return log.substr(start, end + moduleLine.size() - start);
}

// A loopback port with nothing listening on it.
int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

class OpeningFailure : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "vek_opening_failure_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // Opens the screen as a host does; returns the record the opening left in the log.
    std::string open(const std::string& caption, const std::string& database,
                     const std::string& user, const std::string& password)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 600);
        CallProc(caption.c_str(), static_cast<std::uintptr_t>(m_host->winId()), 1, 0,
                 database.c_str(), user.c_str(), password.c_str(), nullptr);
        return recordOf(readLog(), caption);
    }

    void TearDown() override
    {
        m_host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // No settings file: the screen opens in direct mode.
    const vek::test::ScopedVariable m_settings{"VEK_INI", vek::test::tempDir() + "/none.ini"};
    vek::test::RecordingMessageSeam m_boxes;
    std::unique_ptr<QWidget> m_host;
};

void expectTheBoxOnly(const vek::test::RecordingMessageSeam& boxes)
{
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, kLimitedResources);
}

TEST_F(OpeningFailure, MissingFileIsNamedInTheLog)
{
    const std::string missing = vek::test::tempDir() + "/no-such-file.fdb";
    const std::string record = open("Abertura sem arquivo", missing, "SYSDBA", "");
    expectTheBoxOnly(m_boxes);
    EXPECT_NE(record.find("Tipo de Erro.........: EIBError\r\n"), std::string::npos) << record;
    EXPECT_NE(record.find(missing), std::string::npos) << record;
    EXPECT_NE(record.find("No such file or directory"), std::string::npos) << record;
}

TEST_F(OpeningFailure, StoppedServerIsNamedInTheLog)
{
    const std::string name = "127.0.0.1/" + std::to_string(closedPort()) + ":/srv/vek.fdb";
    const std::string record = open("Abertura sem servidor", name, "SYSDBA", "x");
    expectTheBoxOnly(m_boxes);
    EXPECT_NE(record.find("Tipo de Erro.........: EIBError\r\n"), std::string::npos) << record;
    EXPECT_NE(record.find("Unable to complete network request to host \"127.0.0.1\""),
              std::string::npos)
        << record;
}

TEST_F(OpeningFailure, WrongPasswordIsNamedInTheLogWithoutThePassword)
{
    const DatabaseFile file("opening-password", DatabaseFile::Empty);
    const vek::test::ServerAccount account = vek::test::serverAccount();
    const std::string wrong = account.password + "-errada";
    const std::string record = open("Abertura com senha errada", file.serverName(), account.user, wrong);
    expectTheBoxOnly(m_boxes);
    EXPECT_NE(record.find("Your user name and password are not defined"), std::string::npos)
        << record;
    EXPECT_EQ(readLog().find(wrong), std::string::npos);
}

// The loopback server's engine does not share a file with an embedded one: the failure says
// that a program of another kind holds it.
TEST_F(OpeningFailure, FileHeldByAnEngineThatDoesNotShareItSaysWhoHoldsIt)
{
    const DatabaseFile file("opening-held", DatabaseFile::Empty);
    const vek::test::ServerAccount account = vek::test::serverAccount();
    vek::TIBDatabase holder(nullptr);
    holder.setDatabaseName(file.serverName());
    holder.setParams({"user_name=" + account.user, "password=" + account.password});
    holder.setConnected(true);
    const std::string record = open("Abertura de arquivo ocupado", file.path(), "SYSDBA", "");
    expectTheBoxOnly(m_boxes);
    EXPECT_NE(record.find("Database already opened with engine instance, incompatible with current"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("The file is open in firebird (process "), std::string::npos) << record;
}

} // namespace
