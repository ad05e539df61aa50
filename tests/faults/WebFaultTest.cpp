// Faults on the web path, the deliveries screen in web-server mode behind a loopback server
// that spoils the reference server's answers. Each case: a clear message or a logged failure,
// the screen usable for the next look-up, the delivery list unchanged.

#include "faults/FaultyWebServer.h"
#include "faults/ScreenUnderTest.h"

#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/DatabaseFile.h"
#include "support/RowName.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

using vek::test::ScreenUnderTest;
using vek::test::WebFault;

// The look-up's one row, repeated to a million rows, as a binary packet.
std::string millionRows(const std::string& answer)
{
    vek::DataPacket packet = vek::readPacket(answer);
    if (packet.rows.empty())
        return answer;
    const vek::PacketRow row = packet.rows.front();
    packet.rows.assign(1'000'000, row);
    return vek::writeBinaryPacket(packet);
}

struct WebFaultCase
{
    const char* name;
    WebFault fault;
    bool compressed;   ///< the query asks for zlib answers
    const char* shows; ///< text that the box or the log holds ("" for any)
    bool mayFind;      ///< the look-up may succeed despite the fault (huge answers)
};

const WebFaultCase kCases[] = {
    {"ClosedMidAnswer", WebFault::CloseMidAnswer, false, "EHttpError", false},
    {"AnswerAfterTheTimeOut", WebFault::Delay, false, "EHttpError", false},
    {"TruncatedZlibStream", WebFault::TruncatedZlib, true, "", false},
    {"CorruptZlibStream", WebFault::CorruptZlib, true, "", false},
    {"GarbagePacket", WebFault::Garbage, false, "", false},
    {"Status500", WebFault::Status500, false, "500", false},
    {"Redirect", WebFault::Redirect, false, "302", false},
    {"MillionRows", WebFault::MillionRows, false, "", true},
};

class WebFaults : public ::testing::TestWithParam<WebFaultCase>
{
};

TEST_P(WebFaults, ShowTheFailureKeepTheListAndLetTheNextLookUpWork)
{
    const WebFaultCase& fault = GetParam();
    const vek::test::DatabaseFile file(std::string("web-") + fault.name);
    const std::string password = "Senha-das-Falhas 8";
    const vek::test::WebServerProcess reference(
        vek::test::ServedDatabases().database(file.path()).user("SYSDBA", password));
    vek::test::FaultyWebServer server(reference.port(), &millionRows);
    ScreenUnderTest ui(std::string("web-") + fault.name, file.path(), "SYSDBA", password,
                       "[General]\nWebServerActive=1\nURLBase=" + server.url() + "/vek\n");
    ui.screen().AIBVEK.infoMultiTierProps()->setCompressed(fault.compressed);
    ui.screen().Qry_Pedidos.setRequestLimits(5000ms, 1s);
    // libcurl averages the speed over a few seconds, the request body included: a 1-second
    // stall limit gives up some 5 seconds after the last byte.
    server.setDelaySeconds(10);

    ASSERT_TRUE(ui.lookUpAndAdd("1001")) << ui.lastBox();
    const std::vector<std::string> list = vek::test::deliveryList(ui.screen());

    server.setFault(fault.fault);
    const auto started = std::chrono::steady_clock::now();
    ui.lookUp("1002");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 30.0);
    const std::string log = ui.log();
    // What the user saw, for the run's record.
    std::printf("%s: %s in %.1f s;", fault.name, ui.found() ? "found" : "not found", seconds);
    for (const auto& box : ui.boxes().requests)
        std::printf(" box \"%s\";", box.text.c_str());
    std::printf(" %zu bytes logged\n", log.size());
    if (!(fault.mayFind && ui.found())) {
        EXPECT_FALSE(ui.found());
        // What the user sees: at least one box, none of them empty.
        ASSERT_FALSE(ui.boxes().requests.empty()) << "no box; log: " << log;
        std::string shown;
        for (const auto& box : ui.boxes().requests) {
            EXPECT_FALSE(box.text.empty());
            shown += box.text + "\n";
        }
        if (*fault.shows) {
            EXPECT_NE((shown + log).find(fault.shows), std::string::npos) << shown << log;
        }
    }
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    server.setFault(WebFault::None);
    ui.boxes().requests.clear();
    EXPECT_TRUE(ui.lookUpAndAdd("1003")) << ui.lastBox();
    const std::vector<std::string> after = vek::test::deliveryList(ui.screen());
    ASSERT_EQ(after.size(), list.size() + 1);
    EXPECT_TRUE(std::equal(list.begin(), list.end(), after.begin()));
    EXPECT_NE(after.back().find("|1003"), std::string::npos) << after.back();
}

INSTANTIATE_TEST_SUITE_P(Table, WebFaults, ::testing::ValuesIn(kCases), vek::test::byName);

} // namespace
