// The web server's configuration file, read from a file of the bytes as "vek-webserver --config
// FILE" reads it: every file starts the server or is refused with a reason, never a crash. A
// file that is read gives options within their ranges: a port, databases of unique non-empty
// names and targets, and no file database without users.
#include "FuzzFile.h"

#include "server/ServerOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path =
        vek::fuzz::fileOf({reinterpret_cast<const char*>(data), size}, "vek-webserver.ini");
    vek::server::ServerOptions options;
    try {
        options = vek::server::parseServerOptions({"--config", path});
    } catch (const vek::server::OptionError& failure) {
        if (!*failure.what())
            std::abort();
        return 0;
    } catch (const vek::server::StartRefused& failure) {
        if (!*failure.what())
            std::abort();
        return 0;
    }
    if (options.port < 0 || options.port > 65535 || options.bind.empty() ||
        (options.encoding != "xml" && options.encoding != "binary") ||
        options.certificate.empty() != options.key.empty() || options.http.headerCount == 0 ||
        options.http.bodyBytes == 0 || options.http.runTime.count() < 1)
        std::abort();
    std::set<std::string> names;
    for (const vek::server::DatabaseEntry& entry : options.databases) {
        if (entry.name.empty() || entry.target.empty() || !names.insert(entry.name).second)
            std::abort();
        if (vek::server::isEmbeddedTarget(entry.target) && options.usersPath.empty())
            std::abort();
    }
    return 0;
}
