// The soak test: the deliveries screen in web-server mode looks orders up over and over, found,
// missing and failing ones in turn, while the reference server is restarted midway. Afterwards
// the list is as it was, and the process's memory has not grown by more than 10 % since the
// first tenth of the run (the first thousand look-ups of a full run). Leaks are left to
// LeakSanitizer at the exit of the sanitizer build.
//
// VEK_SOAK_COUNT sets the number of look-ups (default 300; bench/run runs 10,000). The result
// is reported as bench/run reads it (bench/BenchReport.h).

#include "faults/FaultyWebServer.h"
#include "faults/ScreenUnderTest.h"

#include "bench/BenchReport.h"
#include "support/DatabaseFile.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using vek::test::ScreenUnderTest;
using vek::test::WebFault;

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing about
// growth there; LeakSanitizer checks for leaks instead.
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

long soakCount()
{
    const char* text = std::getenv("VEK_SOAK_COUNT");
    const long count = text ? std::atol(text) : 0;
    return count > 0 ? count : 300;
}

/// The resident memory of the process, in bytes.
long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

TEST(Soak, LookUpsFoundMissingAndFailingWithTheServerRestartedMidway)
{
    const long count = soakCount();
    const long settled = std::min(1000L, count / 10);
    const vek::test::DatabaseFile file("soak");
    const std::string password = "Senha-do-Soak 3";
    const auto served = vek::test::ServedDatabases().database(file.path()).user("SYSDBA", password);
    auto reference = std::make_unique<vek::test::WebServerProcess>(served);
    const int referencePort = reference->port();
    vek::test::FaultyWebServer server(referencePort, [](const std::string& body) { return body; });
    ScreenUnderTest ui("soak", file.path(), "SYSDBA", password,
                       "[General]\nWebServerActive=1\nURLBase=" + server.url() + "/vek\n");
    ui.screen().Qry_Pedidos.setRequestLimits(5000ms, 10s);
    for (const char* order : {"1001", "1005", "1008"})
        ASSERT_TRUE(ui.lookUpAndAdd(order)) << ui.lastBox();
    const std::vector<std::string> list = vek::test::deliveryList(ui.screen());

    long found = 0, missing = 0, failed = 0, unexpected = 0;
    long memoryAtSettled = 0;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        if (i == count / 2) {
            // The restart: the old server goes, a new one listens on the same port.
            reference.reset();
            reference = std::make_unique<vek::test::WebServerProcess>(
                served, std::vector<std::string>{"--port", std::to_string(referencePort)});
        }
        ui.boxes().requests.clear();
        switch (i % 3) {
        case 0:
            server.setFault(WebFault::None);
            ui.lookUp(std::to_string(1001 + i % 10));
            ui.found() ? ++found : ++unexpected;
            break;
        case 1:
            server.setFault(WebFault::None);
            ui.lookUp(std::to_string(500000 + i));
            (!ui.found() && ui.lastBox().rfind("Pedido n\xE3o encontrado.", 0) == 0) ? ++missing
                                                                                     : ++unexpected;
            break;
        default:
            server.setFault(i % 2 ? WebFault::Status500 : WebFault::Garbage);
            ui.lookUp(std::to_string(1001 + i % 10));
            (!ui.found() && !ui.boxes().requests.empty()) ? ++failed : ++unexpected;
            break;
        }
        if (i + 1 == settled)
            memoryAtSettled = residentBytes();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long memoryAtEnd = residentBytes();
    const double growth =
        memoryAtSettled > 0 ? 100.0 * (static_cast<double>(memoryAtEnd) / static_cast<double>(memoryAtSettled) - 1) : 0;

    EXPECT_EQ(unexpected, 0) << found << " found, " << missing << " missing, " << failed
                             << " failed";
    EXPECT_EQ(vek::test::deliveryList(ui.screen()), list);
    if (kMemoryMeasured) {
        EXPECT_LE(growth, 10.0) << memoryAtSettled << " -> " << memoryAtEnd << " bytes";
    }

    const std::string what = "soak, " + std::to_string(count) + " web look-ups";
    vek::bench::reportFigure(what + ", found / missing / failing",
                             std::to_string(found) + " / " + std::to_string(missing) + " / " +
                                 std::to_string(failed));
    vek::bench::reportGoal(what + ", outcomes other than expected", std::to_string(unexpected), "0",
                           unexpected == 0);
    vek::bench::reportGoal(what + ", delivery list after the run",
                           vek::test::deliveryList(ui.screen()) == list ? "intact" : "changed",
                           "intact", vek::test::deliveryList(ui.screen()) == list);
    if (kMemoryMeasured)
        vek::bench::reportGoal(what + ", memory growth after the first " + std::to_string(settled),
                               vek::bench::fixed(growth, 1) + " %", "<= 10 %", growth <= 10.0);
    else
        std::printf("memory growth not measured under AddressSanitizer (its quarantine keeps "
                    "freed memory)\n");
    vek::bench::reportFigure(what + ", look-ups per second",
                             vek::bench::fixed(static_cast<double>(count) / seconds, 0));
}

} // namespace
