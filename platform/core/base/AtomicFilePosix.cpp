#include "platform/core/base/AtomicFile.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {

// Whether path holds something, of a kind other than a regular file; its kind in kind.
bool holdsOtherThanRegularFile(const std::string& path, std::string& kind)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return false;
    kind = fileKindOf(status.st_mode);
    return true;
}

std::string setAsideNote(const std::string& path, const std::string& kind)
{
    return path + " was " + kind + ", not a regular file; set aside as " +
           setAsideFile(path, ".bad");
}

// Opens the temporary file for writing over in place. Non-blocking and not following links: a
// named pipe there would block the open until someone reads it.
int openTemporary(const std::string& temporary, std::vector<std::string>& notes)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int descriptor = ::open(temporary.c_str(), flags, 0600);
    const int code = errno;
    struct stat status
    {
    };
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return descriptor;
    if (descriptor >= 0)
        ::close(descriptor);
    std::string kind;
    if (!holdsOtherThanRegularFile(temporary, kind))
        failOn("Cannot create", temporary, descriptor >= 0 ? EINVAL : code);
    notes.push_back(setAsideNote(temporary, kind));
    descriptor = ::open(temporary.c_str(), flags | O_EXCL, 0600);
    if (descriptor < 0)
        failOn("Cannot create", temporary, errno);
    return descriptor;
}

} // namespace

std::vector<std::string> replaceFile(const std::string& path, std::string_view bytes,
                                     FlushToDisk flush)
{
    const std::string temporary = path + ".tmp";
    std::vector<std::string> notes;
    {
        // Written over in place rather than made anew: a file made and another freed at every
        // write costs far more than the write itself (block allocation, discards).
        Descriptor file(openTemporary(temporary, notes));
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
    // What is not a regular file under the name itself is never exchanged into the temporary
    // name: it goes aside, and the new file takes the name by a plain rename.
    std::string kind;
    bool exchange = true;
    if (holdsOtherThanRegularFile(path, kind)) {
        try {
            notes.push_back(setAsideNote(path, kind));
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
        exchange = false;
    }
    // Exchanged with the old file, which becomes the next write's temporary one; a plain rename
    // where there is no old file yet or the file system cannot exchange.
    if ((!exchange ||
         ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) &&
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
    return notes;
}

std::string setAsideFile(const std::string& path, const std::string& suffix)
{
    constexpr int kTries = 1000;
    for (int number = 0; number < kTries; ++number) {
        const std::string aside =
            path + suffix + (number == 0 ? std::string() : "." + std::to_string(number));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL)
            failOn("Cannot rename " + path + " to", aside, errno);
        // A file system that cannot refuse to replace: look first.
        struct stat status
        {
        };
        if (::lstat(aside.c_str(), &status) == 0)
            continue;
        if (::rename(path.c_str(), aside.c_str()) != 0)
            failOn("Cannot rename " + path + " to", aside, errno);
        return aside;
    }
    throw EInOutError("Cannot set " + path + " aside: " + std::to_string(kTries) +
                      " earlier ones are in the way");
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

PathKind pathKind(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return PathKind::Missing;
    if (S_ISREG(status.st_mode))
        return PathKind::RegularFile;
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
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
