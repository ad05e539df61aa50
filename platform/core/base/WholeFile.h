#pragma once

#include "platform/core/base/RegularFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vek {

/// No limit for readWholeFile.
inline constexpr std::uint64_t kAnySize = UINT64_MAX;

/// What readWhole found at a path.
struct WholeFile
{
    enum class Status { Read, Missing, NotRegular, TooLarge };
    Status status = Status::Missing;
    /// Read: the file's bytes.
    std::string content;
    /// NotRegular: what the path holds ("a named pipe", "a folder", "a symbolic link", ...).
    std::string kind;
    /// TooLarge: the file's length when it was opened; grew is true when that was within the
    /// limit and the file grew past it while it was read.
    std::uint64_t size = 0;
    bool grew = false;
};

/// The one reader of a whole file. Only a regular file is read: a named pipe is never opened
/// (so never waited on), a folder or a device is refused, and a symbolic link is refused too
/// unless links is Follow (then what it points to is looked at by the same rules). A file longer
/// than maxBytes is refused before any of it is read; one that grows while it is read is read
/// in bounded steps and refused once it passes the limit, so that a small file costs its own
/// size, never the limit's. Throws EInOutError when a regular file cannot be opened or read, or
/// when it became shorter while it was read.
WholeFile readWhole(const std::string& path, std::uint64_t maxBytes = kAnySize,
                    Links links = Links::Refuse);

/// readWhole with its refusals as failures: the content, nullopt when the path holds nothing,
/// and EInOutError ("Cannot read PATH: it is a named pipe, not a regular file", "Cannot read
/// PATH: 120 bytes, more than the 100 it may have") for anything else than a regular file
/// within maxBytes.
std::optional<std::string> readWholeFile(const std::string& path,
                                         std::uint64_t maxBytes = kAnySize);

} // namespace vek
