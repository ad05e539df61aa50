/*
 * Reads a whole file through RegularFile under a size limit. readWhole reports missing, irregular
 * and oversized paths as a status and throws only for failures of opening or reading;
 * readWholeFile turns those statuses into nullopt or an exception with a full message.
 */
#include "platform/core/base/WholeFile.h"

#include "platform/core/base/Exception.h"

namespace vek {

WholeFile readWhole(const std::string& path, std::uint64_t maxBytes, Links links)
{
    WholeFile result;
    RegularFile file(path, links);
    switch (file.status()) {
    case RegularFile::Status::Missing:
        return result;
    case RegularFile::Status::NotRegular:
        result.status = WholeFile::Status::NotRegular;
        result.kind = file.kind();
        return result;
    case RegularFile::Status::Open:
        break;
    }
    result.size = file.size();
    // Checked before the read because RegularFile::read allocates the full count at once.
    if (file.size() > maxBytes) {
        result.status = WholeFile::Status::TooLarge;
        return result;
    }
    std::string content = file.read(static_cast<std::size_t>(file.size()));
    if (content.size() != file.size())
        throw EInOutError("Cannot read " + path + ": it became shorter while it was read");
    // A file that grew since it was opened: the rest, in bounded steps.
    for (std::string more; !(more = file.read(64 * 1024)).empty();) {
        if (content.size() + more.size() > maxBytes) {
            result.status = WholeFile::Status::TooLarge;
            result.grew = true;
            return result;
        }
        content += more;
    }
    result.status = WholeFile::Status::Read;
    result.content = std::move(content);
    return result;
}

std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t maxBytes)
{
    WholeFile file = readWhole(path, maxBytes);
    switch (file.status) {
    case WholeFile::Status::Read:
        return std::move(file.content);
    case WholeFile::Status::Missing:
        return std::nullopt;
    case WholeFile::Status::NotRegular:
        throw EInOutError("Cannot read " + path + ": it is " + file.kind + ", not a regular file");
    case WholeFile::Status::TooLarge:
        break;
    }
    // Here file.size is within the limit, so the message names only the limit; quoting the size
    // would contradict it.
    if (file.grew)
        throw EInOutError("Cannot read " + path + ": more than the " + std::to_string(maxBytes) +
                          " bytes it may have");
    throw EInOutError("Cannot read " + path + ": " + std::to_string(file.size) +
                      " bytes, more than the " + std::to_string(maxBytes) + " it may have");
}

} // namespace vek
