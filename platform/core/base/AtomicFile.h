#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// Whether replaceFile waits until the bytes are on the disk.
enum class FlushToDisk { No, Yes };

/// Replaces the file at path by bytes, whole: writes them to path + ".tmp", flushes that file
/// (with flush Yes), renames it over path (exchanging the two where the file system can, so that
/// the old content stays in path + ".tmp" for the next write to write over) and flushes the
/// folder, so that a crash or a power cut at any moment leaves either the old file or the new
/// one. Files are made readable by their owner only. One writer per path at a time (hold a
/// FileLock): the temporary name is fixed. Throws EInOutError naming the file and the system's
/// reason; the temporary file is removed then and the old file stays.
///
/// Either name holding something other than a regular file (a named pipe, a folder, a symbolic
/// link) is never written through nor exchanged: it is set aside first (setAsideFile with
/// ".bad"), and the returned notes say what was moved where, one line each.
std::vector<std::string> replaceFile(const std::string& path, std::string_view bytes,
                                     FlushToDisk flush = FlushToDisk::Yes);

/// Renames what path holds (of any kind) out of the way, to path + suffix, or when that is
/// taken to path + suffix + ".1", ".2", ... never over an earlier one. Returns the name it
/// took. Throws EInOutError.
std::string setAsideFile(const std::string& path, const std::string& suffix);

/// Removes the file at path; a missing file is no failure. Throws EInOutError otherwise.
void removeFile(const std::string& path);

/// Renames from over to, replacing it. Throws EInOutError.
void renameFile(const std::string& from, const std::string& to);

/// Makes folder and its missing parents (mode 0700 for those it makes). Throws EInOutError.
void makeFolders(const std::string& folder);

/// What a path holds, the path itself looked at (a symbolic link is Other, never followed).
enum class PathKind { Missing, RegularFile, Folder, Other };
/// Missing too when the system cannot tell (no permission on a folder on the way).
PathKind pathKind(const std::string& path);

/// The text of the system's reason for errno value code ("No space left on device").
std::string systemReason(int code);

} // namespace vek
