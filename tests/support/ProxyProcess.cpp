/*
 * Runs a tinyproxy with basic authentication on a loopback port for as long as its object lives.
 * The constructor picks a port, writes the configuration, forks the proxy and returns only once
 * the port takes connections. The child's output goes to a log file, which log() reads back and a
 * failed start quotes.
 */
#include "support/ProxyProcess.h"

#include "support/TestEnvironment.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {
namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool accepting(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

} // namespace

// Binding to port 0 makes the system choose a port, which getsockname then reads back; the socket
// is closed so that the proxy can bind it.
int freeLoopbackPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        throw std::runtime_error("no free loopback port");
    }
    ::close(socket);
    return ntohs(address.sin_port);
}

ProxyProcess::ProxyProcess(const std::string& user, const std::string& password)
{
    // Numbers the files, so several proxies in one process do not share a configuration or log.
    static int counter = 0;
    const std::string stem = tempDir() + "/proxy-" + std::to_string(++counter);
    m_logPath = stem + ".log";
    m_port = freeLoopbackPort();
    {
        // The inner block closes the stream, so the file is complete before the proxy reads it.
        std::ofstream config(stem + ".conf");
        config << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
               << "Allow 127.0.0.1\nLogLevel Info\nBasicAuth " << user << " " << password << "\n";
    }
    const std::string configPath = stem + ".conf";
    // The -d option keeps tinyproxy in the foreground, so this child's pid is the proxy's own.
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        ::execlp("tinyproxy", "tinyproxy", "-d", "-c", configPath.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0)
        throw std::runtime_error("fork failed");
    m_pid = child;
    // Tries up to 500 times with 10 ms pauses, about five seconds, before the last check decides.
    for (int i = 0; i < 500 && !accepting(m_port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!accepting(m_port))
        throw std::runtime_error("tinyproxy did not start: " + log());
}

ProxyProcess::~ProxyProcess()
{
    // Waiting after SIGTERM reaps the child, so no zombie remains.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string ProxyProcess::log() const
{
    std::ifstream in(m_logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace vek::test
