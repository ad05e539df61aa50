#pragma once

#include <optional>
#include <string>

namespace vek {

/// What vek-host was asked to do. Texts are Windows-1252.
struct HostOptions
{
    std::string pluginPath;
    std::string database;
    std::string user = "SYSDBA";
    std::string password;
    std::optional<std::string> caption;
    std::optional<int> token;
    bool open = false;
    std::string demoDirectory;
};

} // namespace vek
