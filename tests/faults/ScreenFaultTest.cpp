// Faults around the deliveries screen: what the user sees when the database or the log folder
// fails under it. Each case: a clear message or a logged failure, the screen usable for the
// next look-up, the delivery list unchanged.

#include "faults/ScreenUnderTest.h"

#include "screens/ErrorLog.h"
#include "support/DatabaseFile.h"
#include "support/RowName.h"
#include "support/ServerAccount.h"
#include "support/SmallTmpfs.h"
#include "support/TcpRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using vek::test::ScreenUnderTest;

const std::string kAdvice = "\r\rPara mais informa\xE7\xF5"
                            "es fale com o Administrador do Sistema";

TEST(DirectFaults, ServerStoppedBetweenTwoLookUpsThenStartedAgain)
{
    const vek::test::DatabaseFile file("direct-stop");
    const vek::test::ServerAccount account = vek::test::serverAccount();
    // The machine's test server is shared: the relay in front of it stops and starts instead,
    // which its clients cannot tell from the server itself going and coming back.
    // The server's address as the fixture names it: host, "/port" when not the default, ":".
    const std::string name = file.serverName();
    const std::string address = name.substr(0, name.find(':'));
    const std::size_t slash = address.find('/');
    vek::test::TcpRelay relay(address.substr(0, slash), slash == std::string::npos
                                                            ? 3050
                                                            : std::stoi(address.substr(slash + 1)));
    relay.start();
    ScreenUnderTest ui("direct-stop",
                       "127.0.0.1/" + std::to_string(relay.port()) + ":" + file.path(),
                       account.user, account.password, "");
    ASSERT_TRUE(ui.lookUpAndAdd("1001")) << ui.lastBox();
    const std::vector<std::string> list = vek::test::deliveryList(ui.screen());
    ASSERT_EQ(list.size(), 1u);

    relay.stop();
    ui.lookUp("1002");
    EXPECT_FALSE(ui.found());
    ASSERT_EQ(ui.boxes().requests.size(), 1u);
    const std::string box = ui.boxes().requests[0].text;
    std::printf("server stopped: box \"%s\"\n", box.c_str());
    EXPECT_NE(box.find("connection"), std::string::npos) << box;
    EXPECT_NE(box.find(kAdvice), std::string::npos) << box;
    EXPECT_NE(ui.log().find("Tipo de Erro"), std::string::npos) << ui.log();
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    // Still down: the next look-up cannot connect, and says so.
    ui.lookUp("1002");
    EXPECT_FALSE(ui.found());
    ASSERT_EQ(ui.boxes().requests.size(), 2u);
    const std::string second = ui.boxes().requests[1].text;
    std::printf("server still down: box \"%s\"\n", second.c_str());
    EXPECT_NE(second.find("network request"), std::string::npos) << second;
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    relay.start();
    EXPECT_TRUE(ui.lookUpAndAdd("1002")) << ui.lastBox();
    const std::vector<std::string> after = vek::test::deliveryList(ui.screen());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], list[0]);
    EXPECT_NE(after[1].find("|1002"), std::string::npos) << after[1];
}

struct LogFolderFault
{
    const char* name;
    bool readOnly; ///< else full
};

class LogFolderFaults : public ::testing::TestWithParam<LogFolderFault>
{
};

TEST_P(LogFolderFaults, FailureIsStillShownAndTheScreenGoesOn)
{
    std::string why;
    if (!vek::test::privateMountNamespace(&why))
        GTEST_SKIP() << "no small tmpfs for the log folder: " << why;
    const LogFolderFault& fault = GetParam();
    const vek::test::DatabaseFile file(std::string("log-") + fault.name);
    vek::test::SmallTmpfs folder(std::string("log-") + fault.name, 64);
    if (fault.readOnly)
        folder.makeReadOnly();
    else
        folder.fill();
    ScreenUnderTest ui(std::string("log-") + fault.name, file.path(), "SYSDBA", "", "",
                       folder.path());
    ASSERT_TRUE(ui.lookUpAndAdd("1001")) << ui.lastBox();
    const std::vector<std::string> list = vek::test::deliveryList(ui.screen());

    ui.lookUp("12a");
    ASSERT_EQ(ui.boxes().requests.size(), 1u);
    EXPECT_EQ(ui.boxes().requests[0].text, "'12a' is not a valid integer value" + kAdvice);
    // Nothing of the record landed in the log folder, not even a part; it went whole to the
    // state folder's log.
    EXPECT_EQ(ui.log(), "");
    const std::string fallback = ui.fallbackLog();
    EXPECT_EQ(fallback.rfind(std::string(62, '='), 0), 0u) << fallback;
    EXPECT_NE(fallback.find("Tipo de Erro.........: EConvertError\r\n"), std::string::npos)
        << fallback;
    const std::string lastLine = "M\xF3"
                                 "dulo...............: Relat\xF3rio de Entregas\r\n\r\n";
    ASSERT_GE(fallback.size(), lastLine.size());
    EXPECT_EQ(fallback.substr(fallback.size() - lastLine.size()), lastLine);
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    EXPECT_TRUE(ui.lookUpAndAdd("1002")) << ui.lastBox();
    EXPECT_EQ(vek::test::deliveryList(ui.screen()).size(), 2u);
}

const LogFolderFault kLogFolderFaults[] = {{"ReadOnly", true}, {"Full", false}};

INSTANTIATE_TEST_SUITE_P(Table, LogFolderFaults, ::testing::ValuesIn(kLogFolderFaults),
                         vek::test::byName);

struct SmallLogFolder
{
    const char* name;
    std::size_t before; ///< bytes in the log before the write; none when 0
    bool readOnly;      ///< else filled up to the last byte
};

// The log folder's tmpfs takes 4 KB pages: a log of 4046 bytes has room for 50 more bytes of
// the next record, and then none.
const SmallLogFolder kSmallLogFolders[] = {
    {"ReadOnly", 300, true},
    {"FullWithoutLog", 0, false},
    {"FullToTheLastPage", 4096, false},
    {"FullMidRecord", 4046, false},
};

class ErrorLogOnSmallFolder : public ::testing::TestWithParam<SmallLogFolder>
{
};

// A record is written whole or not at all: what a full disk cut short is taken back, and the
// record goes whole to the fallback folder's log.
TEST_P(ErrorLogOnSmallFolder, RecordIsWholeInTheFallbackLog)
{
    std::string why;
    if (!vek::test::privateMountNamespace(&why))
        GTEST_SKIP() << "no small tmpfs for the log folder: " << why;
    const SmallLogFolder& param = GetParam();
    vek::test::SmallTmpfs folder(std::string("small-log-") + param.name, 64);
    const std::string fallbackFolder =
        vek::test::tempDir() + "/small-log-" + param.name + "-state/vek";
    const std::string logPath = folder.path() + "/" + vek::ErrorLog::kFileName;
    const std::string before(param.before, 'x');
    if (param.before > 0)
        std::ofstream(logPath, std::ios::binary) << before;
    if (param.readOnly)
        folder.makeReadOnly();
    else
        folder.fill();
    const vek::ErrorLog log(
        folder.path(), [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
        vek::RegionalSettings::portugueseBrazil(), fallbackFolder);
    log.write("Disco cheio", "EInOutError", "EPedido", "Relat\xF3rio de Entregas");

    if (param.before > 0)
        EXPECT_EQ(vek::test::readWholeFile(logPath), before);
    else
        EXPECT_FALSE(std::filesystem::exists(logPath));
    EXPECT_EQ(vek::test::readWholeFile(log.fallbackPath()),
              vek::ErrorLog::recordText(true, "22/12/2026 14:05:09", "Disco cheio", "EInOutError",
                                        "EPedido", "Relat\xF3rio de Entregas"));
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorLogOnSmallFolder, ::testing::ValuesIn(kSmallLogFolders),
                         vek::test::byName);

} // namespace
