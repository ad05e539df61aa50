#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::server {

/// A database the server serves: the name a request's field db gives, exactly, and what the
/// server attaches to for it (a file path for the embedded engine, or a Firebird server's
/// "host:path" or "host/port:path").
struct DatabaseEntry
{
    std::string name;
    std::string target;
};

/// Everything the command line and the configuration file set. Durations are whole seconds.
struct ServerOptions
{
    int port = -1; ///< -1 when neither the command line nor the file gave one
    std::string bind = "127.0.0.1";
    std::string encoding = "xml"; ///< "xml" or "binary"
    std::string certificate;
    std::string key;
    std::vector<DatabaseEntry> databases;
    std::string usersPath;
    std::string configPath;
    std::chrono::seconds statementTimeout{60};
    std::chrono::seconds headerTimeout{10};
    std::chrono::seconds bodyTimeout{60};
    std::chrono::seconds idleTimeout{5};
    std::chrono::seconds stopTimeout{30}; ///< from SIGTERM to the exit, at most
    std::size_t maxHeaderCount = 100;
    std::size_t maxHeaderBytes = 16384;
    std::size_t maxBodyBytes = 16777216;
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t maxConnections = 10000;
    std::size_t maxAnswerMb = 256;
    std::size_t maxArrivingMb = 256; ///< request bodies still arriving, in all
    std::size_t maxUnsentMb = 512;   ///< answers not yet sent, in all
    unsigned threads = 0; ///< 0: max(8, cores); see workerThreads()
    std::chrono::seconds credentialCache{300};
    /// The Firebird server program run for the database files.
    std::string firebirdServer = "/usr/sbin/firebird";

    bool help = false;            ///< --help: print usageText() and exit 0
    std::string hashPasswordUser; ///< --hash-password USER, when given

    /// The worker threads to run: threads, or max(8, cores) for 0.
    unsigned workerThreads() const;
};

/// A bad option or value; what() names the option. The program exits with status 2.
class OptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// A configuration the server refuses to start with (an unreadable file, an embedded database
/// without users, a bad users line); what() says why. The program exits with status 1.
class StartRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Reads the options of arguments (argv without the program name) and of the configuration
/// file that --config names; a value of the command line wins over the file's, a database of
/// the command line over one of the same name in the file. With --help or --hash-password
/// nothing else is checked. Throws OptionError or StartRefused.
ServerOptions parseServerOptions(const std::vector<std::string>& arguments);

/// The usage text of --help.
std::string usageText();

/// True when target names a file for the embedded engine: it holds no ":".
bool isEmbeddedTarget(const std::string& target);

/// The whole text of a regular file of at most maxBytes, read without following a symbolic
/// link or waiting on a named pipe. Throws StartRefused naming what (say, "users file") and
/// the path when it cannot be read.
std::string readSmallFile(const std::string& path, std::size_t maxBytes, const std::string& what);

/// The lines of text, split at "\n", each without a "\r" at its end; no line after a last "\n".
std::vector<std::string> splitLines(const std::string& text);

} // namespace vek::server
