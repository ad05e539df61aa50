/*
 * Runs the web server as a forked child and learns its port from the line the child prints on
 * standard output. Both constructors end in start, which picks the log file, forks, and returns
 * only once the port is known; log rereads that file at each call. A positive m_pid means a child
 * that still has to be reaped, so terminate sets it to -1 and the destructor then has nothing left
 * to do.
 */
#include "support/WebServerProcess.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {

std::string webServerProgram()
{
    return VEK_WEBSERVER_PROGRAM;
}

WebServerProcess::WebServerProcess(const std::vector<std::string>& arguments)
{
    start(arguments);
}

WebServerProcess::WebServerProcess(const ServedDatabases& served,
                                   const std::vector<std::string>& arguments)
{
    std::vector<std::string> all = served.arguments(makePrivateFolder(tempDir(), "webserver"));
    all.insert(all.end(), arguments.begin(), arguments.end());
    start(all);
}

void WebServerProcess::start(const std::vector<std::string>& arguments)
{
    // Numbers the log files, so that a second server in the same run does not truncate the log of
    // the first.
    static int counter = 0;
    m_logPath = tempDir() + "/webserver-" + std::to_string(++counter) + ".log";
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {webServerProgram(), "--port", "0", "--bind", "127.0.0.1"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (std::find(arguments.begin(), arguments.end(), "--cert") != arguments.end())
        m_scheme = "https";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0)
            ::dup2(log, STDERR_FILENO);
        ::close(pipeEnds[0]);
        // execv takes char pointers ended by a null one. They point into argv's strings, so argv
        // must not change from here on.
        std::vector<char*> raw;
        for (std::string& argument : argv)
            raw.push_back(argument.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        throw std::runtime_error("fork failed");
    }
    m_pid = child;
    // Read the "listening on HOST:PORT" line, waiting at most ten seconds.
    std::string line;
    pollfd wait{pipeEnds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
        char buffer[128];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        // Zero is end of file: the child is gone, for instance with 127 after a failed execv. It
        // is seen at once only because the parent has closed its own write end.
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    const std::size_t colon = line.rfind(':');
    // A constructor that throws gets no destructor call, so the child is killed and reaped here.
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        throw std::runtime_error("vek-webserver did not start: " + log());
    }
    m_port = std::stoi(line.substr(colon + 1));
}

WebServerProcess::~WebServerProcess()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // A server that does not end within ten seconds is killed: a test never hangs on it.
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        ::usleep(10000);
    }
    ADD_FAILURE() << "vek-webserver did not stop on SIGTERM";
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

int WebServerProcess::terminate(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Once reaped, the process id may be given to another process; -1 keeps the destructor
            // from signalling it.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        ::usleep(5000);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return -1;
}

std::string WebServerProcess::log() const
{
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vek::test
