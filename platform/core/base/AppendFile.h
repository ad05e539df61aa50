#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vek {

/// A file open for appending only, closed when destroyed. Several processes may append to the
/// same file: each append() goes out as one write, so that another process's appends land
/// before or after it, never inside it.
class AppendFile
{
public:
    /// Creates the file exclusively, or opens it for appending when it exists already.
    /// isOpen() tells whether either worked; created() whether this call made the file.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    bool created() const { return m_created; }

    /// Waits, up to timeout, while the file is a regular file that is still empty: its creator
    /// is about to write its first bytes.
    void waitWhileEmpty(std::chrono::milliseconds timeout) const;

    /// Appends all of text; false when a write failed.
    bool append(std::string_view text) const;

private:
    int m_descriptor = -1;
    bool m_created = false;
};

} // namespace vek
