#pragma once

#include "support/HostPath.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace vek::test {

/// The servers that support/web-servers.sh started for the run (a ctest fixture), read from
/// the file the environment variable VEK_WEB_SERVERS names: the addresses of vek-webserver
/// with each packet encoding and over https, the test authority, tinyproxy and its account,
/// the database's name and SYSDBA's password, the servers' logs.
class WebServers
{
public:
    static const WebServers& run()
    {
        static const WebServers servers;
        return servers;
    }

    /// The value of key; throws std::runtime_error for a key the file lacks.
    std::string operator[](const std::string& key) const
    {
        const auto found = m_values.find(key);
        if (found == m_values.end())
            throw std::runtime_error("the web servers' file has no " + key);
        return found->second;
    }

    /// The value of key, a path, as this build names it.
    std::string path(const std::string& key) const { return hostPath((*this)[key]); }

    /// What the file at path holds (a server's log), read now.
    static std::string contentOf(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    WebServers()
    {
        const char* file = std::getenv("VEK_WEB_SERVERS");
        if (!file)
            throw std::runtime_error(
                "VEK_WEB_SERVERS names no file: the servers fixture did not run");
        std::ifstream lines(file);
        if (!lines)
            throw std::runtime_error(std::string("cannot read the web servers' file ") + file);
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                m_values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }

    std::map<std::string, std::string> m_values;
};

} // namespace vek::test
