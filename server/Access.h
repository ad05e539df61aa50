#pragma once

#include "server/PasswordChecks.h"
#include "server/ServerOptions.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vek::server {

/// A line of the users file: a user name and the password's crypto_pwhash_str text.
struct UserEntry
{
    std::string user;
    std::string hash;
};

/// The users of the file at path: lines "user:hash", blank lines and lines starting with "#"
/// left out. Throws StartRefused when the file cannot be read or a line is no such pair (the
/// message gives the line's number, never its hash), or a user is named twice.
std::vector<UserEntry> readUsersFile(const std::string& path);

/// The crypto_pwhash_str text of password (Argon2id at libsodium's interactive limits), for a
/// line of the users file. Throws Exception when libsodium has not the memory for it.
std::string hashPassword(const std::string& password);

/// Who may use which database. A request's db must be one of the configured names, exactly.
/// For a file of the embedded engine, which checks no password, the user must be in the users
/// file and the password must verify against the user's hash; a verified user and password is
/// then remembered for cacheTime, as a keyed hash (a random key of this process) and never in
/// the clear, so that the next requests skip the slow check. The server's requests go through
/// the admit that answers later: their slow checks run on threads of their own, queued and
/// delayed after wrong passwords as PasswordChecks has it. For a Firebird server's database
/// the credentials are passed on and that server checks them. Safe to use from several threads.
class Access
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// The text of the error page of a refused user or password: the same for an unknown
    /// user and a wrong password, and the same as Firebird's own.
    static const std::string& refusedCredentials();
    /// The text of the error page of a db that is not configured.
    static const std::string& refusedDatabase();
    /// The text of the error page of a login refused unchecked, the checks' queue being full.
    static const std::string& refusedBusy();

    /// Throws Exception when libsodium cannot start. clock defaults to the steady
    /// clock; cacheEntries bounds the remembered credentials; checks sets the queue and the
    /// delays of the checks that answer later.
    Access(std::vector<DatabaseEntry> databases, std::vector<UserEntry> users,
           std::chrono::seconds cacheTime, std::size_t cacheEntries = 4096, Clock clock = {},
           PasswordChecks::Settings checks = {});
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    /// What a request with the fields db, u and p may attach to, and as whom.
    struct Decision
    {
        std::optional<std::string> target; ///< set when admitted
        std::string refusal;               ///< the error page's text when refused
        std::string user;                  ///< the user to attach as, when admitted
        std::string password;              ///< its password there
    };

    /// Where a verified user of the users file attaches for a database file: the address,
    /// user and password to attach with.
    struct FileRoute
    {
        std::string target;
        std::string user;
        std::string password;
    };
    /// The route for the file path (a configured target) and the verified user; nullopt when
    /// there is none.
    using FileRouter =
        std::function<std::optional<FileRoute>(const std::string& path, const std::string& user)>;

    /// From now on a verified user of a database file is admitted to router's route for it
    /// (a Firebird server that checks the user's password itself) and refused when it has
    /// none. Without a router the file is attached as it stands, with the client's
    /// credentials. Call it before requests come.
    void routeFiles(FileRouter router);

    /// Decides a request. Nothing is attached or connected here; a refused db is never
    /// looked at as a path or an address. A Firebird server's database is admitted with the
    /// client's user and password, which that server checks.
    Decision admit(const std::string& db, const std::string& user,
                   const std::string& password) const;

    /// Decides a request of the client at address without waiting for a password check: done
    /// is called once, on this thread when nothing needs a check (an unknown db, a server
    /// target, a remembered login), else on a check's thread once it ran, or at once when the
    /// checks' queue has no room (refusedBusy, the reason logged). abandoned, when set, tells
    /// that nobody waits for the decision any more: a check not begun is then not made.
    void admit(const std::string& db, const std::string& user, const std::string& password,
               const std::string& address, std::function<bool()> abandoned,
               std::function<void(Decision)> done) const;

    /// The slow password checks made so far (the look-ups the cache did not answer).
    std::size_t verifications() const;

private:
    Decision fileDecision(const std::string& path, const std::string& user,
                          const std::string& password) const;

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vek::server
