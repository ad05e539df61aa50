// Faults around the deliveries screen: what the user sees when the database or the log folder
// fails under it. Each case: a clear message or a logged failure, the screen usable for the
// next look-up, the delivery list unchanged.

#include "faults/ScreenUnderTest.h"

#include "screens/ErrorLog.h"
#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"
#include "support/SmallTmpfs.h"
#include "support/TcpRelay.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    // Nothing of the record landed, or a record cut short where the disk ran full.
    EXPECT_EQ(ui.log().find("M\xF3"
                            "dulo"),
              std::string::npos);
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    EXPECT_TRUE(ui.lookUpAndAdd("1002")) << ui.lastBox();
    EXPECT_EQ(vek::test::deliveryList(ui.screen()).size(), 2u);
}

const LogFolderFault kLogFolderFaults[] = {{"ReadOnly", true}, {"Full", false}};

INSTANTIATE_TEST_SUITE_P(Table, LogFolderFaults, ::testing::ValuesIn(kLogFolderFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
