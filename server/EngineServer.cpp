/*
 * Runs a private Firebird server process on a loopback port for a configured set of database
 * files, and hands out the addresses and passwords to reach them. The constructor builds a
 * temporary folder with the configuration, the aliases and a security database of random
 * passwords, then starts the server and waits until it accepts connections. After that,
 * supervise() can start a thread that notices when the server ends and starts it again on the same
 * port. That thread and the callers share the process id and the stop flags under one mutex, with
 * a condition variable for every change of mind. The destructor ends the supervision first, then
 * the server, then removes the folder.
 */
#include "server/EngineServer.h"

#include "platform/core/base/AtomicFile.h"
#include "platform/core/firebird/EmbeddedEngine.h"

#include <ibase.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vek::server {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts tried by the constructor, the first included; a later one takes a new port.
constexpr int kPortAttempts = 5;
// Three ends within a minute are answered with a restart; the fourth gives up.
constexpr int kRestartsPerMinute = 3;
// The server's own orderly stop waits up to ten seconds for the lock manager's other users (the
// account's other programs on the same files); by then this process has detached everything,
// and the engine's careful writes keep a file whole when its process ends at any moment.
constexpr auto kStopTime = 3s;

// Doubles the quote sign inside the text, so that the text cannot end its own quotes: with ' as
// the quote, O'Brien becomes 'O''Brien'. It serves string literals with ' and identifiers with ".
std::string sqlQuoted(const std::string& text, char quote)
{
    std::string out(1, quote);
    for (const char c : text) {
        out.push_back(c);
        if (c == quote)
            out.push_back(quote);
    }
    return out + quote;
}

/// A random password: 32 characters of the URL-safe Base64 alphabet.
std::string randomSecret()
{
    std::array<unsigned char, 24> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    // 24 bytes encode to exactly 32 characters without padding; the larger zeroed array leaves
    // room for the terminating zero that the return relies on.
    std::array<char, 64> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes.data(), bytes.size());
    return text.data();
}

/// Refuses a path that the engine's configuration files cannot hold as it is: a line break, a
/// comment or quote sign, braces, a macro, blanks at either end.
void checkConfigurable(const std::string& path, const std::string& what)
{
    // The test for an empty path must stay first, because front() and back() are undefined on an
    // empty string.
    const bool bad = path.empty() || path.find_first_of("\r\n#\"{}") != std::string::npos ||
                     path.find("$(") != std::string::npos || path.front() == ' ' ||
                     path.front() == '\t' || path.back() == ' ' || path.back() == '\t';
    if (bad)
        throw StartRefused(what + " " + path +
                           " cannot be named in the Firebird server's configuration (it holds a"
                           " line break, #, \", a brace, \"$(\" or blanks at an end): move or"
                           " rename it");
}

// Creates the file for this account alone and writes the whole text. O_EXCL makes an existing file
// an error, so a caller that wants to replace one has to remove it first, as writeConfiguration()
// does.
void writeFile(const fs::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StartRefused("cannot write " + path.string() + ": " + systemReason(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        // write() may take fewer bytes than it is given, so the loop goes on from where the last
        // call ended.
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            // Saved before close(), which may change errno.
            const int error = errno;
            ::close(fd);
            throw StartRefused("cannot write " + path.string() + ": " + systemReason(error));
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

std::string copyOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream failed, and the start is refused instead
    // of an empty copy being written.
    if (!in && !in.eof())
        throw StartRefused("cannot read " + path.string());
    return text.str();
}

/// A loopback port that nothing listens on now.
int freeLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        throw StartRefused("cannot open a socket: " + systemReason(errno));
    // The port stays 0 in the address, which lets the kernel choose a free one; getsockname() then
    // tells which it was. The socket is closed before the return, so the port is not reserved.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // Saved before close(), so that the message below gives the reason of the failed bind or
    // getsockname.
    const int error = errno;
    ::close(probe);
    if (!bound)
        throw StartRefused("no free loopback port for the Firebird server: " + systemReason(error));
    return ntohs(address.sin_port);
}

// Tries one connection and closes it at once. Failing to get a socket also counts as "not yet", so
// start() simply asks again until its deadline.
bool accepts(int port)
{
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// Returns the last count lines that are not blank, each on a new indented line. With a count of 5,
// a log of seven such lines gives the third to the seventh. A file that cannot be opened gives an
// empty text.
std::string lastLines(const fs::path& path, std::size_t count)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        lines.push_back(line);
        if (lines.size() > count)
            lines.erase(lines.begin());
    }
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Joins the messages of a status vector with "; ". fb_interpret() moves the cursor on by one
// message per call and returns 0 at the end; the cursor is a copy, so the caller's pointer stays.
std::string statusText(const ISC_STATUS* status)
{
    std::string text;
    std::array<char, 512> buffer{};
    const ISC_STATUS* cursor = status;
    while (fb_interpret(buffer.data(), buffer.size(), &cursor) > 0)
        text += (text.empty() ? "" : "; ") + std::string(buffer.data());
    return text;
}

/// Makes the security database at path with each user and password in it, through the embedded
/// engine of a child process whose engine root is root: this process's engine keeps the
/// account's own configuration. The child must start before this process has threads.
void makeSecurityDatabase(const fs::path& root, const fs::path& path,
                          const std::map<std::string, std::string>& secrets)
{
    // The child writes its error text into this pipe, and its exit code tells success from
    // failure.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw StartRefused("cannot make a pipe: " + systemReason(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        throw StartRefused("cannot start a process: " + systemReason(errno));
    }
    // The engine takes its root from FIREBIRD, so the variable is set before the first engine
    // call. ISC_USER and ISC_PASSWORD are default credentials for attachments and would otherwise
    // come in from the parent's environment.
    if (child == 0) {
        ::close(report[0]);
        ::setenv("FIREBIRD", root.c_str(), 1);
        ::unsetenv("ISC_USER");
        ::unsetenv("ISC_PASSWORD");
        std::string failure;
        ISC_STATUS_ARRAY status{};
        // Does nothing once a step has failed, so the calls below need no test of their own and
        // the first error is the one reported.
        const auto run = [&](isc_db_handle* database, isc_tr_handle* transaction,
                             const std::string& sql) {
            if (!failure.empty())
                return;
            isc_dsql_execute_immediate(status, database, transaction, 0, sql.c_str(),
                                       SQL_DIALECT_V6, nullptr);
            // A status vector reports an error when it starts with 1 and a nonzero code; a zero
            // code there means success, perhaps with warnings after it.
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        };
        {
            // CREATE DATABASE runs without an attachment or a transaction: both handles start at
            // 0, and the engine fills in the first with an attachment to the new database, which
            // is closed again here.
            isc_db_handle created = 0;
            isc_tr_handle none = 0;
            run(&created, &none,
                "CREATE DATABASE " + sqlQuoted(path.string(), '\'') + " USER 'SYSDBA'");
            if (created != 0)
                isc_detach_database(status, &created);
        }
        // The user management needs an attachment: the security database's own (no other file
        // may be opened with this configuration).
        isc_db_handle database = 0;
        if (failure.empty()) {
            // The 6 is the length of SYSDBA and has to change along with the name.
            std::string dpb = {isc_dpb_version1, isc_dpb_user_name, 6};
            dpb += "SYSDBA";
            // A name length of 0 tells the engine that the path ends with a zero byte.
            isc_attach_database(status, 0, path.c_str(), &database, static_cast<short>(dpb.size()),
                                dpb.data());
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        }
        isc_tr_handle transaction = 0;
        if (failure.empty()) {
            isc_start_transaction(status, &transaction, 1, &database, 0, nullptr);
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        }
        // The names have already been through engineUserName(), so they go in double quotes to be
        // taken letter for letter. SYSDBA is among them, and OR ALTER covers a user that already
        // exists.
        for (const auto& [user, secret] : secrets)
            run(&database, &transaction,
                "CREATE OR ALTER USER " + sqlQuoted(user, '"') + " PASSWORD " +
                    sqlQuoted(secret, '\'') + " USING PLUGIN Srp");
        // The new users last only once this transaction is committed; a failure before it leaves
        // the commit out, and the child ends with code 1.
        if (failure.empty()) {
            isc_commit_transaction(status, &transaction);
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        }
        // A user may not set its own password (alter current user): the web server's attachments
        // as that user would be refused from then on.
        isc_tr_handle revoking = 0;
        if (failure.empty()) {
            isc_start_transaction(status, &revoking, 1, &database, 0, nullptr);
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        }
        run(&database, &revoking, "REVOKE UPDATE ON PLG$SRP_VIEW FROM PUBLIC");
        if (failure.empty()) {
            isc_commit_transaction(status, &revoking);
            if (status[0] == 1 && status[1] != 0)
                failure = statusText(status);
        }
        if (database != 0)
            isc_detach_database(status, &database);
        // The child leaves through _exit(), so the exit handlers and unwritten output buffers it
        // inherited from the parent are not run or written a second time.
        if (!failure.empty())
            (void)!::write(report[1], failure.data(), failure.size());
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(report[1]);
    // The parent has closed its own writing end, without which read() would never report the end
    // of the pipe and this loop would run into its timeout.
    std::string failure;
    std::array<char, 512> buffer{};
    pollfd readable{report[0], POLLIN, 0};
    // The 60 seconds count for one wait, not for the whole. A child that hangs silently is given
    // 60 s here and 10 s below, so it is killed after about 70 s.
    while (::poll(&readable, 1, 60000) > 0) {
        const ssize_t got = ::read(report[0], buffer.data(), buffer.size());
        if (got <= 0)
            break;
        failure.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    // The pipe closes as the child ends, a moment before it can be waited for.
    int exitStatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // 0 means that the child still runs; any other result ends the wait.
    while (::waitpid(child, &exitStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &exitStatus, 0);
            throw StartRefused("making the Firebird server's security database took too long");
        }
        std::this_thread::sleep_for(5ms);
    }
    // A child that was killed by a signal may have written nothing, hence the fallback text.
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        throw StartRefused("cannot make the Firebird server's security database " + path.string() +
                           ": " + (failure.empty() ? "its process failed" : failure));
}

/// Removes the folders under parent that a web server of this account left when it was killed:
/// "vek-webserver-*" folders of this account alone whose file "owner" names a process that
/// no longer runs.
void removeLeftFolders(const std::string& parent)
{
    std::error_code failure;
    // With the error code passed in, a parent folder that cannot be opened yields no entries
    // instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, failure)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vek-webserver-", 0) != 0)
            continue;
        struct stat status
        {
        };
        // lstat() does not follow a link, so a link with a fitting name fails the folder test and
        // is left alone. The mask 077 finds any right given to the group or to others.
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
            continue;
        std::ifstream in(entry.path() / "owner");
        long owner = 0;
        // A folder without a readable owner is kept: another start may be between making its
        // folder and writing that file.
        if (!(in >> owner) || owner <= 0)
            continue;
        // Signal 0 only asks whether the process exists. Success and EPERM both mean that it does,
        // so ESRCH alone lets the folder go. A number that another process has taken over
        // meanwhile keeps the folder.
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

// The text of firebird.conf, which two processes read through FIREBIRD: the child that makes the
// security database and the server itself. SecurityDatabase therefore leads both to the same file,
// and its name must match the one that the constructor passes to makeSecurityDatabase().
std::string configuration(const fs::path& root, int port)
{
    std::ostringstream text;
    text << "# The Firebird server of one vek-webserver process, made at its start and removed at\n"
            "# its end. It serves the configured files alone, to the users the web server knows.\n"
            "ServerMode = SuperClassic\n"
            "RemoteBindAddress = 127.0.0.1\n"
            "RemoteServicePort = "
         << port
         << "\n"
            "# A statement opens no connection to another server, and only the aliases of\n"
            "# databases.conf can be attached.\n"
            "Providers = Engine12\n"
            "DatabaseAccess = None\n"
            "ExternalFileAccess = None\n"
            "UdfAccess = None\n"
            "RemoteFileOpenAbility = 0\n"
            "AuthServer = Srp\n"
            "AuthClient = Srp\n"
            "UserManager = Srp\n"
            "WireCrypt = Enabled\n"
            "SecurityDatabase = "
         << (root / "security3.fdb").string() << "\n";
    return text.str();
}

} // namespace

// Brings a configured name to the form in which the engine keeps it, as SQL does with identifiers.
// An unquoted maria becomes MARIA; a quoted name keeps its case, loses the outer quotes and has
// doubled quotes undone, so "a""b" becomes a"b. Both the keys of secrets and the lookups in
// secret() pass through here.
std::string engineUserName(const std::string& name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string inner;
        for (std::size_t i = 1; i + 1 < name.size(); ++i) {
            inner.push_back(name[i]);
            // The second sign of a doubled quote is skipped, as the first has just been kept.
            if (name[i] == '"' && name[i + 1] == '"')
                ++i;
        }
        return inner;
    }
    std::string upper = name;
    for (char& c : upper) {
        // Only ASCII letters are changed; the bytes of other characters, in UTF-8 for instance,
        // stay as they are.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Everything that outlives the constructor. The mutex guards pid, stopping, unsupervised and
// watching. The other data is settled before a supervisor thread can exist and is read without the
// lock from then on, so a later change to it would need locking.
struct EngineServer::State
{
    Settings settings;
    fs::path root;
    std::string rootText;
    int port = 0;
    // The key is the path exactly as configured, not its absolute form.
    std::map<std::string, std::string> aliases; // the configured path -> alias
    std::map<std::string, std::string> secrets; // the engine's user name -> password
    std::vector<std::string> argv;
    // Built once as "NAME=value" strings, which spawn() points into.
    std::vector<std::string> environment;

    mutable std::mutex mutex;
    // Signalled when stopping, unsupervised or watching changes; the waiters test their own
    // condition.
    std::condition_variable wake;
    // -1 while no server is known to accept connections, which includes the time of a restart.
    pid_t pid = -1;
    // Neither this nor unsupervised is ever set back, so supervise() does nothing once either is
    // set.
    bool stopping = false;
    bool unsupervised = false;
    /// Set while the supervisor watches. Its thread lasts until the stop all the same: a
    /// server it started dies with it (the parent-death signal follows the thread).
    bool watching = false;
    std::thread supervisor;

    // Returns once the watch has ended. It must not be called from the callbacks of supervise():
    // they run on the supervisor's thread while watching is still set, so the call would wait for
    // itself.
    void endSupervision()
    {
        std::unique_lock lock(mutex);
        unsupervised = true;
        wake.notify_all();
        wake.wait(lock, [this] { return !watching; });
        // The thread is joined only in a stop, since it otherwise stays parked until stopping is
        // set. The mutex is released first, because the thread needs it to wake from its wait and
        // return.
        if (stopping && supervisor.joinable()) {
            lock.unlock();
            supervisor.join();
        }
    }

    /// Starts the program; it dies with this process.
    pid_t spawn()
    {
        // Both arrays are finished before the fork: allocating memory in the child could hang on a
        // lock that another thread held at that moment. They point into argv and environment,
        // which must not change meanwhile.
        std::vector<char*> arguments;
        for (std::string& argument : argv)
            arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        std::vector<char*> variables;
        for (std::string& variable : environment)
            variables.push_back(variable.data());
        variables.push_back(nullptr);
        // Read before the fork for the comparison in the child.
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            // Only calls that are safe between fork and exec in a process with threads.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl() took effect, no signal will come any more; a
            // changed parent process shows this.
            if (::getppid() != parent)
                ::_exit(127);
            // Blocked signals stay blocked through exec, and stop() depends on the server
            // receiving SIGTERM.
            sigset_t none;
            sigemptyset(&none);
            ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
            // The server gets /dev/null for its standard streams and none of this process's other
            // descriptors, such as open sockets.
            const int nothing = ::open("/dev/null", O_RDWR);
            if (nothing >= 0) {
                ::dup2(nothing, STDIN_FILENO);
                ::dup2(nothing, STDOUT_FILENO);
                ::dup2(nothing, STDERR_FILENO);
            }
            ::close_range(3, ~0U, 0);
            ::execve(arguments[0], arguments.data(), variables.data());
            ::_exit(127);
        }
        // This is -1 when the fork failed, which start() handles. A failed execve() shows up later
        // as an end with status 127.
        return child;
    }

    /// How a start ended.
    enum class Start { Running, Ended, TooSlow, Interrupted };

    /// Starts the server and waits until it accepts connections on port. Ended (status set)
    /// when it ends first; TooSlow, with it killed, past the start time; Interrupted, with it
    /// killed, when the stop or the end of the supervision comes first, so that neither waits
    /// for a start.
    Start start(int* status = nullptr, pid_t* started = nullptr)
    {
        const pid_t child = spawn();
        if (started)
            *started = child;
        if (child < 0) {
            // A wait status keeps the exit code in its second byte, so a failed fork reads as an
            // exit with 127, like a program that could not be run.
            if (status)
                *status = 127 << 8;
            return Start::Ended;
        }
        const auto deadline = std::chrono::steady_clock::now() + settings.startTime;
        // Reads fields under the mutex, so it is used only as the condition of a wait that holds
        // it.
        const auto ended = [this] { return stopping || unsupervised; };
        Start result = Start::TooSlow;
        while (std::chrono::steady_clock::now() < deadline) {
            int exitStatus = 0;
            // Asked before the connection is tried, so that a server which has already ended is
            // reaped and its status passed on.
            if (::waitpid(child, &exitStatus, WNOHANG) == child) {
                if (status)
                    *status = exitStatus;
                return Start::Ended;
            }
            if (accepts(port)) {
                // The process id is published only now, so pid() does not name a server that is
                // still starting. The connection itself was tried without the lock.
                const std::lock_guard lock(mutex);
                pid = child;
                return Start::Running;
            }
            std::unique_lock lock(mutex);
            // Waits 50 ms between two tries, but returns at once when a stop or the end of
            // supervision is signalled.
            if (wake.wait_for(lock, 50ms, ended)) {
                result = Start::Interrupted;
                break;
            }
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return result;
    }

    // Also called again for a new port. The old file has to go first, as writeFile() refuses to
    // overwrite.
    void writeConfiguration()
    {
        std::error_code ignored;
        fs::remove(root / "firebird.conf", ignored);
        writeFile(root / "firebird.conf", configuration(root, port));
    }

    // The flag is set first, which breaks off a restart under way. Only when the supervisor is
    // gone is the process id taken, so that no other thread can reap the same process or put a new
    // one in its place.
    void stop()
    {
        pid_t running = -1;
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        endSupervision();
        {
            const std::lock_guard lock(mutex);
            running = pid;
            pid = -1;
        }
        // Guards against -1, for which kill() would signal every process this account may signal.
        if (running > 0) {
            ::kill(running, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + kStopTime;
            int status = 0;
            // 0 means that the server still runs; it has kStopTime to end by itself.
            while (::waitpid(running, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr,
                                 "vek-webserver: the Firebird server of the database files "
                                 "(process %d) has not stopped within %d s: killed\n",
                                 static_cast<int>(running),
                                 static_cast<int>(std::chrono::seconds(kStopTime).count()));
                    ::kill(running, SIGKILL);
                    ::waitpid(running, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
    }
};

// The cheap checks come before the folder is made. From mkdtemp() on, a failure has to clean up in
// the catch block, because the destructor does not run for an object whose constructor threw.
EngineServer::EngineServer(Settings settings) : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.settings = std::move(settings);
    if (sodium_init() < 0)
        throw StartRefused("libsodium cannot start");
    const std::string& program = state.settings.program;
    if (::access(program.c_str(), X_OK) != 0)
        throw StartRefused(
            "the database files are served through the Firebird server program " + program +
            " (Debian's package firebird3.0-server), which cannot be run: " + systemReason(errno));
    const std::string installed = installedEngineRoot();
    if (installed.empty())
        throw StartRefused(
            "the database files need the installed Firebird engine (its message file "
            "and plug-ins), and none is found");

    // The configured parent wins, then RUNTIME_DIRECTORY, then TMPDIR, then /tmp; an empty
    // variable counts as unset.
    std::string parent = state.settings.parent;
    for (const char* variable : {"RUNTIME_DIRECTORY", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        // systemd may give several directories separated by colons; the first is used, so
        // /run/a:/run/b gives /run/a.
        if (parent.empty() && value && *value)
            parent = std::string(value).substr(0, std::string(value).find(':'));
    }
    if (parent.empty())
        parent = "/tmp";
    removeLeftFolders(parent);
    std::string pattern = parent + "/vek-webserver-XXXXXX";
    // mkdtemp() replaces the six X in place and makes the folder with mode 0700, so pattern holds
    // the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw StartRefused("cannot make the Firebird server's folder in " + parent + ": " +
                           systemReason(errno));
    state.root = pattern;
    state.rootText = pattern;
    try {
        struct stat status
        {
        };
        if (::lstat(state.root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
            throw StartRefused("the Firebird server's folder " + state.root.string() +
                               " is not a folder of this account's alone (mode 0700)");
        // The folder's own path is written into firebird.conf as part of SecurityDatabase, so it
        // has to obey the same limits as the database files.
        checkConfigurable(state.root.string(), "the Firebird server's folder");
        // Who made the folder, so that a later start can remove it once this process is gone.
        writeFile(state.root / "owner", std::to_string(::getpid()) + "\n");

        std::string databases = "# The files this server may open, each by its alias alone.\n";
        int number = 0;
        for (const DatabaseEntry& entry : state.settings.files) {
            // A path listed twice gets one alias. Two spellings of the same file count as two
            // paths and get two.
            if (state.aliases.count(entry.target) != 0)
                continue;
            // The server may not resolve a relative path as this process does, so it is made
            // absolute here: with /srv as the working directory, data/../a.fdb becomes /srv/a.fdb.
            const std::string path = fs::absolute(entry.target).lexically_normal().string();
            checkConfigurable(path, "the database file");
            // Counted after the test for duplicates, so the aliases run vek1, vek2 and so on
            // without gaps.
            const std::string alias = "vek" + std::to_string(++number);
            state.aliases.emplace(entry.target, alias);
            databases += alias + " = " + path + "\n";
        }
        writeFile(state.root / "databases.conf", databases);
        // No plug-in but the built-in ones: no UDR engine.
        writeFile(state.root / "plugins.conf", "# No plug-ins beyond the built-in ones.\n");
        // The character sets' module is copied: the engine does not load it through a link.
        fs::create_directory(state.root / "intl");
        for (const char* name : {"libfbintl.so", "fbintl.conf"}) {
            if (fs::exists(fs::path(installed) / "intl" / name))
                writeFile(state.root / "intl" / name, copyOf(fs::path(installed) / "intl" / name));
        }
        // These are linked, not copied, so that the server finds them under its own root; a name
        // that the installation lacks is skipped.
        for (const char* name : {"firebird.msg", "plugins", "lib"}) {
            if (fs::exists(fs::path(installed) / name))
                fs::create_symlink(fs::path(installed) / name, state.root / name);
        }

        // The configuration comes first: it names the security database that the user
        // management writes to, which would otherwise be the installed engine's own.
        state.port = freeLoopbackPort();
        state.writeConfiguration();
        // emplace() keeps the first entry, so maria and MARIA share one password. The same holds
        // for SYSDBA below if it is also a configured user.
        for (const std::string& user : state.settings.users)
            state.secrets.emplace(engineUserName(user), randomSecret());
        state.secrets.emplace("SYSDBA", randomSecret());
        makeSecurityDatabase(state.root, state.root / "security3.fdb", state.secrets);

        state.argv = {program};
        // The three variables are left out so that the values of this process's environment do not
        // reach the server; its own FIREBIRD is added after the loop.
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("FIREBIRD=", 0) == 0 || text.rfind("ISC_USER=", 0) == 0 ||
                text.rfind("ISC_PASSWORD=", 0) == 0)
                continue;
            state.environment.push_back(text);
        }
        state.environment.push_back("FIREBIRD=" + state.root.string());

        // A port found free may be taken before the server binds it: then another one.
        bool started = false;
        // An ended server and one that was too slow both lead to a new port and a new
        // configuration. If it is too slow each time, the constructor takes about five start times
        // before it gives up.
        for (int attempt = 0; attempt < kPortAttempts && !started; ++attempt) {
            if (attempt > 0) {
                state.port = freeLoopbackPort();
                state.writeConfiguration();
            }
            started = state.start() == State::Start::Running;
        }
        // The log is quoted in the message because the catch block below removes it with the
        // folder.
        if (!started)
            throw StartRefused("the Firebird server " + program + " did not start on 127.0.0.1" +
                               " (its log, " + (state.root / "firebird.log").string() +
                               "):" + lastLines(state.root / "firebird.log", 5));
    } catch (...) {
        // The error code keeps a failed removal from replacing the exception that is passed on.
        std::error_code ignored;
        fs::remove_all(state.root, ignored);
        throw;
    }
}

EngineServer::~EngineServer()
{
    // The server works in this folder, so it has to be gone before its files are removed.
    m_state->stop();
    std::error_code ignored;
    fs::remove_all(m_state->root, ignored);
}

std::string EngineServer::address(const std::string& path) const
{
    const auto alias = m_state->aliases.find(path);
    if (alias == m_state->aliases.end())
        return {};
    return "127.0.0.1/" + std::to_string(m_state->port) + ":" + alias->second;
}

// Accepts the name as configured, quoted or not; a user without an entry gives an empty string.
std::string EngineServer::secret(const std::string& user) const
{
    const auto found = m_state->secrets.find(engineUserName(user));
    return found == m_state->secrets.end() ? std::string() : found->second;
}

// After the return no restart begins and no callback runs; a server that is running goes on until
// the destructor.
void EngineServer::endSupervision()
{
    m_state->endSupervision();
}

int EngineServer::pid() const
{
    // The supervisor changes the number during a restart, hence the lock.
    const std::lock_guard lock(m_state->mutex);
    return m_state->pid;
}

// The reference lasts as long as this object.
const std::string& EngineServer::root() const
{
    return m_state->rootText;
}

int EngineServer::port() const
{
    // Needs no lock, since the constructor alone changes the port.
    return m_state->port;
}

// Watches the server on a thread of its own, and does nothing if a watch is under way or
// supervision has ended. Both callbacks run on that thread without the mutex held, so they may
// call pid(). restarted may be empty, but failed must be callable; once it has been called, this
// watch is over.
void EngineServer::supervise(std::function<void(const std::string&)> failed,
                             std::function<void()> restarted)
{
    State& state = *m_state;
    {
        const std::lock_guard lock(state.mutex);
        if (state.stopping || state.unsupervised || state.watching)
            return;
        state.watching = true;
    }
    const auto watch = [&state, failed = std::move(failed), restarted = std::move(restarted)] {
        // The times of the ends that were answered with a restart, cleared of those older than a
        // minute whenever a new one comes.
        std::vector<std::chrono::steady_clock::time_point> ends;
        std::unique_lock lock(state.mutex);
        const auto ended = [&state] { return state.stopping || state.unsupervised; };
        while (!ended()) {
            // Nothing signals the end of the server, so it is looked for every 100 ms.
            state.wake.wait_for(lock, 100ms, ended);
            // waitpid() with -1 would reap any child of this process, so it is not asked without a
            // real process id.
            if (ended() || state.pid <= 0)
                continue;
            int status = 0;
            if (::waitpid(state.pid, &status, WNOHANG) != state.pid)
                continue;
            pid_t gone = state.pid;
            // Once reaped, the number may be given to another process, and stop() would otherwise
            // signal that one.
            state.pid = -1;
            // start() locks the mutex itself, and a stop must be able to set its flag during the
            // restart.
            lock.unlock();
            // Started again until it runs: an end during its start is one more end.
            for (;;) {
                const auto now = std::chrono::steady_clock::now();
                // With ends at 0, 10 and 20 s, one at 30 s finds three and gives up; one at 65 s
                // finds only the two at 10 and 20 s and is answered with a restart.
                std::erase_if(ends, [now](auto at) { return now - at > 1min; });
                const std::string how =
                    WIFSIGNALED(status)
                        ? "was killed by signal " + std::to_string(WTERMSIG(status))
                        : "ended with status " + std::to_string(WEXITSTATUS(status));
                const std::string message = "the Firebird server of the database files (process " +
                                            std::to_string(gone) + ") " + how;
                if (ends.size() >= kRestartsPerMinute) {
                    failed(message + ", for the " + std::to_string(kRestartsPerMinute + 1) +
                           "th time within a minute: the database files are no longer "
                           "served");
                    return;
                }
                ends.push_back(now);
                std::fprintf(stderr, "vek-webserver: %s; starting it again\n", message.c_str());
                // When the new server ends too, status and gone then describe it, and the next
                // round counts and reports that end.
                const State::Start outcome = state.start(&status, &gone);
                // start() has already killed and reaped its server, and a requested end is not
                // reported as a failure.
                if (outcome == State::Start::Interrupted)
                    return;
                if (outcome == State::Start::TooSlow) {
                    failed(message +
                           ", and could not be started again (it did not accept "
                           "connections within " +
                           std::to_string(state.settings.startTime.count()) +
                           " s): the database files are no longer served");
                    return;
                }
                if (outcome == State::Start::Running)
                    break;
            }
            // Called only when the new server accepts connections, so the callback can attach
            // again.
            if (restarted)
                restarted();
            std::fprintf(stderr,
                         "vek-webserver: the Firebird server of the database files "
                         "runs again (process %d)\n",
                         static_cast<int>(gone));
            // The loop's condition and the wait both need the lock held.
            lock.lock();
        }
    };
    // The references to state hold because stop() joins this thread before the State is destroyed.
    state.supervisor = std::thread([&state, watch = std::move(watch)] {
        watch();
        // Reached on every normal way out of the watch; clearing watching releases a caller that
        // waits in endSupervision().
        std::unique_lock lock(state.mutex);
        state.watching = false;
        state.wake.notify_all();
        state.wake.wait(lock, [&state] { return state.stopping; });
    });
}

} // namespace vek::server
