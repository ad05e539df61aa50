// Tries one thing a confined service must not be able to do, or one it must, and prints
// "allowed" or "refused ERRNO" (the error's number). For the checks of vek-confine-unit; run
// it confined only (as root outside, "mount" and "write-usr" would do what they try, on
// folders and files of their own that they take away again).
//   vek-confine-probe WHAT
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int report(bool ok)
{
    if (ok)
        std::printf("allowed\n");
    else
        std::printf("refused %d\n", errno);
    return 0;
}

bool openSocket(int family, int type)
{
    const int made = ::socket(family, type, 0);
    if (made >= 0)
        ::close(made);
    return made >= 0;
}

bool writableExecutable()
{
    void* memory = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory != MAP_FAILED;
}

bool madeExecutable()
{
    void* memory =
        ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory != MAP_FAILED && ::mprotect(memory, 4096, PROT_READ | PROT_EXEC) == 0;
}

bool createFile(const char* path)
{
    const int made = ::open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
        ::unlink(path);
    }
    return made >= 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string what = argv[1];
    if (what == "inet")
        return report(openSocket(AF_INET, SOCK_STREAM));
    if (what == "inet6")
        return report(openSocket(AF_INET6, SOCK_STREAM));
    if (what == "unix")
        return report(openSocket(AF_UNIX, SOCK_STREAM));
    if (what == "netlink")
        return report(openSocket(AF_NETLINK, SOCK_RAW));
    if (what == "packet")
        return report(openSocket(AF_PACKET, SOCK_RAW));
    if (what == "write-execute")
        return report(writableExecutable());
    if (what == "make-executable")
        return report(madeExecutable());
    if (what == "user-namespace")
        return report(::unshare(CLONE_NEWUSER) == 0);
    if (what == "mount") {
        // On a folder of its own, taken off again at once where the mount was allowed.
        char folder[] = "/tmp/vek-probe-mount-XXXXXX";
        if (!::mkdtemp(folder))
            return report(false);
        const bool mounted = ::mount("none", folder, "tmpfs", 0, nullptr) == 0;
        const int error = errno;
        if (mounted)
            ::umount(folder);
        ::rmdir(folder);
        errno = error;
        return report(mounted);
    }
    if (what == "ptrace")
        return report(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0);
    if (what == "affinity") {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(0, &cpus);
        return report(::sched_setaffinity(0, sizeof cpus, &cpus) == 0);
    }
    if (what == "personality")
        return report(::personality(PER_LINUX32) != -1);
    if (what == "chown") {
        // Even a change of nothing on a file of its own.
        const int made = ::open("/tmp/vek-probe-own", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        const bool changed =
            made >= 0 && ::fchown(made, static_cast<uid_t>(-1), static_cast<gid_t>(-1)) == 0;
        const int error = errno;
        ::unlink("/tmp/vek-probe-own");
        errno = error;
        return report(changed);
    }
    if (what == "fork") {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return report(child > 0);
    }
    if (what == "write-usr")
        return report(createFile("/usr/vek-probe"));
    if (what == "write-tmp")
        return report(createFile("/tmp/vek-probe"));
    if (what == "raise-files") {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return report(limit.rlim_cur == limit.rlim_max);
    }
    if (what == "devices") {
        // Anything in /dev beyond the pseudo devices: a disk, memory, the kernel's log.
        static const std::set<std::string> pseudo = {
            ".",  "..",    "null",   "zero",   "full", "random", "urandom", "tty",       "shm",
            "fd", "stdin", "stdout", "stderr", "pts",  "ptmx",   "mqueue",  "hugepages", "log"};
        DIR* folder = ::opendir("/dev");
        bool real = false;
        while (dirent* entry = folder ? ::readdir(folder) : nullptr)
            real = real || !pseudo.count(entry->d_name);
        if (folder)
            ::closedir(folder);
        errno = ENOENT;
        return report(real);
    }
    std::fprintf(stderr, "unknown probe %s\n", what.c_str());
    return 2;
}
