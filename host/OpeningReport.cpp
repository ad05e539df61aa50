#include "host/OpeningReport.h"

#include "platform/core/base/ExecutablePath.h"
#include "platform/core/text/Cp1252.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vek {
namespace {

std::uintmax_t fileSize(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

OpeningReport::OpeningReport(std::string logPath, std::string database)
    : m_logPath(std::move(logPath)), m_database(std::move(database)), m_sizeBefore(fileSize(m_logPath))
{
}

void OpeningReport::print(std::FILE* out) const
{
    const std::uintmax_t size = fileSize(m_logPath);
    // A log that shrank was replaced meanwhile: all of it is new.
    const std::uintmax_t from = size < m_sizeBefore ? 0 : m_sizeBefore;
    if (size == from)
        return;
    std::ifstream in(m_logPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = cp1252ToUtf8(added);
    std::string lines;
    for (const char c : text) {
        if (c != '\r')
            lines.push_back(c);
    }
    while (!lines.empty() && lines.front() == '\n')
        lines.erase(lines.begin());
    std::fprintf(out, "vek-host: the screen did not open; the module wrote to %s:\n%s\n",
                 m_logPath.c_str(), lines.c_str());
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
    // The tool stands beside the host, in the build tree as where it is installed.
    return "the database file " + path + " does not exist: ./run.sh makes the demo database, or "
           + executableFolder() + "vek-demo-db " + path + " makes one there";
}

} // namespace vek
