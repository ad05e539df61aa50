#include "platform/core/base/FileHolders.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vek {

namespace fs = std::filesystem;
namespace {

// The name of process pid as the system shows it ("vek-webserver").
std::string processName(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name.empty() ? "a program" : name;
}

} // namespace

std::string describeFileHolders(const std::string& path)
{
    struct stat file
    {
    };
    if (::stat(path.c_str(), &file) != 0)
        return {};
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> holders;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        std::error_code unreadable;
        for (const fs::directory_entry& descriptor :
             fs::directory_iterator(process.path() / "fd", unreadable)) {
            struct stat held
            {
            };
            if (::stat(descriptor.path().c_str(), &held) == 0 && held.st_dev == file.st_dev &&
                held.st_ino == file.st_ino) {
                holders.push_back(processName(pid) + " (process " + pid + ")");
                break;
            }
        }
    }
    if (holders.empty())
        return "The file is open in a program of another account (a Firebird server, for one),"
               " whose database engine does not share it.";
    std::string list;
    for (std::size_t i = 0; i < holders.size(); ++i)
        list += (i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ") + holders[i];
    return "The file is open in " + list + ", whose database engine does not share it.";
}

} // namespace vek
