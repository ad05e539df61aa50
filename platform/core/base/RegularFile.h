#pragma once

#include "platform/core/base/NativeFile.h"

#include <cstdint>
#include <string>

namespace vek {

/// Whether a symbolic link at the path is refused (it is then NotRegular) or followed.
enum class Links { Refuse, Follow };

/// A regular file open for reading, closed when destroyed. Opening never blocks (a named pipe
/// at the path) and follows a symbolic link only when asked to, and anything that is not a regular
/// file is left unopened, so that a reader can check the size before it reads the file whole.
class RegularFile
{
public:
    enum class Status { Open, Missing, NotRegular };

    /// Opens path for reading. Throws EInOutError when the path holds a regular file that
    /// cannot be opened (no permission, say). With links Follow a symbolic link is followed and
    /// what it points to must be a regular file (the POSIX side; Windows opens a link's target).
    explicit RegularFile(const std::string& path, Links links = Links::Refuse);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Status status() const { return m_status; }
    /// What the path holds when it is no regular file: "a named pipe", "a folder", ...
    const std::string& kind() const { return m_kind; }
    /// The file's length in bytes when it was opened.
    std::uint64_t size() const { return m_size; }

    /// The next count bytes from where the last read ended; fewer only at the end of the file.
    /// Throws EInOutError.
    std::string read(std::size_t count);

private:
    std::string m_path;
    NativeFile m_descriptor = kNoFile;
    Status m_status = Status::Missing;
    std::string m_kind;
    std::uint64_t m_size = 0;
};

/// What a POSIX file mode (st_mode) names, for messages: "a named pipe", "a folder", "a
/// symbolic link", ... (the POSIX side only).
std::string fileKindOf(unsigned mode);

} // namespace vek
