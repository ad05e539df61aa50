#pragma once

// The Windows side's way of opening files: never through a reparse point (a symbolic link or a
// junction is opened as itself, then refused), and a check that what was opened is a regular
// file on a disk (not a folder, a pipe, a console or another device).

#include "platform/core/base/NativeFile.h"

#include <string>

namespace vek::detail {

/// What an open handle is when it is no regular file ("a folder", "a symbolic link", "a named
/// pipe", "a device"); empty for a regular file.
std::string win32KindOf(NativeFile handle);

/// CreateFileW on the UTF-8 path with FILE_FLAG_BACKUP_SEMANTICS (so that a folder opens, to be
/// named) and, unless followLink, FILE_FLAG_OPEN_REPARSE_POINT (a link is opened itself), sharing
/// read, write and delete. kNoFile and GetLastError() on failure.
NativeFile win32Open(const std::string& path, unsigned long access, unsigned long disposition,
                     bool followLink = false);

/// The file's unique identity (volume and index), for telling whether a path still leads to
/// an open file.
struct Win32FileIdentity
{
    unsigned long volume = 0;
    unsigned long indexHigh = 0;
    unsigned long indexLow = 0;
    bool operator==(const Win32FileIdentity&) const = default;
};
bool win32IdentityOf(NativeFile handle, Win32FileIdentity& identity);

/// Closes handle when it is one.
void win32Close(NativeFile handle);

} // namespace vek::detail
