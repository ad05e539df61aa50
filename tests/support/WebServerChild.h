#pragma once

#include <QFile>
#include <QString>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {

/// The reference web server (vek-webserver) as a child process of a Qt test, on 127.0.0.1: on
/// a port the system picks, or on a given one (to come back on the address a screen already
/// uses), with the extra arguments (its databases and users: ServedDatabases::arguments). Its
/// request log is appended to logPath. Stopped (SIGTERM, then waited for) by stop()
/// or the destructor. Started with fork and exec, so that no helper thread of the test watches
/// it.
class WebServerChild
{
public:
    WebServerChild(const QString& program, const QString& logPath, int port = 0,
                   const std::vector<std::string>& extraArguments = {})
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> arguments = {program.toStdString(), "--port", std::to_string(port),
                                              "--bind", "127.0.0.1"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        const std::string log = QFile::encodeName(logPath).toStdString();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            const int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (logFile >= 0)
                ::dup2(logFile, STDERR_FILENO);
            ::close(ends[0]);
            std::vector<char*> raw;
            for (std::string& argument : arguments)
                raw.push_back(argument.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        if (m_pid < 0) {
            ::close(ends[0]);
            throw std::runtime_error("fork failed");
        }
        // "listening on 127.0.0.1:PORT" once it accepts requests; ten seconds at most.
        std::string line;
        pollfd ready{ends[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
            char buffer[128];
            const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(ends[0]);
        const std::size_t colon = line.rfind(':');
        m_port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        if (m_port <= 0) {
            stop();
            throw std::runtime_error("vek-webserver did not say where it listens");
        }
    }
    ~WebServerChild() { stop(); }
    WebServerChild(const WebServerChild&) = delete;
    WebServerChild& operator=(const WebServerChild&) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < 1000; ++waited) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    /// A settings file that turns the web-server mode on against this server.
    void writeSettings(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the settings file");
        file.write(QStringLiteral("[General]\r\nWebServerActive=1\r\nURLBase=%1\r\n")
                       .arg(url())
                       .toLatin1());
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace vek::test
