#pragma once

#include "server/CredentialHash.h"
#include "server/FirebirdSession.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vek::server {

/// Attachments kept between requests, so that a statement does not pay for a new attachment
/// each time. A session is handed out only to a request with exactly the database, user and
/// password it was attached with, and is kept only after a request that ended well; one left
/// unused for longer than the idle limit is detached, and so is the oldest when more than
/// sessionsInAll wait. The password is kept as the access layer keeps it, as a keyed hash
/// (CredentialHash, a random key of the pool), never in the clear. A thread of the pool ends
/// the read transactions of the waiting sessions once past their age bound, so that no idle
/// session holds a table against a change by another program (or old row versions against
/// the garbage collection) for longer than that. Thread-safe.
class SessionPool
{
public:
    /// What a kept session is found by: the database, the user and the keyed hash of the user
    /// and the password.
    struct Key
    {
        std::string database;
        std::string user;
        CredentialHash::Value credentials{};
        bool operator==(const Key&) const = default;
    };

    /// A session on loan; it goes back to the pool only when keep() was called.
    class Lease
    {
    public:
        Lease(SessionPool& pool, Key key, std::unique_ptr<FirebirdSession> session);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        FirebirdSession& session() { return *m_session; }
        /// The request ended well: the session may serve another one.
        void keep() { m_keep = true; }

    private:
        SessionPool* m_pool;
        Key m_key;
        std::unique_ptr<FirebirdSession> m_session;
        bool m_keep = false;
    };

    /// How long a session waits to be used again before it is detached.
    static constexpr std::chrono::seconds kIdleLimit{60};

    explicit SessionPool(std::chrono::seconds idleLimit = kIdleLimit,
                         std::size_t sessionsPerKey = 8, std::size_t sessionsInAll = 64,
                         FirebirdSession::Settings sessions = {});
    ~SessionPool();
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    /// A kept session of these credentials, or a new attachment (EIBError when refused).
    Lease acquire(const std::string& database, const std::string& user,
                  const std::string& password);

    /// Sessions waiting to be used again.
    std::size_t idleCount() const;

    /// Detaches every session waiting to be used again (their server was started anew, say).
    void clear();

    /// Lets go of the prepared statements and ends the read transactions of every session
    /// waiting to be used again: before a statement that changes the database's metadata,
    /// which the engine refuses (or waits for) while a prepared statement or a transaction of
    /// another attachment uses the table.
    void releaseIdle();

    /// The keys of the sessions waiting to be used again.
    std::vector<Key> idleKeys() const;

private:
    struct Idle
    {
        Key key;
        std::unique_ptr<FirebirdSession> session;
        std::chrono::steady_clock::time_point since;
    };
    void giveBack(Key key, std::unique_ptr<FirebirdSession> session);
    /// Takes out the waiting sessions that pass test, runs end on each outside the lock and
    /// puts them back as they were.
    template <typename Test, typename End> void refreshIdle(Test test, End end);
    void endOldReads();

    mutable std::mutex m_mutex;
    std::vector<Idle> m_idle;
    std::chrono::seconds m_idleLimit;
    std::size_t m_sessionsPerKey;
    std::size_t m_sessionsInAll;
    FirebirdSession::Settings m_sessions;
    CredentialHash m_hash;
    std::condition_variable m_wake;
    bool m_ending = false;
    std::uint64_t m_clears = 0; // clear() calls so far
    std::thread m_reaper;       // last: it uses the rest
};

} // namespace vek::server
