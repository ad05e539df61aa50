#include "platform/core/base/AtomicFile.h"

#include "platform/core/base/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {
namespace {

[[noreturn]] void failOn(const std::string& what, const std::string& path, int code)
{
    throw EInOutError(what + " " + path + ": " + systemReason(code));
}

// Closes a descriptor on every way out.
class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }
    /// Closes now; the close's own result, as a late write error shows there.
    int close()
    {
        const int result = ::close(m_descriptor);
        m_descriptor = -1;
        return result;
    }

private:
    int m_descriptor;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void writeAll(int descriptor, std::string_view bytes, const std::string& path)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failOn("Cannot write", path, errno);
        }
        if (written == 0)
            failOn("Cannot write", path, ENOSPC);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

std::string systemReason(int code)
{
    return std::generic_category().message(code);
}

void replaceFile(const std::string& path, std::string_view bytes, FlushToDisk flush)
{
    const std::string temporary = path + ".tmp";
    {
        // Written over in place rather than made anew: a file made and another freed at every
        // write costs far more than the write itself (block allocation, discards).
        Descriptor file(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.get() < 0)
            failOn("Cannot create", temporary, errno);
        try {
            writeAll(file.get(), bytes, temporary);
            if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0)
                failOn("Cannot write", temporary, errno);
            if (flush == FlushToDisk::Yes && ::fsync(file.get()) != 0)
                failOn("Cannot flush", temporary, errno);
            if (file.close() != 0)
                failOn("Cannot write", temporary, errno);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
    // Exchanged with the old file, which becomes the next write's temporary one; a plain rename
    // where there is no old file yet or the file system cannot exchange.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0 &&
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        failOn("Cannot rename " + temporary + " to", path, code);
    }
    if (flush == FlushToDisk::Yes) {
        // The rename itself reaches the disk only with the folder's entry.
        const std::string folder = folderOf(path);
        Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() < 0 || ::fsync(directory.get()) != 0)
            failOn("Cannot flush", folder, errno);
    }
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        failOn("Cannot open", path, errno);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failOn("Cannot read", path, errno);
        }
        if (got == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

void removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failOn("Cannot remove", path, errno);
}

void renameFile(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        failOn("Cannot rename " + from + " to", to, errno);
}

void makeFolders(const std::string& folder)
{
    std::string path;
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        path = folder.substr(0, at);
        if (path.empty() || path == "/")
            continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            failOn("Cannot create", path, errno);
    }
    struct stat status
    {
    };
    if (::stat(folder.c_str(), &status) != 0)
        failOn("Cannot create", folder, errno);
    if (!S_ISDIR(status.st_mode))
        failOn("Cannot create", folder, ENOTDIR);
}

} // namespace vek
