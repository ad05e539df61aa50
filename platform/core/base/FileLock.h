#pragma once

#include "platform/core/base/NativeFile.h"

#include <optional>
#include <string>

namespace vek {

/// An exclusive lock on a lock file, held while the object lives. The system drops it when the
/// process ends, a crash or SIGKILL included, so a lock file that can be taken belongs to no
/// running holder. Two holders in one process exclude each other as two processes do. Moves,
/// never copies.
class FileLock
{
public:
    /// Takes the lock on path without waiting, creating the file when missing (mode 0600).
    /// nullopt when another holder has it. Throws EInOutError when the file cannot be created
    /// or opened (a folder that cannot be written, say) or the path holds anything else than a
    /// regular file; it never blocks on a named pipe nor follows a link.
    static std::optional<FileLock> tryAcquire(const std::string& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    /// Releases the lock; the lock file stays.
    ~FileLock();

    const std::string& path() const { return m_path; }

    /// Removes the lock file, then releases the lock. A holder that opened the file before its
    /// removal finds out and takes a fresh one.
    void releaseAndRemove() noexcept;

private:
    FileLock(std::string path, NativeFile descriptor) : m_path(std::move(path)), m_descriptor(descriptor)
    {}

    std::string m_path;
    NativeFile m_descriptor = kNoFile;
};

} // namespace vek
