// The web server under the confinement of its systemd unit, applied by vek-confine-unit from the
// unit file itself (no systemd runs as PID 1 here): what the unit forbids fails and what a
// service needs works, and the server, with a Firebird server it starts beside it under the
// same confinement, answers look-ups from the embedded engine and from that server.
#include "support/ProgramRun.h"
#include "support/RawClient.h"
#include "support/RowName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vek::test::runCommand;
using vek::test::shellQuoted;

// The account the confined programs run as: the unit's account stands for any without rights.
constexpr unsigned kAccount = 65534;
const std::string kUser = std::to_string(kAccount) + ":" + std::to_string(kAccount);

using vek::test::byName;

std::string skipReason()
{
    if (::geteuid() != 0)
        return "needs root to make the mount namespace and change the account";
    if (runCommand("command -v systemd-analyze >/dev/null").status != 0)
        return "systemd-analyze is not installed";
    if (runCommand("unshare --mount true 2>/dev/null").status != 0)
        return "this system allows no mount namespace";
    return {};
}

/// The command that runs arguments confined by the unit, with writable as its state folder.
std::string confined(const std::string& unit, const std::string& writable,
                     const std::string& command)
{
    // The leak checker of a sanitized build stops the threads with ptrace, which the unit
    // forbids: the confined programs run without it. Like a service, they see nothing of the
    // tests' Firebird settings.
    std::string line =
        "env -u FIREBIRD -u FIREBIRD_LOCK -u VEK_TEST_FB_PORT -u VEK_TEST_FB_PASSWORD "
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
        shellQuoted(VEK_CONFINE_PROGRAM) + " " + shellQuoted(unit) + " --user " + kUser;
    if (!writable.empty())
        line += " --rw " + shellQuoted(writable);
    return line + " -- " + command;
}

/// A folder of the account's own in the run's temporary folder.
std::string accountFolder(const std::string& name)
{
    const std::string folder = vek::test::tempDir() + "/" + name;
    std::filesystem::create_directories(folder);
    ::chown(folder.c_str(), kAccount, kAccount);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

struct ProbeCase
{
    const char* name;
    const char* probe;
    const char* confined;   ///< what it prints under the shipped unit
    const char* unconfined; ///< under a unit that only names the account; null: as the host has it
};

// 1 EPERM, 2 ENOENT, 13 EACCES, 30 EROFS, 97 EAFNOSUPPORT.
const ProbeCase kProbes[] = {
    {"InternetSocket", "inet", "allowed", "allowed"},
    {"InternetSixSocket", "inet6", "allowed", "allowed"},
    {"LocalSocket", "unix", "allowed", "allowed"},
    {"NetlinkSocket", "netlink", "refused 97", "allowed"},
    {"PacketSocket", "packet", "refused 97", "refused 1"},
    {"WritableExecutableMemory", "write-execute", "refused 1", "allowed"},
    {"MemoryMadeExecutable", "make-executable", "refused 1", "allowed"},
    {"UserNamespace", "user-namespace", "refused 1", nullptr},
    {"Mount", "mount", "refused 1", "refused 1"},
    {"Ptrace", "ptrace", "refused 1", "allowed"},
    {"CpuAffinity", "affinity", "refused 1", "allowed"},
    {"OtherPersonality", "personality", "refused 1", "allowed"},
    {"ChownOfItsOwnFile", "chown", "refused 1", "allowed"},
    {"Fork", "fork", "allowed", "allowed"},
    {"WriteTheSystem", "write-usr", "refused 30", "refused 13"},
    {"WriteItsTmp", "write-tmp", "allowed", "allowed"},
    {"DescriptorLimitSetForIt", "raise-files", "allowed", nullptr},
    {"SeeDevices", "devices", "refused 2", nullptr},
};

class ConfinedProbe : public ::testing::TestWithParam<ProbeCase>
{
protected:
    void SetUp() override
    {
        if (const std::string reason = skipReason(); !reason.empty())
            GTEST_SKIP() << reason;
    }
};

TEST_P(ConfinedProbe, DoesWhatTheUnitAllowsAndNothingElse)
{
    const ProbeCase& row = GetParam();
    const auto run = runCommand(
        confined(VEK_UNIT_FILE, "", shellQuoted(VEK_PROBE_PROGRAM) + " " + row.probe + " 2>&1"));
    EXPECT_EQ(run.out, std::string(row.confined) + "\n");
    if (!row.unconfined)
        return;
    // The same probe under a unit with nothing but the account: the refusal above comes
    // from the unit's settings, not from the account or the machine.
    const std::string bare = vek::test::tempDir() + "/bare.service";
    std::ofstream(bare) << "[Service]\nUser=nobody\nExecStart=/bin/true\n";
    const auto free =
        runCommand(confined(bare, "", shellQuoted(VEK_PROBE_PROGRAM) + " " + row.probe + " 2>&1"));
    EXPECT_EQ(free.out, std::string(row.unconfined) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ConfinedProbe, ::testing::ValuesIn(kProbes), byName);

/// A program run confined in the background, its standard output read for its first line.
class ConfinedProgram
{
public:
    ConfinedProgram(const std::string& command, const std::string& logPath)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0)
                ::dup2(log, STDERR_FILENO);
            ::close(ends[0]);
            ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
            ::_exit(127);
        }
        ::close(ends[1]);
        m_output = ends[0];
    }
    ~ConfinedProgram()
    {
        if (m_output >= 0)
            ::close(m_output);
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < 1000; ++waited) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ConfinedProgram(const ConfinedProgram&) = delete;
    ConfinedProgram& operator=(const ConfinedProgram&) = delete;

    int pid() const { return m_pid; }

    /// Its output until a line holding text, limit at most.
    std::string readUntil(const std::string& text, std::chrono::milliseconds limit)
    {
        std::string out;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

private:
    int m_pid = -1;
    int m_output = -1;
};

std::string encoded(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

/// The body of the answer to a statement request.
std::string statement(int port, const std::string& db, const std::string& user,
                      const std::string& password, const std::string& sql)
{
    const std::string form = "z=false&db=" + encoded(db) + "&u=" + encoded(user) +
                             "&p=" + encoded(password) + "&q=" + encoded(sql);
    vek::test::RawClient client(port);
    if (!client.connected())
        return "no connection";
    client.send("POST /vek/vekwebserver.exe/sql HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                "Content-Length: " +
                std::to_string(form.size()) + "\r\n\r\n" + form);
    return client.readAnswer(std::chrono::seconds(20));
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The fields of /proc/PID/status that tell a confined process.
std::string confinement(int pid)
{
    std::string found;
    std::istringstream status(fileText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0 || line.rfind("CapEff:", 0) == 0 ||
            line.rfind("NoNewPrivs:", 0) == 0 || line.rfind("Seccomp:", 0) == 0)
            found += line + "\n";
    }
    return found;
}

/// Stops the Firebird server whose process id the fixture's script wrote, when it goes.
struct FirebirdStop
{
    std::string pidFile;
    ~FirebirdStop();
};

FirebirdStop::~FirebirdStop()
{
    const int pid = std::atoi(fileText(pidFile).c_str());
    if (pid <= 0)
        return;
    ::unlink(pidFile.c_str());
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 100 && ::kill(pid, 0) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::kill(pid, 0) == 0)
        ::kill(pid, SIGKILL);
}

TEST(ConfinedUnit, ServesLookUpsFromTheEmbeddedEngineAndAFirebirdServerItStarted)
{
    if (const std::string reason = skipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    ASSERT_TRUE(std::filesystem::exists("/usr/sbin/firebird"))
        << "no Firebird server (/usr/sbin/firebird), though scripts/install-deps.sh installs "
           "firebird3.0-server";
    const std::string state = accountFolder("confined-state");
    const std::string log = state + "/log";
    // The databases made by the engine under the unit too, in its state folder.
    for (const char* name : {"demo.fdb", "remote.fdb"}) {
        const auto made = runCommand(confined(VEK_UNIT_FILE, state,
                                              shellQuoted(VEK_DEMO_DB_PROGRAM) + " " +
                                                  shellQuoted(state + "/" + name) + " 2>&1"));
        ASSERT_EQ(made.status, 0) << made.out;
    }
    const auto users = runCommand("printf 'Uma senha' | " + shellQuoted(VEK_WEBSERVER_PROGRAM) +
                                  " --hash-password SYSDBA > " + shellQuoted(state + "/users"));
    ASSERT_EQ(users.status, 0);
    ::chown((state + "/users").c_str(), kAccount, kAccount);

    // One confined shell, as the unit's one process tree: the Firebird server first (its own
    // root folder, security database and port under the state folder, its locks in the
    // private /tmp), then the web server serving a file of the embedded engine and a database
    // of that server.
    const std::string fb = state + "/fb";
    const FirebirdStop firebird{fb + "/pid"};
    const std::string script =
        "VEK_TEST_FB_STATE=" + shellQuoted(fb) + " " + shellQuoted(VEK_FIREBIRD_SERVER_SCRIPT) +
        " start " + shellQuoted(VEK_FB_ACCOUNT_TOOL) + " >&2 && exec " +
        shellQuoted(VEK_WEBSERVER_PROGRAM) +
        " --port 0 --bind 127.0.0.1 --database demo=" + shellQuoted(state + "/demo.fdb") +
        " --database remote=127.0.0.1/$(cat " + shellQuoted(fb + "/port") +
        "):" + shellQuoted(state + "/remote.fdb") + " --users " + shellQuoted(state + "/users");
    {
        ConfinedProgram server(
            confined(VEK_UNIT_FILE, state, "/bin/bash -c " + shellQuoted(script)), log);
        const std::string out = server.readUntil("\n", std::chrono::seconds(60));
        const auto colon = out.rfind(':');
        ASSERT_NE(out.find("listening on 127.0.0.1:"), std::string::npos) << out << fileText(log);
        const int listening = std::atoi(out.c_str() + colon + 1);

        const std::string embedded = statement(listening, "demo", "SYSDBA", "Uma senha",
                                               "select nome_razao from clientes where codigo = 1");
        EXPECT_EQ(vek::test::httpStatusOf(embedded), 200) << embedded;
        EXPECT_NE(embedded.find("NOME_RAZAO=\"Padaria S\xE3o Jo\xE3o Ltda\""), std::string::npos)
            << embedded;

        const std::string firebirdPid = fileText(fb + "/pid");
        const std::string remote =
            statement(listening, "remote", "VEKTEST", fileText(fb + "/password"),
                      "select mon$server_pid, current_user from mon$attachments "
                      "where mon$attachment_id = current_connection");
        EXPECT_NE(remote.find("MON_SERVER_PID=\"" + std::to_string(std::atoi(firebirdPid.c_str())) +
                              "\" USER=\"VEKTEST\""),
                  std::string::npos)
            << remote << fileText(log);

        // Both ran as the account, without capabilities, under the filter.
        const std::string expected = "Uid:\t65534\t65534\t65534\t65534\nCapEff:\t0000000000000000\n"
                                     "NoNewPrivs:\t1\nSeccomp:\t2\n";
        EXPECT_EQ(confinement(server.pid()), expected);
        EXPECT_EQ(confinement(std::atoi(firebirdPid.c_str())), expected);
    }
    // Nothing the engine or the server wrote landed outside the state folder's account.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state)) {
        struct stat info
        {
        };
        if (::lstat(entry.path().c_str(), &info) == 0 && entry.path().filename() != "log") {
            EXPECT_EQ(info.st_uid, kAccount) << entry.path();
        }
    }
}

} // namespace
