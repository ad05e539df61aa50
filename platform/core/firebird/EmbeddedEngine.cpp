#include "platform/core/firebird/EmbeddedEngine.h"

#include "platform/core/base/AtomicFile.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/WholeFile.h"

#include <ibase.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {
namespace {

namespace fs = std::filesystem;

// Raised for anything that keeps the folders from being made; the caller adds the folder.
struct PrepareFailure
{
    std::string what;
};

[[noreturn]] void fail(const std::string& what)
{
    throw PrepareFailure{what};
}

// A folder of this user that nobody else can write: made when missing, refused otherwise.
void ownFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail(path + ": " + systemReason(errno));
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        fail(path + ": " + systemReason(errno));
    if (!S_ISDIR(status.st_mode))
        fail(path + " is not a folder");
    if (status.st_uid != ::geteuid())
        fail(path + " belongs to another account");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        fail(path + " can be written by other accounts");
}

} // namespace

// The installed engine's root: the client library's folder holds it under firebird/3.0 on
// Debian; other layouts are tried after it.
std::string installedEngineRoot()
{
    std::vector<fs::path> candidates;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&isc_attach_database), &info) != 0 && info.dli_fname) {
        std::error_code ignored;
        const fs::path library = fs::canonical(info.dli_fname, ignored);
        if (!library.empty())
            candidates.push_back(library.parent_path() / "firebird" / "3.0");
    }
    candidates.emplace_back("/usr/lib/firebird/3.0");
    candidates.emplace_back("/opt/firebird");
    for (const fs::path& candidate : candidates) {
        std::error_code ignored;
        if (fs::is_regular_file(candidate / "firebird.msg", ignored) &&
            fs::is_directory(candidate / "plugins", ignored))
            return candidate.string();
    }
    return {};
}

namespace {

// An installed file; Debian's configuration files are links into /etc, followed.
std::string readInstalled(const fs::path& path)
{
    WholeFile file;
    try {
        file = readWhole(path.string(), kAnySize, Links::Follow);
    } catch (const Exception& failure) {
        fail(failure.what());
    }
    if (file.status == WholeFile::Status::NotRegular)
        fail("cannot read " + path.string() + ": it is " + file.kind);
    if (file.status != WholeFile::Status::Read)
        fail("cannot read " + path.string());
    return std::move(file.content);
}

void writeWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the stream, so an error that shows only then, such as a full disk, is still
    // seen by the test below.
    out.close();
    if (!out)
        fail("cannot write " + path.string());
}

// What the configuration is made from: when any of it changes (an upgrade, an edited system
// configuration) the folder's name changes and a new one is made.
std::string sourceStamp(const fs::path& installed)
{
    std::ostringstream stamp;
    stamp << "1|" << installed.string();
    for (const char* name :
         {"firebird.conf", "plugins/libEngine12.so", "intl/libfbintl.so", "intl/fbintl.conf"}) {
        struct stat status
        {
        };
        if (::stat((installed / name).c_str(), &status) == 0)
            stamp << '|' << name << ':' << status.st_size << ':' << status.st_mtim.tv_sec << '.'
                  << status.st_mtim.tv_nsec;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(stamp.str()));
    return hex;
}

// The installed configuration with the server mode that shares files between processes.
std::string sharedConfiguration(const fs::path& installed)
{
    std::error_code ignored;
    const std::string system = fs::exists(installed / "firebird.conf", ignored)
                                   ? readInstalled(installed / "firebird.conf")
                                   : "";
    std::istringstream lines(system);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 10, "ServerMode") == 0)
            continue;
        out += line + "\n";
    }
    out += "\n# The deliveries module's embedded engine: processes of this account that use the\n"
           "# same lock folder share a database file through the engine's lock manager.\n"
           "ServerMode = SuperClassic\n";
    return out;
}

// Makes the root in a folder of its own, then moves it into place in one step, so that
// another process never sees half of it.
void makeRoot(const fs::path& installed, const fs::path& root)
{
    std::string pattern = root.string() + ".XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail(root.parent_path().string() + ": " + systemReason(errno));
    const fs::path building(pattern);
    try {
        writeWhole(building / "firebird.conf", sharedConfiguration(installed));
        // The character sets' module is copied: the engine does not load it through a link.
        fs::create_directory(building / "intl");
        for (const char* name : {"libfbintl.so", "fbintl.conf"}) {
            std::error_code ignored;
            if (fs::exists(installed / "intl" / name, ignored))
                writeWhole(building / "intl" / name, readInstalled(installed / "intl" / name));
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(installed)) {
            const std::string name = entry.path().filename().string();
            if (name != "firebird.conf" && name != "intl")
                fs::create_symlink(entry.path(), building / name);
        }
        if (::rename(building.c_str(), root.c_str()) != 0) {
            // Another process made it first: theirs is as good as ours.
            const int error = errno;
            std::error_code ignored;
            fs::remove_all(building, ignored);
            if (error != EEXIST && error != ENOTEMPTY)
                fail(root.string() + ": " + systemReason(error));
        }
    } catch (const fs::filesystem_error& failure) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        fail(failure.what());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw;
    }
}

} // namespace

void prepareEmbeddedEngineIn(const std::string& folder)
{
    const char* givenLock = std::getenv("FIREBIRD_LOCK");
    const bool lockGiven = givenLock != nullptr;
    const bool rootGiven = std::getenv("FIREBIRD") != nullptr;
    if (lockGiven && rootGiven)
        return;
    // A lock folder the user named that is the user's own holds the engine's root too, so that
    // naming one is enough to keep clear of the account's shared folder (which, for one, the
    // root of a user namespace finds held by the real root). Any other keeps today's folder.
    std::string base = folder;
    if (lockGiven) {
        try {
            ownFolder(givenLock);
            base = givenLock;
        } catch (const PrepareFailure&) {
        }
    }
    try {
        ownFolder(base);
        if (!lockGiven) {
            const std::string lock = folder + "/lock";
            ownFolder(lock);
            ::setenv("FIREBIRD_LOCK", lock.c_str(), 0);
        }
        if (!rootGiven) {
            const std::string installed = installedEngineRoot();
            if (installed.empty())
                return;
            const fs::path root = fs::path(base) / ("engine-" + sourceStamp(installed));
            struct stat status
            {
            };
            if (::lstat(root.c_str(), &status) != 0)
                makeRoot(installed, root);
            ownFolder(root.string());
            ::setenv("FIREBIRD", root.c_str(), 0);
        }
    } catch (const PrepareFailure& failure) {
        throw EDatabaseError("Cannot prepare the embedded database engine's folder " + base + " (" +
                             failure.what +
                             "); remove it, or set FIREBIRD_LOCK to a folder of your own");
    }
}

std::string embeddedEngineFolder()
{
    // The effective user id is the one ownFolder compares the folder's owner with.
    return "/tmp/vek-firebird-" + std::to_string(::geteuid());
}

void prepareEmbeddedEngine()
{
    static std::once_flag once;
    // call_once leaves the flag unset when its function throws, which is what lets a later call
    // repeat the work.
    std::call_once(once, [] { prepareEmbeddedEngineIn(embeddedEngineFolder()); });
}

} // namespace vek
