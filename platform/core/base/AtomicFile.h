#pragma once

#include <optional>
#include <string>
#include <string_view>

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
void replaceFile(const std::string& path, std::string_view bytes,
                 FlushToDisk flush = FlushToDisk::Yes);

/// The whole content of the file at path; nullopt when there is none. Throws EInOutError when it
/// exists but cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

/// Removes the file at path; a missing file is no failure. Throws EInOutError otherwise.
void removeFile(const std::string& path);

/// Renames from over to, replacing it. Throws EInOutError.
void renameFile(const std::string& from, const std::string& to);

/// Makes folder and its missing parents (mode 0700 for those it makes). Throws EInOutError.
void makeFolders(const std::string& folder);

/// The text of the system's reason for errno value code ("No space left on device").
std::string systemReason(int code);

} // namespace vek
