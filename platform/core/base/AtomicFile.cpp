#include "platform/core/base/AtomicFile.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"

#include <system_error>

// The parts of the file helpers that both systems share; the rest is in AtomicFilePosix.cpp and
// AtomicFileWin32.cpp.
namespace vek {

std::string systemReason(int code)
{
    return std::generic_category().message(code);
}

std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t maxBytes)
{
    RegularFile file(path);
    switch (file.status()) {
    case RegularFile::Status::Missing:
        return std::nullopt;
    case RegularFile::Status::NotRegular:
        throw EInOutError("Cannot read " + path + ": it is " + file.kind() +
                          ", not a regular file");
    case RegularFile::Status::Open:
        break;
    }
    if (file.size() > maxBytes)
        throw EInOutError("Cannot read " + path + ": " + std::to_string(file.size()) +
                          " bytes, more than the " + std::to_string(maxBytes) + " it may have");
    std::string content = file.read(static_cast<std::size_t>(file.size()));
    // A file that grew since it was opened: the rest, in bounded steps.
    for (std::string more; !(more = file.read(65536)).empty();) {
        if (content.size() + more.size() > maxBytes)
            throw EInOutError("Cannot read " + path + ": more than the " +
                              std::to_string(maxBytes) + " bytes it may have");
        content += more;
    }
    return content;
}

} // namespace vek
