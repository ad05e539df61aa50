#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace vek::server {

class FirebirdSession;

/// Attachments kept between requests, so that a statement does not pay for a new attachment
/// each time. A session is handed out only to a request with exactly the database, user and
/// password it was attached with, and is kept only after a request that ended well; one left
/// unused for longer than the idle limit is detached, and so is the oldest when more than
/// sessionsInAll wait. Thread-safe.
class SessionPool
{
public:
    /// A session on loan; it goes back to the pool only when keep() was called.
    class Lease
    {
    public:
        Lease(SessionPool& pool, std::tuple<std::string, std::string, std::string> key,
              std::unique_ptr<FirebirdSession> session);
        ~Lease();
        Lease(Lease&&) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        FirebirdSession& session() { return *m_session; }
        /// The request ended well: the session may serve another one.
        void keep() { m_keep = true; }

    private:
        SessionPool* m_pool;
        std::tuple<std::string, std::string, std::string> m_key;
        std::unique_ptr<FirebirdSession> m_session;
        bool m_keep = false;
    };

    explicit SessionPool(std::chrono::seconds idleLimit = std::chrono::seconds(60),
                         std::size_t sessionsPerKey = 8, std::size_t sessionsInAll = 64);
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

private:
    struct Idle
    {
        std::tuple<std::string, std::string, std::string> key;
        std::unique_ptr<FirebirdSession> session;
        std::chrono::steady_clock::time_point since;
    };
    void giveBack(std::tuple<std::string, std::string, std::string> key,
                  std::unique_ptr<FirebirdSession> session);

    mutable std::mutex m_mutex;
    std::vector<Idle> m_idle;
    std::chrono::seconds m_idleLimit;
    std::size_t m_sessionsPerKey;
    std::size_t m_sessionsInAll;
};

} // namespace vek::server
