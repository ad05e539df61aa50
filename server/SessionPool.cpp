#include "server/SessionPool.h"

#include "platform/core/firebird/TIBTransaction.h"
#include "server/FirebirdSession.h"

#include <algorithm>

namespace vek::server {

SessionPool::Lease::Lease(SessionPool& pool, std::tuple<std::string, std::string, std::string> key,
                          std::unique_ptr<FirebirdSession> session)
    : m_pool(&pool), m_key(std::move(key)), m_session(std::move(session))
{}

SessionPool::Lease::~Lease()
{
    // A session whose request failed may hold a broken attachment: it is detached.
    if (m_session && m_keep && !m_session->transaction().inTransaction())
        m_pool->giveBack(std::move(m_key), std::move(m_session));
}

SessionPool::SessionPool(std::chrono::seconds idleLimit, std::size_t sessionsPerKey,
                         std::size_t sessionsInAll)
    : m_idleLimit(idleLimit), m_sessionsPerKey(sessionsPerKey), m_sessionsInAll(sessionsInAll)
{}

SessionPool::~SessionPool() = default;

SessionPool::Lease SessionPool::acquire(const std::string& database, const std::string& user,
                                        const std::string& password)
{
    auto key = std::make_tuple(database, user, password);
    std::vector<std::unique_ptr<FirebirdSession>> expired;
    std::unique_ptr<FirebirdSession> found;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (now - it->since > m_idleLimit) {
                expired.push_back(std::move(it->session));
                it = m_idle.erase(it);
            } else if (!found && it->key == key) {
                found = std::move(it->session);
                it = m_idle.erase(it);
            } else {
                ++it;
            }
        }
    }
    expired.clear(); // detached outside the lock
    if (!found)
        found = std::make_unique<FirebirdSession>(database, user, password);
    return Lease(*this, std::move(key), std::move(found));
}

std::size_t SessionPool::idleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_idle.size();
}

void SessionPool::clear()
{
    std::vector<Idle> gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_idle);
    }
}

void SessionPool::giveBack(std::tuple<std::string, std::string, std::string> key,
                           std::unique_ptr<FirebirdSession> session)
{
    std::vector<std::unique_ptr<FirebirdSession>> surplus;
    {
        std::lock_guard lock(m_mutex);
        const auto same = static_cast<std::size_t>(std::count_if(
            m_idle.begin(), m_idle.end(), [&](const Idle& idle) { return idle.key == key; }));
        if (same >= m_sessionsPerKey) {
            surplus.push_back(std::move(session));
        } else {
            m_idle.push_back(
                {std::move(key), std::move(session), std::chrono::steady_clock::now()});
            // The oldest go first; they are detached outside the lock.
            while (m_idle.size() > m_sessionsInAll) {
                surplus.push_back(std::move(m_idle.front().session));
                m_idle.erase(m_idle.begin());
            }
        }
    }
}

} // namespace vek::server
