#pragma once

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace vek::test {

/// The users file's hash of password: Argon2id at libsodium's smallest limits. The server
/// verifies a hash by the limits it names, so tests need not pay for the slow ones.
inline std::string fastPasswordHash(const std::string& password)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    std::array<char, crypto_pwhash_STRBYTES> text{};
    if (crypto_pwhash_str(text.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN)
        != 0)
        throw std::runtime_error("crypto_pwhash_str failed");
    return text.data();
}

/// The users file's hash of password at the interactive limits vek-webserver --hash-password
/// uses (64 MiB, a tenth of a second or so).
inline std::string slowPasswordHash(const std::string& password)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    std::array<char, crypto_pwhash_STRBYTES> text{};
    if (crypto_pwhash_str(text.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("crypto_pwhash_str failed");
    return text.data();
}

/// A new folder under parent that only this user may enter (mode 0700).
inline std::string makePrivateFolder(const std::string& parent, const std::string& stem)
{
    std::string pattern = parent + "/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder under " + parent);
    ::chmod(pattern.c_str(), 0700);
    return pattern;
}

/// What a reference web server a test starts serves: its databases (the name a request's db
/// gives, and the file or server address it attaches to) and the users of its users file with
/// their passwords.
class ServedDatabases
{
public:
    /// Serves name from target; an empty target serves the name as it stands (a file path, or
    /// a server's "host/port:path").
    ServedDatabases& database(const std::string& name, const std::string& target = {})
    {
        m_databases.emplace_back(name, target.empty() ? name : target);
        return *this;
    }
    /// A user of the users file.
    ServedDatabases& user(const std::string& name, const std::string& password)
    {
        m_users.emplace_back(name, password);
        return *this;
    }

    /// A user of the users file whose hash is made at the limits of --hash-password, so that
    /// each check of its password costs what it costs on a real server.
    ServedDatabases& slowUser(const std::string& name, const std::string& password)
    {
        m_users.emplace_back(name, password);
        m_slow.push_back(name);
        return *this;
    }

    /// The server's arguments for these databases and users; the users file (when there are
    /// users) is written into folder.
    std::vector<std::string> arguments(const std::string& folder) const
    {
        std::vector<std::string> result;
        for (const auto& [name, target] : m_databases) {
            result.push_back("--database");
            result.push_back(name + "=" + target);
        }
        if (m_users.empty())
            return result;
        const std::string path = folder + "/users";
        std::FILE* file = std::fopen(path.c_str(), "w");
        if (!file)
            throw std::runtime_error("cannot write " + path);
        for (const auto& [name, password] : m_users) {
            const bool slow = std::find(m_slow.begin(), m_slow.end(), name) != m_slow.end();
            std::fprintf(file, "%s:%s\n", name.c_str(),
                         (slow ? slowPasswordHash(password) : fastPasswordHash(password)).c_str());
        }
        std::fclose(file);
        result.push_back("--users");
        result.push_back(path);
        return result;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_databases;
    std::vector<std::pair<std::string, std::string>> m_users;
    std::vector<std::string> m_slow;
};

} // namespace vek::test
