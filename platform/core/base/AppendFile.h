#pragma once

#include "platform/core/base/NativeFile.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

/// A regular file open for appending only, closed when destroyed. Several processes may append
/// to the same file: each append() goes out as one write, so that another process's appends
/// land before or after it, never inside it. Opening never blocks (a named pipe at the path) and
/// never follows a link; anything but a regular file is left unopened.
class AppendFile
{
public:
    /// Creates the file exclusively, or opens it for appending when it exists already.
    /// isOpen() tells whether either worked; created() whether this call made the file.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const { return m_descriptor != kNoFile; }
    bool created() const { return m_created; }

    /// Waits, up to timeout, while the file is a regular file that is still empty: its creator
    /// is about to write its first bytes.
    void waitWhileEmpty(std::chrono::milliseconds timeout) const;

    /// Appends all of text, or nothing: a write cut short (a full disk) is taken back, unless
    /// another writer appended after it meanwhile, and a file this object created and could put
    /// nothing in is removed again. False when a write failed.
    bool append(std::string_view text) const;
    /// Waits until what was appended is on the disk. False when that failed.
    bool flush() const;
    /// Why the last append or flush that failed did, as the system says it.
    const std::string& failure() const { return m_failure; }

private:
    void takeBack(std::int64_t start) const;

    std::string m_path;
    NativeFile m_descriptor = kNoFile;
    bool m_created = false;
    mutable std::string m_failure;
};

} // namespace vek
