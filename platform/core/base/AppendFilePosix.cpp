#include "platform/core/base/AppendFile.h"

#include "platform/core/base/AtomicFile.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {

AppendFile::AppendFile(const std::string& path) : m_path(path)
{
    // Neither blocking (a named pipe there) nor following a link; only a regular file is used.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // Creating the file exclusively decides, among all writers, which one made it.
    m_descriptor = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    m_created = m_descriptor >= 0;
    if (m_descriptor < 0 && errno == EEXIST)
        m_descriptor = ::open(path.c_str(), flags);
    struct stat status
    {
    };
    if (m_descriptor >= 0 && (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(m_descriptor);
        m_descriptor = -1;
        m_created = false;
    }
}

AppendFile::~AppendFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void AppendFile::waitWhileEmpty(std::chrono::milliseconds timeout) const
{
    const timespec pause{0, 1'000'000};
    for (auto waited = std::chrono::milliseconds(0); waited < timeout;
         waited += std::chrono::milliseconds(1)) {
        struct stat status
        {
        };
        if (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 0)
            return;
        ::nanosleep(&pause, nullptr);
    }
}

bool AppendFile::append(std::string_view text) const
{
    if (m_descriptor < 0)
        return false;
    const char* data = text.data();
    std::size_t left = text.size();
    std::int64_t start = -1;
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Nothing written and no error: no room for more.
            m_failure = systemReason(written < 0 ? errno : ENOSPC);
            takeBack(start);
            return false;
        }
        // Appending leaves the offset at the end of what was written.
        if (start < 0)
            start = ::lseek(m_descriptor, 0, SEEK_CUR) - static_cast<off_t>(written);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendFile::flush() const
{
    if (m_descriptor == kNoFile)
        return false;
    while (::fdatasync(m_descriptor) != 0) {
        if (errno != EINTR) {
            m_failure = systemReason(errno);
            return false;
        }
    }
    return true;
}

void AppendFile::takeBack(std::int64_t start) const
{
    struct stat status
    {
    };
    if (start >= 0 && ::fstat(m_descriptor, &status) == 0 &&
        status.st_size == ::lseek(m_descriptor, 0, SEEK_CUR))
        (void)::ftruncate(m_descriptor, start);
    // A file this writer made and could put nothing in goes again: the next writer makes it
    // anew, with its first record's header.
    if (m_created && ::fstat(m_descriptor, &status) == 0 && status.st_size == 0)
        ::unlink(m_path.c_str());
}

} // namespace vek
