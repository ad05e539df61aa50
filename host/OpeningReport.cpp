#include "host/OpeningReport.h"

#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/RegularFile.h"
#include "platform/core/text/Cp1252.h"

#include <algorithm>
#include <filesystem>

namespace vek {
namespace {

// A log larger than this is not read whole for one opening's records: its tail is enough.
constexpr std::uint64_t kMostPrinted = 64 * 1024;

std::uint64_t regularFileSize(const std::string& path)
{
    try {
        const RegularFile file(path);
        return file.status() == RegularFile::Status::Open ? file.size() : 0;
    } catch (...) {
        return 0;
    }
}

// What a log holds from offset from on, without its carriage returns and leading blank lines;
// empty when it holds nothing new or cannot be read.
std::string addedText(const std::string& path, std::uint64_t sizeBefore)
{
    try {
        RegularFile file(path);
        if (file.status() != RegularFile::Status::Open)
            return {};
        // A log that shrank was replaced meanwhile: all of it is new.
        std::uint64_t from = file.size() < sizeBefore ? 0 : sizeBefore;
        if (file.size() - from > kMostPrinted)
            from = file.size() - kMostPrinted;
        if (file.size() == from)
            return {};
        for (std::uint64_t skipped = 0; skipped < from;) {
            const std::uint64_t step = std::min<std::uint64_t>(from - skipped, kMostPrinted);
            if (file.read(static_cast<std::size_t>(step)).size() != step)
                return {};
            skipped += step;
        }
        const std::string added = file.read(static_cast<std::size_t>(file.size() - from));
        std::string lines;
        for (const char c : cp1252ToUtf8(added)) {
            if (c != '\r')
                lines.push_back(c);
        }
        while (!lines.empty() && lines.front() == '\n')
            lines.erase(lines.begin());
        return lines;
    } catch (...) {
        return {};
    }
}

} // namespace

OpeningReport::OpeningReport(std::vector<std::string> logs, std::string database)
    : m_database(std::move(database))
{
    for (std::string& path : logs) {
        if (path.empty())
            continue;
        const std::uint64_t size = regularFileSize(path);
        m_logs.push_back({std::move(path), size});
    }
}

void OpeningReport::print(std::FILE* out) const
{
    bool recorded = false;
    for (const WatchedLog& log : m_logs) {
        const std::string lines = addedText(log.path, log.sizeBefore);
        if (lines.empty())
            continue;
        std::fprintf(out, "vek-host: the screen did not open; the module wrote to %s:\n%s\n",
                     log.path.c_str(), lines.c_str());
        recorded = true;
    }
    if (!recorded)
        return;
    const std::string advice = missingFileAdvice(m_database);
    if (!advice.empty())
        std::fprintf(out, "vek-host: %s\n", advice.c_str());
    std::fflush(out);
}

std::string OpeningReport::missingFileAdvice(const std::string& database)
{
    // A name with a colon names a server ("host:path", "host/port:path"); the rest are paths
    // that the embedded engine opens.
    if (database.empty() || database.find(':') != std::string::npos)
        return {};
    // The file system names files in UTF-8; the name is Windows-1252.
    const std::string path = cp1252ToUtf8(database);
    std::error_code error;
    if (std::filesystem::exists(path, error) || error)
        return {};
    // The tool stands beside the host, in the build tree as where it is installed; only the
    // build tree has run.sh two folders up.
    const std::string folder = executableFolder();
    const std::string tool = folder + "vek-demo-db " + path + " makes one there";
    if (!folder.empty() && std::filesystem::exists(folder + "../../run.sh", error))
        return "the database file " + path +
               " does not exist: ./run.sh makes the demo database, or " + tool;
    return "the database file " + path + " does not exist: " + tool;
}

} // namespace vek
