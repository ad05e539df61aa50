// The demo host's start to its first painted screen, against a bare Qt window's start to its
// first paint, both started as processes in the same run, taking turns.
//
// Each side is a fresh process: vek-host --open on a demo database of the run's own (it loads
// the module, opens the deliveries screen and connects it), and bench_bare_window (a QWidget of
// the same size). Both run with QT_QPA_PLATFORM=offscreen unless a platform is set, and with
// Qt's painting log on (qt.widgets.painting): the time of a side is from its start to the log's
// first line flushing the window to the screen (for the host: the line that flushes the
// deliveries screen), after which the process is killed. Each quotient is taken within one
// iteration, then the median (BenchReport.h).
//
// VEK_BENCH_HOST=PATH starts that vek-host in place of this build's (another build's, to compare).
//
// Counters: host_ms, bare_ms (medians) and ratio. A full run (no arguments) checks the goal,
// host over bare at most 1.6, reported as bench/run reads it; a missed goal gives exit status 1.
#include "BenchReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string g_folder;
std::string g_database;
bool g_fullRun = true;

struct Goal
{
    bool ran = false;
    double ratio = 0;
};
Goal g_goal;

// Starts arguments with Qt's painting log on standard error, reads that until a line holds
// every one of marks, kills the process and returns the seconds from the start to that line.
double secondsToLine(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& marks)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const auto start = Clock::now();
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    std::string pending;
    double seconds = -1;
    char buffer[65536];
    while (seconds < 0) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0)
            break;
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            bool all = true;
            for (const std::string& mark : marks)
                all = all && line.find(mark) != std::string::npos;
            if (all) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
    }
    ::kill(child, SIGKILL);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (seconds < 0)
        throw std::runtime_error(arguments[0] + " painted nothing within 30 seconds");
    return seconds;
}

// The host started: this build's, or the one VEK_BENCH_HOST names (another build's, to compare).
std::string hostProgram()
{
    const char* other = std::getenv("VEK_BENCH_HOST");
    return other && *other ? other : VEK_HOST_PROGRAM;
}

double hostStart()
{
    return secondsToLine({hostProgram(), "--open", "--database", g_database},
                         {"Flushing", "TFormPrincipal"});
}

double bareStart()
{
    return secondsToLine({VEK_BARE_WINDOW_PROGRAM}, {"Flushing"});
}

void HostStartAgainstBareWindow(benchmark::State& state)
{
    // One warm-up start of each side: the files' pages come into the system's cache.
    bareStart();
    hostStart();
    std::vector<double> hosts, bares, ratios;
    std::size_t turn = 0;
    for (auto _ : state) {
        double host = 0;
        double bare = 0;
        vek::bench::inTurn(turn++, {[&] { host = hostStart(); }, [&] { bare = bareStart(); }});
        hosts.push_back(host);
        bares.push_back(bare);
        ratios.push_back(host / bare);
    }
    const double ratio = vek::bench::median(ratios);
    state.counters["host_ms"] = vek::bench::median(hosts) * 1e3;
    state.counters["bare_ms"] = vek::bench::median(bares) * 1e3;
    state.counters["ratio"] = ratio;
    g_goal = {true, ratio};
}

} // namespace

int main(int argc, char** argv)
{
    g_fullRun = argc == 1;
    benchmark::Initialize(&argc, argv);
    // The run's own folder: its demo database, and the journal folder of the host's screens.
    char folderTemplate[] = "/tmp/vek-host-start-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 2;
    }
    g_folder = folderTemplate;
    g_database = g_folder + "/demo.fdb";
    const std::string make = std::string(VEK_DEMO_DB_PROGRAM) + " '" + g_database + "' >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "cannot create the demo database %s\n", g_database.c_str());
        std::filesystem::remove_all(g_folder);
        return 2;
    }
    ::setenv("VEK_JOURNAL_DIR", g_folder.c_str(), 1);
    ::setenv("QT_LOGGING_RULES", "qt.widgets.painting=true", 1);
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); !platform || !*platform)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int status = 0;
    try {
        benchmark::RegisterBenchmark("HostStartAgainstBareWindow", HostStartAgainstBareWindow)
            ->Iterations(g_fullRun ? 31 : 3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        status = 2;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    if (status == 0 && g_fullRun && g_goal.ran) {
        const bool met =
            vek::bench::reportGoal("host start to the first painted screen, over a bare Qt window",
                                   vek::bench::fixed(g_goal.ratio), "<= 1.6", g_goal.ratio <= 1.6);
        status = met ? 0 : 1;
    }
    return status;
}
