/*
 * Mounts small file systems that tests can fill up or turn read-only. enterPrivateMountNamespace
 * has to succeed first; it leaves its outcome in g_private and g_why, which the SmallTmpfs
 * constructor checks before it touches the disk. After that, each object owns one mount point
 * until its destructor detaches it.
 */
#include "support/SmallTmpfs.h"

#include "support/TestEnvironment.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vek::test {
namespace {

bool g_private = false;
std::string g_why = "enterPrivateMountNamespace was not called";

std::string failure(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool enterPrivateMountNamespace(std::string& why)
{
    // A new mount namespace starts as a copy whose mounts may still propagate to the original one,
    // so the second call makes the whole tree private. If only that call fails, g_private stays
    // false and no tmpfs is mounted.
    if (::unshare(CLONE_NEWNS) != 0) {
        why = failure("no mount namespace of its own (needs root or CAP_SYS_ADMIN)");
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = failure("the mounts cannot be made private");
    } else {
        g_private = true;
        g_why.clear();
        return true;
    }
    g_why = why;
    return false;
}

bool privateMountNamespace(std::string* why)
{
    if (why)
        *why = g_why;
    return g_private;
}

SmallTmpfs::SmallTmpfs(const std::string& name, int kilobytes) : m_path(tempDir() + "/" + name)
{
    if (!g_private)
        throw std::runtime_error("no private mount namespace: " + g_why);
    std::filesystem::create_directories(m_path);
    // For 64 kilobytes this gives "size=64k,mode=0777"; the mode lets processes of other users
    // write there too.
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
    if (::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw std::runtime_error(failure("cannot mount a tmpfs"));
}

SmallTmpfs::~SmallTmpfs()
{
    ::umount2(m_path.c_str(), MNT_DETACH);
    std::error_code ignored;
    // Removes the folder only if it is empty, and the error code keeps the destructor from
    // throwing.
    std::filesystem::remove(m_path, ignored);
}

void SmallTmpfs::makeReadOnly()
{
    // A remount replaces the flags, so nosuid and nodev are named again to keep them. The kernel
    // refuses it while a file there is open for writing.
    if (::mount("none", m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                nullptr) != 0)
        throw std::runtime_error(failure("cannot make the tmpfs read-only"));
}

void SmallTmpfs::fill()
{
    const std::string filler = m_path + "/filler";
    const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        throw std::runtime_error(failure("cannot create the filler"));
    // Whole blocks go first for speed, until a write returns 0 or an error.
    const std::vector<char> block(4096, 'x');
    while (::write(file, block.data(), block.size()) > 0) {
    }
    // The last partial block: one byte at a time until the file system refuses.
    while (::write(file, block.data(), 1) == 1) {
    }
    ::close(file);
}

} // namespace vek::test
