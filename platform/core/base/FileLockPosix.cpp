#include "platform/core/base/FileLock.h"

#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {

std::optional<FileLock> FileLock::tryAcquire(const std::string& path)
{
    // A holder removes the file before it lets go; one who opened it just before sees, once
    // locked, that the path leads elsewhere now and starts again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Neither blocking (a named pipe there) nor following a link, and only ever a regular
        // file.
        const int descriptor = ::open(
            path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (descriptor < 0)
            throw EInOutError("Cannot create " + path + ": " + systemReason(errno));
        struct stat opened
        {
        };
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            const unsigned mode = opened.st_mode;
            ::close(descriptor);
            throw EInOutError("Cannot lock " + path + ": it is " + fileKindOf(mode) +
                              ", not a regular file");
        }
        // flock, not fcntl: its locks belong to the open file, so that two holders in one
        // process exclude each other too.
        int locked;
        do
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int code = errno;
            ::close(descriptor);
            if (code == EWOULDBLOCK)
                return std::nullopt;
            throw EInOutError("Cannot lock " + path + ": " + systemReason(code));
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::fstat(descriptor, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return FileLock(path, descriptor);
        ::close(descriptor);
    }
    throw EInOutError("Cannot lock " + path + ": it keeps being replaced");
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, -1))
{}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void FileLock::releaseAndRemove() noexcept
{
    if (m_descriptor < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(m_descriptor);
    m_descriptor = -1;
}

} // namespace vek
