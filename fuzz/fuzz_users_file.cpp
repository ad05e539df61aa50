// The web server's users file, read from a file of the bytes: its users, or a refusal that names
// the file and the line, never a crash. Each user read is a non-empty name
// without ":", named once, with an Argon2 hash text.
#include "FuzzFile.h"

#include "server/Access.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = vek::fuzz::fileOf(bytes, "vek-webserver.users");
    std::vector<vek::server::UserEntry> users;
    try {
        users = vek::server::readUsersFile(path);
    } catch (const vek::server::StartRefused& failure) {
        // The message names the file (and the line), so that the admin finds what to mend.
        if (std::string(failure.what()).find(path) == std::string::npos)
            std::abort();
        return 0;
    }
    std::set<std::string> names;
    for (const vek::server::UserEntry& user : users) {
        if (user.user.empty() || user.user.find(':') != std::string::npos ||
            user.user.find('\n') != std::string::npos || !names.insert(user.user).second ||
            user.hash.rfind("$argon2", 0) != 0)
            std::abort();
    }
    return 0;
}
