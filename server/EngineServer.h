#pragma once

#include "server/ServerOptions.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vek::server {

/// The name the engine gives the user of a login name: the name in capitals (ASCII letters), or
/// the text inside double quotes as it stands, as the engine reads a user name it is given.
std::string engineUserName(const std::string& name);

/// The Firebird server that the web server runs for the database files it serves, so that the
/// engine checks every attachment's password, those a statement opens included, and holds each
/// user to the database's grants. The embedded engine trusts any user name it is given: a
/// statement of a listed user could otherwise open a new attachment as SYSDBA.
///
/// It runs the installed server program with a root folder of its own, made at start (mkdtemp,
/// mode 0700): a configuration that listens on 127.0.0.1 alone on a port picked free, opens no
/// database but the configured files (each an alias of its own), opens no connection to another
/// server, reads and writes no external file, runs no UDF or UDR, and keeps its own security
/// database. Each user of the users file, and SYSDBA, exists there with a random password that
/// only this process knows and never writes outside that folder; the web server attaches as
/// the user once it has checked the user's password against the users file.
///
/// The server shares the lock folder of the account's embedded engine (FIREBIRD_LOCK), with the
/// server mode that shares files, so that the account's other programs can have the same files
/// open. It ends with this object, or with this process should that be killed.
class EngineServer
{
public:
    struct Settings
    {
        /// The file targets: a request's name and the file path (relative to the working
        /// folder or absolute).
        std::vector<DatabaseEntry> files;
        /// The users file's names.
        std::vector<std::string> users;
        /// The server program.
        std::string program = "/usr/sbin/firebird";
        /// Where the root folder is made; empty: $RUNTIME_DIRECTORY, else $TMPDIR, else /tmp.
        std::string parent;
        /// How long the server may take to start.
        std::chrono::seconds startTime{30};
    };

    /// Makes the root folder and the security database with the users, starts the server and
    /// waits until it accepts connections. Call it before the process starts threads. Throws
    /// StartRefused saying why when any of it cannot be had.
    explicit EngineServer(Settings settings);
    /// Stops the server and removes its root folder.
    ~EngineServer();
    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    /// The address that reaches the file path (a configured file target, as configured) on the
    /// server: "127.0.0.1/PORT:ALIAS"; empty for any other path.
    std::string address(const std::string& path) const;
    /// The password of user (a name of the users file) on the server; empty for another name.
    std::string secret(const std::string& user) const;

    /// Watches the server from a thread of its own: when it ends, it is started again and
    /// restarted is called (the attachments to the old one are gone). An end during that start
    /// counts as one more end. When it ends four times within a minute, or a start does not
    /// come up within the start time, failed is called once with a message saying so.
    void supervise(std::function<void(const std::string&)> failed,
                   std::function<void()> restarted = {});

    /// Ends the watch that supervise started, leaving the server running: failed is not
    /// called after it returns. A start in progress is given up (that server is killed)
    /// rather than waited for.
    void endSupervision();

    /// The server's process id now, -1 while it is not running.
    int pid() const;
    /// The root folder.
    const std::string& root() const;
    /// The loopback port it listens on.
    int port() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vek::server
