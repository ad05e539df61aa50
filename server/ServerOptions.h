#pragma once

#include "platform/core/base/Exception.h"

#include <chrono>
#include <cstddef>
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

/// What one client may take of the server. Each limit ends the request (with the status named)
/// and the connection, never the server.
struct HttpLimits
{
    /// From a request's first byte to the end of its headers; also a TLS handshake. Past it the
    /// connection is closed.
    std::chrono::milliseconds headerTime{std::chrono::seconds(10)};
    /// For its body once the headers are in, and for sending the answer; the same.
    std::chrono::milliseconds bodyTime{std::chrono::seconds(60)};
    /// A kept connection with no new request for this long is closed.
    std::chrono::milliseconds idleTime{std::chrono::seconds(5)};
    /// Header fields (431).
    std::size_t headerCount = 100;
    /// The request line and the headers (431).
    std::size_t headerBytes = 16 * 1024;
    /// The body, whatever its content type (413).
    std::size_t bodyBytes = 16 * 1024 * 1024;
    /// Connections at once from one address, and in all; one more is closed at once.
    std::size_t connectionsPerAddress = 256;
    std::size_t connections = 10000;
    /// A request whose handler runs longer than this is cancelled: the statement time.
    std::chrono::milliseconds runTime{std::chrono::seconds(60)};
    /// What the clients hold of the server's memory, in all: the bodies still arriving (each
    /// counted at its announced length, or bodyBytes when chunked, from its headers to its
    /// end; one that came whole with its headers is not arriving) and the answers not yet
    /// sent. One address may hold a quarter of each. Past them a new request is answered 503
    /// with Retry-After, before its body is read; a body of at most 64 KiB (no more than a
    /// connection's buffer) is counted but never refused.
    std::size_t arrivingBodyBytes = std::size_t{256} << 20;
    std::size_t unsentAnswerBytes = std::size_t{512} << 20;
    /// From stop() to the end: what is left a little before it is cut (running requests
    /// cancelled, and answered; uploads and unread answers closed), and at it everything.
    std::chrono::milliseconds stopTime{std::chrono::seconds(30)};
};

/// What one statement request may take.
struct SqlLimits
{
    /// The most bytes of an answer (0 for no limit), each checked as it grows: the rows as they
    /// are fetched (their places, values and text), the packet written of them, and its
    /// compressed body.
    std::size_t answerBytes = std::size_t{256} << 20;
};

/// Everything the command line and the configuration file set (durations in whole seconds
/// there), each member holding its default.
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
    /// The timeouts, the sizes and the connections; the stop time from SIGTERM to the exit.
    HttpLimits http;
    SqlLimits sql;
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
class OptionError : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "OptionError"; }
};

/// A configuration the server refuses to start with (an unreadable file, an embedded database
/// without users, a bad users line); what() says why. The program exits with status 1.
class StartRefused : public Exception
{
public:
    using Exception::Exception;
    const char* className() const override { return "StartRefused"; }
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
