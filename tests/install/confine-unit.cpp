// Runs a program under the confinement a systemd unit file asks for, where no systemd runs as
// PID 1 to do it: the unit's own settings, read from the file, applied with the kernel's own
// means before the program starts.
//   vek-confine-unit UNIT --user UID:GID [--rw DIR]... -- PROGRAM [ARGUMENT]...
// Applied (as root, in a mount namespace of its own): PrivateTmp (a fresh /tmp and /var/tmp),
// ProtectSystem=strict with ReadWritePaths (every mount read-only but the --rw folders, which
// stand for the unit's state folders, and /dev, /proc, /tmp), PrivateDevices (a /dev of the
// pseudo devices and /dev/shm alone), ProtectProc and ProcSubset (a /proc mounted with them),
// LimitNOFILE, UMask, CapabilityBoundingSet= (every capability dropped), the account,
// NoNewPrivileges, and one seccomp filter of SystemCallArchitectures=native, SystemCallFilter
// (the groups expanded by "systemd-analyze syscall-filter", as systemd expands them),
// SystemCallErrorNumber, RestrictAddressFamilies, MemoryDenyWriteExecute, RestrictNamespaces
// and LockPersonality. Not applied: PrivateUsers, TasksMax, MemoryHigh/MemoryMax and the
// Protect* settings beyond a read-only /proc/sys and /sys. A setting of the unit this program
// does not know is an error, so that the check never passes over one unseen.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "vek-confine-unit: %s\n", message.c_str());
    std::exit(125);
}

void check(bool ok, const std::string& what)
{
    if (!ok)
        fail(what + ": " + std::strerror(errno));
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

/// The [Service] settings of the unit, each key with its values in order.
std::multimap<std::string, std::string> serviceSettings(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    std::multimap<std::string, std::string> settings;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const auto equals = line.find('=');
        if (section == "[Service]" && equals != std::string::npos)
            settings.emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return settings;
}

std::string lastValue(const std::multimap<std::string, std::string>& settings,
                      const std::string& key, const std::string& otherwise = {})
{
    std::string value = otherwise;
    const auto [from, to] = settings.equal_range(key);
    for (auto it = from; it != to; ++it)
        value = it->second;
    return value;
}

bool yes(const std::multimap<std::string, std::string>& settings, const std::string& key)
{
    const std::string value = lastValue(settings, key);
    return value == "yes" || value == "true" || value == "1" || value == "on";
}

/// The system calls of a group, as systemd has it, nested groups expanded.
void expandGroup(const std::string& group, std::set<std::string>& names,
                 std::set<std::string>& seen)
{
    if (!seen.insert(group).second)
        return;
    const std::string command = "systemd-analyze syscall-filter " + group + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    check(pipe != nullptr, "cannot run systemd-analyze");
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    if (::pclose(pipe) != 0)
        fail("systemd-analyze does not know the group " + group);
    std::istringstream lines(output);
    bool first = true;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (first) { // the group's own name
            first = false;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '@')
            expandGroup(line, names, seen);
        else
            names.insert(line);
    }
}

std::set<std::string> syscallNames(const std::vector<std::string>& items)
{
    std::set<std::string> names;
    std::set<std::string> seen;
    for (const std::string& item : items) {
        if (item[0] == '@')
            expandGroup(item, names, seen);
        else
            names.insert(item);
    }
    return names;
}

/// The system call numbers of this architecture by name, from the kernel's header.
std::map<std::string, int> syscallNumbers()
{
    std::ifstream in(VEK_UNISTD_HEADER);
    if (!in)
        fail("cannot read " VEK_UNISTD_HEADER);
    std::map<std::string, int> numbers;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string define, name;
        int number = -1;
        if (fields >> define >> name >> number && define == "#define" &&
            name.rfind("__NR_", 0) == 0)
            numbers[name.substr(5)] = number;
    }
    return numbers;
}

int errorNumber(const std::string& name)
{
    static const std::map<std::string, int> known = {
        {"EPERM", EPERM}, {"EACCES", EACCES}, {"ENOSYS", ENOSYS}, {"", EPERM}};
    const auto where = known.find(name);
    if (where == known.end())
        fail("SystemCallErrorNumber=" + name + " is not one this program knows");
    return where->second;
}

/// A seccomp program built from the top down; jumps are local, so that no offset passes 255.
class Filter
{
public:
    void add(sock_filter instruction) { m_code.push_back(instruction); }
    void load(std::uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void ret(std::uint32_t value) { add(BPF_STMT(BPF_RET | BPF_K, value)); }
    /// Skips the next count instructions unless the accumulator equals value.
    void unlessEqualSkip(std::uint32_t value, std::uint8_t count)
    {
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, count));
    }
    std::vector<sock_filter>& code() { return m_code; }

private:
    std::vector<sock_filter> m_code;
};

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
std::uint32_t errnoReturn(int number)
{
    return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(number) & SECCOMP_RET_DATA);
}
constexpr std::uint32_t argLow(int index)
{
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}

void installFilter(const std::multimap<std::string, std::string>& settings)
{
    const std::map<std::string, int> numbers = syscallNumbers();
    const auto number = [&](const char* name) {
        const auto where = numbers.find(name);
        if (where == numbers.end())
            fail(std::string("no system call ") + name + " here");
        return static_cast<std::uint32_t>(where->second);
    };

    // SystemCallFilter: a first list that does not start with "~" allows; later ones add to
    // it or, with "~", take away.
    std::set<std::string> allowed;
    bool allowList = false;
    const auto [from, to] = settings.equal_range("SystemCallFilter");
    for (auto it = from; it != to; ++it) {
        std::string value = it->second;
        const bool deny = !value.empty() && value[0] == '~';
        if (deny)
            value = value.substr(1);
        const std::set<std::string> names = syscallNames(words(value));
        if (!deny) {
            allowList = true;
            allowed.insert(names.begin(), names.end());
        } else {
            if (!allowList)
                fail("a deny list of system calls without an allow list is not handled here");
            for (const std::string& name : names)
                allowed.erase(name);
        }
    }
    const int denied = errorNumber(lastValue(settings, "SystemCallErrorNumber"));
    const bool memoryDenyWriteExecute = yes(settings, "MemoryDenyWriteExecute");
    const bool restrictNamespaces = yes(settings, "RestrictNamespaces");
    const bool lockPersonality = yes(settings, "LockPersonality");
    std::set<int> families;
    for (const std::string& family : words(lastValue(settings, "RestrictAddressFamilies"))) {
        static const std::map<std::string, int> known = {{"AF_UNIX", AF_UNIX},
                                                         {"AF_INET", AF_INET},
                                                         {"AF_INET6", AF_INET6},
                                                         {"AF_NETLINK", AF_NETLINK},
                                                         {"AF_PACKET", AF_PACKET}};
        if (!known.count(family))
            fail("RestrictAddressFamilies: " + family + " is not one this program knows");
        families.insert(known.at(family));
    }

    Filter filter;
    // SystemCallArchitectures=native: another ABI's calls (i386, x32) kill the process.
    filter.load(offsetof(seccomp_data, arch));
    filter.unlessEqualSkip(AUDIT_ARCH_X86_64, 1);
    filter.add(BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
    filter.ret(SECCOMP_RET_KILL_PROCESS);
    filter.load(offsetof(seccomp_data, nr));
    filter.add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    filter.ret(SECCOMP_RET_KILL_PROCESS);

    // Calls allowed only with some arguments, each a block that returns.
    std::set<std::string> handled;
    if (!families.empty() && allowed.count("socket")) {
        handled.insert("socket");
        filter.unlessEqualSkip(number("socket"),
                               static_cast<std::uint8_t>(2 + 2 * families.size()));
        filter.load(argLow(0));
        for (const int family : families) {
            filter.unlessEqualSkip(static_cast<std::uint32_t>(family), 1);
            filter.ret(kAllow);
        }
        filter.ret(errnoReturn(EAFNOSUPPORT));
    }
    if (memoryDenyWriteExecute) {
        // Memory both writable and executable, or made executable afterwards, is refused.
        handled.insert("mmap");
        filter.unlessEqualSkip(number("mmap"), 5);
        filter.load(argLow(2));
        filter.add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, PROT_WRITE | PROT_EXEC));
        filter.unlessEqualSkip(PROT_WRITE | PROT_EXEC, 1);
        filter.ret(errnoReturn(EPERM));
        filter.ret(allowed.count("mmap") ? kAllow : errnoReturn(denied));
        for (const char* name : {"mprotect", "pkey_mprotect"}) {
            handled.insert(name);
            filter.unlessEqualSkip(number(name), 5);
            filter.load(argLow(2));
            filter.add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, PROT_EXEC));
            filter.unlessEqualSkip(PROT_EXEC, 1);
            filter.ret(errnoReturn(EPERM));
            filter.ret(allowed.count(name) ? kAllow : errnoReturn(denied));
        }
        handled.insert("shmat");
        filter.unlessEqualSkip(number("shmat"), 5);
        filter.load(argLow(2));
        filter.add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, SHM_EXEC));
        filter.unlessEqualSkip(SHM_EXEC, 1);
        filter.ret(errnoReturn(EPERM));
        filter.ret(allowed.count("shmat") ? kAllow : errnoReturn(denied));
    }
    if (restrictNamespaces) {
        // No namespace made or entered; clone3 answers ENOSYS, as systemd has it, so that the C
        // library falls back to clone, whose flags the filter can see.
        constexpr std::uint32_t kNewNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                                 CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID |
                                                 CLONE_NEWNET;
        handled.insert("clone");
        filter.unlessEqualSkip(number("clone"), 5);
        filter.load(argLow(0));
        filter.add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kNewNamespaces));
        filter.unlessEqualSkip(0, 1);
        filter.ret(allowed.count("clone") ? kAllow : errnoReturn(denied));
        filter.ret(errnoReturn(EPERM));
        for (const char* name : {"unshare", "setns"}) {
            handled.insert(name);
            filter.unlessEqualSkip(number(name), 1);
            filter.ret(errnoReturn(EPERM));
        }
        handled.insert("clone3");
        filter.unlessEqualSkip(number("clone3"), 1);
        filter.ret(errnoReturn(ENOSYS));
    }
    if (lockPersonality) {
        handled.insert("personality");
        filter.unlessEqualSkip(number("personality"), 6);
        filter.load(argLow(0));
        filter.unlessEqualSkip(0, 1); // PER_LINUX
        filter.ret(allowed.count("personality") ? kAllow : errnoReturn(denied));
        filter.unlessEqualSkip(0xffffffffu, 1); // the query
        filter.ret(allowed.count("personality") ? kAllow : errnoReturn(denied));
        filter.ret(errnoReturn(EPERM));
    }
    if (allowList) {
        for (const std::string& name : allowed) {
            const auto where = numbers.find(name);
            if (where == numbers.end() || handled.count(name))
                continue; // a call of another architecture, or one handled above
            filter.unlessEqualSkip(static_cast<std::uint32_t>(where->second), 1);
            filter.ret(kAllow);
        }
        filter.ret(errnoReturn(denied));
    } else {
        filter.ret(kAllow);
    }

    sock_fprog program{static_cast<unsigned short>(filter.code().size()), filter.code().data()};
    check(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0, "cannot load the filter");
}

void mountOrFail(const char* source, const std::string& target, const char* type,
                 unsigned long flags, const char* data = nullptr)
{
    check(::mount(source, target.c_str(), type, flags, data) == 0, "cannot mount " + target);
}

/// The mount points of this namespace, from the kernel's list.
std::vector<std::string> mountPoints()
{
    std::ifstream in("/proc/self/mountinfo");
    std::vector<std::string> points;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // Blanks and the like stand as octal escapes.
        std::string decoded;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                decoded += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        points.push_back(decoded);
    }
    return points;
}

bool under(const std::string& path, const std::string& folder)
{
    return path == folder || (path.rfind(folder + "/", 0) == 0) || folder == "/";
}

void makeMounts(const std::multimap<std::string, std::string>& settings,
                const std::vector<std::string>& writable)
{
    check(::unshare(CLONE_NEWNS) == 0, "cannot make a mount namespace");
    mountOrFail(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
    // The writable folders, held open while /tmp changes under them.
    std::vector<int> held;
    for (const std::string& folder : writable) {
        held.push_back(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        check(held.back() >= 0, "cannot open " + folder);
    }
    // PrivateDevices: a /dev of its own, made in a scratch mount and moved into place.
    const bool privateDevices = yes(settings, "PrivateDevices");
    const std::string scratch = "/tmp/.vek-confine-dev-" + std::to_string(::getpid());
    if (privateDevices) {
        check(::mkdir(scratch.c_str(), 0755) == 0 || errno == EEXIST, "cannot make " + scratch);
        mountOrFail("tmpfs", scratch, "tmpfs", MS_NOSUID | MS_NOEXEC, "mode=0755");
        for (const char* device : {"null", "zero", "full", "random", "urandom", "tty"}) {
            const std::string target = scratch + "/" + device;
            const int made = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
            check(made >= 0, "cannot make " + target);
            ::close(made);
            mountOrFail((std::string("/dev/") + device).c_str(), target, nullptr, MS_BIND);
        }
        check(::mkdir((scratch + "/shm").c_str(), 01777) == 0, "cannot make /dev/shm");
        mountOrFail("/dev/shm", scratch + "/shm", nullptr, MS_BIND | MS_REC);
        for (const auto& [link, target] :
             std::map<std::string, std::string>{{"fd", "/proc/self/fd"},
                                                {"stdin", "/proc/self/fd/0"},
                                                {"stdout", "/proc/self/fd/1"},
                                                {"stderr", "/proc/self/fd/2"}})
            check(::symlink(target.c_str(), (scratch + "/" + link).c_str()) == 0, "cannot link");
    }
    // PrivateTmp: fresh /tmp and /var/tmp; the writable folders under them come back.
    if (yes(settings, "PrivateTmp")) {
        if (privateDevices) {
            // The new /dev goes first, as the fresh /tmp will hide its scratch folder.
            mountOrFail(scratch.c_str(), "/dev", nullptr, MS_MOVE);
        }
        for (const char* folder : {"/tmp", "/var/tmp"})
            mountOrFail("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    } else if (privateDevices) {
        mountOrFail(scratch.c_str(), "/dev", nullptr, MS_MOVE);
    }
    for (std::size_t i = 0; i < writable.size(); ++i) {
        std::error_code error;
        std::filesystem::create_directories(writable[i], error);
        mountOrFail(("/proc/self/fd/" + std::to_string(held[i])).c_str(), writable[i], nullptr,
                    MS_BIND | MS_REC);
        ::close(held[i]);
    }
    // ProtectProc / ProcSubset: /proc as the unit shows it.
    std::string procOptions;
    const std::string protectProc = lastValue(settings, "ProtectProc");
    if (!protectProc.empty() && protectProc != "default")
        procOptions = "hidepid=" + protectProc;
    const std::string subset = lastValue(settings, "ProcSubset");
    if (subset == "pid")
        procOptions += (procOptions.empty() ? "" : ",") + std::string("subset=pid");
    if (!procOptions.empty())
        mountOrFail("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, procOptions.c_str());
    // ProtectSystem=strict: every other mount read-only.
    if (lastValue(settings, "ProtectSystem") == "strict") {
        const bool privateTmp = yes(settings, "PrivateTmp");
        for (const std::string& point : mountPoints()) {
            const bool keep =
                std::any_of(writable.begin(), writable.end(),
                            [&](const std::string& folder) { return under(point, folder); }) ||
                (privateTmp && (under(point, "/tmp") || under(point, "/var/tmp"))) ||
                under(point, "/dev") || (under(point, "/proc") && point.rfind("/proc/sys", 0) != 0);
            if (keep)
                continue;
            check(::mount(nullptr, point.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                          nullptr) == 0,
                  "cannot make " + point + " read-only");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        fail("usage: vek-confine-unit UNIT --user UID:GID [--rw DIR]... -- PROGRAM [ARGUMENT]...");
    const std::multimap<std::string, std::string> settings = serviceSettings(argv[1]);
    static const std::set<std::string> known = {
        // Applied here.
        "ProtectSystem", "PrivateTmp", "ReadWritePaths", "PrivateDevices", "ProtectProc",
        "ProcSubset", "LimitNOFILE", "UMask", "CapabilityBoundingSet", "AmbientCapabilities",
        "NoNewPrivileges", "SystemCallArchitectures", "SystemCallFilter", "SystemCallErrorNumber",
        "RestrictAddressFamilies", "MemoryDenyWriteExecute", "RestrictNamespaces",
        "LockPersonality", "ProtectKernelTunables", "User", "Group",
        // What a test gives instead (--rw), or what the service manager alone does.
        "StateDirectory", "StateDirectoryMode", "Type", "ExecStart", "KillSignal", "TimeoutStopSec",
        "Restart", "RestartSec", "RemoveIPC",
        // Not applied (see above).
        "PrivateUsers", "TasksMax", "MemoryHigh", "MemoryMax", "ProtectHome",
        "ProtectKernelModules", "ProtectKernelLogs", "ProtectControlGroups", "ProtectClock",
        "ProtectHostname", "RestrictRealtime", "RestrictSUIDSGID"};
    for (const auto& [key, value] : settings) {
        if (!known.count(key))
            fail("the unit's setting " + key + " is not one this program knows");
    }

    unsigned uid = 0, gid = 0;
    std::vector<std::string> writable;
    int next = 2;
    for (; next < argc && std::strcmp(argv[next], "--") != 0; ++next) {
        const std::string option = argv[next];
        if (next + 1 >= argc)
            fail(option + " needs a value");
        const std::string value = argv[++next];
        if (option == "--user") {
            if (std::sscanf(value.c_str(), "%u:%u", &uid, &gid) != 2 || uid == 0)
                fail("--user needs UID:GID of an account other than root");
        } else if (option == "--rw") {
            if (value.empty() || value[0] != '/')
                fail("--rw needs an absolute folder");
            writable.push_back(value);
        } else {
            fail("unknown option " + option);
        }
    }
    if (next + 1 >= argc || uid == 0)
        fail("needs --user and a program after --");
    if (::geteuid() != 0)
        fail("needs root to make the mounts and to change the account");

    makeMounts(settings, writable);

    if (const std::string files = lastValue(settings, "LimitNOFILE"); !files.empty()) {
        // Where this machine's own hard limit is lower (a container), that limit.
        rlimit limit{};
        check(::getrlimit(RLIMIT_NOFILE, &limit) == 0, "cannot read the descriptor limit");
        rlimit wanted{std::stoul(files), std::stoul(files)};
        if (::setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
            wanted = {limit.rlim_max, limit.rlim_max};
            check(::setrlimit(RLIMIT_NOFILE, &wanted) == 0, "cannot set LimitNOFILE");
        }
    }
    if (const std::string mask = lastValue(settings, "UMask"); !mask.empty())
        ::umask(static_cast<mode_t>(std::stoul(mask, nullptr, 8)));
    // CapabilityBoundingSet= empty: every capability goes from the bounding set, then the
    // account changes, which clears the others.
    if (settings.count("CapabilityBoundingSet") &&
        lastValue(settings, "CapabilityBoundingSet").empty()) {
        for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability) >= 0; ++capability)
            check(::prctl(PR_CAPBSET_DROP, capability) == 0, "cannot drop a capability");
    }
    check(::setgroups(0, nullptr) == 0, "cannot drop the groups");
    check(::setgid(gid) == 0, "cannot take the group");
    check(::setuid(uid) == 0, "cannot take the account");
    // A filter of an account without privileges needs no new privileges, as systemd has it.
    bool filtered = false;
    for (const char* key :
         {"SystemCallFilter", "SystemCallArchitectures", "RestrictAddressFamilies",
          "MemoryDenyWriteExecute", "RestrictNamespaces", "LockPersonality"})
        filtered = filtered || settings.count(key) != 0;
    if (yes(settings, "NoNewPrivileges") || filtered)
        check(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0, "cannot set no new privileges");
    // A cleared environment's basics, as a service gets them.
    ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    if (filtered)
        installFilter(settings);
    ::execvp(argv[next + 1], argv + next + 1);
    std::fprintf(stderr, "vek-confine-unit: cannot run %s: %s\n", argv[next + 1],
                 std::strerror(errno));
    return 127;
}
