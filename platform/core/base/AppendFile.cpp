/*
 * Holds one append-only descriptor for the object's lifetime; opening it also settles which writer
 * created the file. A writer that did not can call waitWhileEmpty before append.
 */
#include "platform/core/base/AppendFile.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {

AppendFile::AppendFile(const std::string& path)
{
    // Creating the file exclusively decides, among all writers, which one made it.
    m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    m_created = m_descriptor >= 0;
    // EEXIST means another writer made the file first, so it is opened as it stands and m_created
    // stays false.
    if (m_descriptor < 0 && errno == EEXIST)
        m_descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

AppendFile::~AppendFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void AppendFile::waitWhileEmpty(std::chrono::milliseconds timeout) const
{
    const timespec pause{0, 1'000'000};
    // Counts pauses of 1,000,000 ns, one millisecond each; a zero timeout returns without looking
    // at the file.
    for (auto waited = std::chrono::milliseconds(0); waited < timeout;
         waited += std::chrono::milliseconds(1)) {
        struct stat status{};
        if (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > 0)
            return;
        ::nanosleep(&pause, nullptr);
    }
}

bool AppendFile::append(std::string_view text) const
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(m_descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        // After 60 of 100 bytes were taken, the next pass sends the other 40.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace vek
