#pragma once

#include <string>

namespace vek::test {

/// A Firebird database file in the run's temporary directory (TempDirEnvironment), created by
/// the embedded engine for one test and removed when the guard goes. The loopback server runs
/// as the same user and opens it as well; its tables are granted to every user (the server's
/// test account included).
class DatabaseFile
{
public:
    enum Content {
        Empty, ///< no tables
        Demo,  ///< the demo database's tables and sample rows (vek-demo-db)
    };

    /// Creates <tempDir>/<stem>.fdb; orders adds that many generated orders to a Demo file.
    /// Fails the test (and throws) when the engine cannot create it.
    explicit DatabaseFile(const std::string& stem, Content content = Demo, long orders = 0);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    /// The plain path: the embedded engine.
    const std::string& path() const { return m_path; }
    /// The same file through the loopback server, by its address: 127.0.0.1, on the fixture's
    /// port (serverPort()).
    std::string serverName() const;

private:
    std::string m_path;
};

/// The path of the built vek-demo-db program.
std::string demoDbProgram();

} // namespace vek::test
