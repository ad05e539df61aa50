#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vek {

/// What the demo host tells on standard error about one opening of the screen: the records
/// that the module appended meanwhile to whichever of its error logs took them (the log of the
/// host's folder, else the user's state folder's), their Windows-1252 text printed as UTF-8,
/// and, when a record came and the database is a file path that does not exist, how to make
/// one.
class OpeningReport
{
public:
    /// Remembers how long each log is now; logs are the paths the module may write, the one it
    /// tries first first. database is the name the opening passes (Windows-1252).
    OpeningReport(std::vector<std::string> logs, std::string database);

    /// Prints what the opening added to each log; nothing when it added nothing. Only regular
    /// files are read: a named pipe, a folder or a link under a log's name holds no record.
    void print(std::FILE* out) const;

    /// The advice for a database name that is a path to no file; empty for any other name
    /// (a server's "host:path", an existing file).
    static std::string missingFileAdvice(const std::string& database);

private:
    struct WatchedLog
    {
        std::string path;
        std::uint64_t sizeBefore = 0;
    };

    std::vector<WatchedLog> m_logs;
    std::string m_database;
};

} // namespace vek
