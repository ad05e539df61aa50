#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vek {

/// What the demo host tells on standard error about one opening of the screen: the records
/// that the module appended to its error log meanwhile (the log of the host's folder, whose
/// Windows-1252 text is printed as UTF-8), and, when a record came and the database is a file
/// path that does not exist, how to make one.
class OpeningReport
{
public:
    /// Remembers how long the log is now. database is the name the opening passes (Windows-1252).
    OpeningReport(std::string logPath, std::string database);

    /// Prints what the opening added to the log; nothing when it added nothing.
    void print(std::FILE* out) const;

    /// The advice for a database name that is a path to no file; empty for any other name
    /// (a server's "host:path", an existing file).
    static std::string missingFileAdvice(const std::string& database);

private:
    std::string m_logPath;
    std::string m_database;
    std::uintmax_t m_sizeBefore = 0;
};

} // namespace vek
