#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vek::test {

/// The reference web server (vek-webserver) as a child process of a Qt test, on 127.0.0.1: on
/// a port the system picks, or on a given one (to come back on the address a screen already
/// uses). Its request log goes to logPath. Stopped (SIGTERM, then waited for) by stop() or the
/// destructor.
class WebServerChild
{
public:
    WebServerChild(const QString& program, const QString& logPath, int port = 0)
    {
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--port"), QString::number(port),
                                QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
        m_process.setStandardErrorFile(logPath, QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("vek-webserver did not start");
        // "listening on 127.0.0.1:PORT" once it accepts requests.
        QByteArray line;
        while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readLine();
        const qsizetype colon = line.lastIndexOf(':');
        m_port = colon < 0 ? 0 : line.mid(colon + 1).trimmed().toInt();
        if (m_port <= 0)
            throw std::runtime_error("vek-webserver did not say where it listens");
    }
    ~WebServerChild() { stop(); }
    WebServerChild(const WebServerChild&) = delete;
    WebServerChild& operator=(const WebServerChild&) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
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
    QProcess m_process;
    int m_port = 0;
};

} // namespace vek::test
