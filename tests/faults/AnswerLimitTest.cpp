// The deliveries screen in web-server mode behind a loopback server whose answer is a row bomb:
// millions of rows of nothing but NULLs, plain or in a small zlib stream. The look-up stops at
// the answer limit with its message, the process's memory stays bounded, the delivery list is
// untouched and the next look-up works.

#include "faults/ScreenUnderTest.h"

#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "support/LocalHttpServer.h"
#include "support/PacketSamples.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;

using vek::test::ScreenUnderTest;

long peakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct BombCase
{
    const char* name;
    bool compressed; ///< the query asks for zlib answers
};

const BombCase kBombs[] = {{"Plain", false}, {"Compressed", true}};

class RowBomb : public ::testing::TestWithParam<BombCase>
{
};

TEST_P(RowBomb, StopsAtTheAnswerLimitWithBoundedMemoryAndKeepsTheList)
{
    // Ten million empty rows of the look-up's six fields: 60 MB of XML (about 60 KB of zlib),
    // almost 1 GB of cells once loaded.
    const std::string bomb = vek::test::emptyRowsPacket(10'000'000, vek::PacketEncoding::Xml);
    const std::string packedBomb = vek::deflateZlib(bomb, 9);
    const std::string order = vek::writeXmlPacket(vek::test::lookupPacket(1));
    std::atomic<bool> bombing = false;
    vek::test::LocalHttpServer http;
    http.server().Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const bool compressed = request.get_param_value("z") == "true";
        if (bombing)
            response.set_content(compressed ? packedBomb : bomb, "application/octet-stream");
        else
            response.set_content(compressed ? vek::deflateZlib(order) : order,
                                 "application/octet-stream");
    });
    http.start();
    const std::string name = std::string("bomb-") + GetParam().name;
    ScreenUnderTest ui(name, "server:/dados/base.gdb", "SYSDBA", "",
                       "[General]\nWebServerActive=1\nURLBase=" + http.url() + "/vek\n");
    ui.screen().AIBVEK.infoMultiTierProps()->setCompressed(GetParam().compressed);
    ui.screen().Qry_Pedidos.setRequestLimits(5000ms, 10s);
    ui.screen().Qry_Pedidos.setAnswerLimit(std::size_t{64} << 20);

    ASSERT_TRUE(ui.lookUpAndAdd("1000")) << ui.lastBox();
    const std::vector<std::string> list = vek::test::deliveryList(ui.screen());

    bombing = true;
    const long before = peakKilobytes();
    ui.lookUp("1001");
    const long grown = peakKilobytes() - before;
    std::printf("%s row bomb: the peak grew by %ld kB\n", GetParam().name, grown);
    EXPECT_FALSE(ui.found());
    // The answer held once or twice (the server's copy included), never its rows' gigabyte.
    EXPECT_LT(grown, 400 * 1024) << "the peak grew by " << grown << " kB";
    std::string shown;
    for (const auto& box : ui.boxes().requests)
        shown += box.text + "\n";
    EXPECT_NE((shown + ui.log()).find("The answer is larger than the limit of 64 MB allows"),
              std::string::npos)
        << shown << ui.log();
    EXPECT_FALSE(ui.screen().Qry_Pedidos.hasData());
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);

    bombing = false;
    ui.boxes().requests.clear();
    EXPECT_TRUE(ui.lookUpAndAdd("1000")) << ui.lastBox();
    EXPECT_EQ(vek::test::deliveryList(ui.screen()).size(), list.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, RowBomb, ::testing::ValuesIn(kBombs), vek::test::byName);

} // namespace
