/*
 * Opens a path for reading only when it holds a regular file, then hands out its bytes in order.
 * The constructor settles the outcome once: it returns early when nothing is there, records a kind
 * for anything not regular, keeps an open descriptor with its size, or throws. read() continues
 * from the descriptor's position, so successive calls walk through the file, and the destructor
 * closes what is still open.
 */
#include "platform/core/base/RegularFile.h"

#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/Exception.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {

std::string fileKindOf(unsigned mode)
{
    // The mask strips the permission bits: mode 0100644 becomes 0100000, which is S_IFREG.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "a regular file";
    case S_IFIFO:
        return "a named pipe";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a device";
    }
}

RegularFile::RegularFile(const std::string& path, Links links) : m_path(path)
{
    // Looked at first so that a device or a pipe is never opened at all; the checks after the
    // open catch what was put there in between.
    struct stat status
    {
    };
    const bool follow = links == Links::Follow;
    // lstat describes a link itself, so with Links::Refuse it ends as "a symbolic link" below.
    // With Follow, a link whose target is gone gives ENOENT and counts as nothing there.
    if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
        if (errno == ENOENT)
            return;
        throw EInOutError("Cannot open " + path + ": " + systemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        m_status = Status::NotRegular;
        m_kind = fileKindOf(status.st_mode);
        return;
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the path since;
    // O_NOFOLLOW turns a link put there into ELOOP.
    m_descriptor = ::open(path.c_str(),
                          O_RDONLY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW) | O_NOCTTY | O_CLOEXEC);
    if (m_descriptor < 0) {
        const int code = errno;
        if (code == ENOENT)
            return;
        if (code == ELOOP || code == ENXIO) {
            m_status = Status::NotRegular;
            m_kind = code == ELOOP ? "a symbolic link" : "a device";
            return;
        }
        throw EInOutError("Cannot open " + path + ": " + systemReason(code));
    }
    if (::fstat(m_descriptor, &status) != 0) {
        // Saved first because close may overwrite errno. A throwing constructor runs no
        // destructor, so the descriptor must be closed here.
        const int code = errno;
        ::close(m_descriptor);
        m_descriptor = -1;
        throw EInOutError("Cannot open " + path + ": " + systemReason(code));
    }
    if (!S_ISREG(status.st_mode)) {
        m_status = Status::NotRegular;
        m_kind = fileKindOf(status.st_mode);
        ::close(m_descriptor);
        m_descriptor = -1;
        return;
    }
    m_status = Status::Open;
    m_size = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string RegularFile::read(std::size_t count)
{
    std::string bytes;
    if (m_descriptor < 0)
        return bytes;
    bytes.resize(count);
    std::size_t got = 0;
    // A short read is not the end, only a read of 0 bytes is; an interrupted read is tried again.
    while (got < count) {
        const ssize_t part = ::read(m_descriptor, bytes.data() + got, count - got);
        if (part < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError("Cannot read " + m_path + ": " + systemReason(errno));
        }
        if (part == 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace vek
