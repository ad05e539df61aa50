/*
 * Lends attached sessions to requests and takes them back afterwards. acquire() moves a matching
 * session out of m_idle, or attaches a new one, and wraps it in a Lease, whose destructor may
 * return it through giveBack(). A session therefore belongs either to the list or to whoever took
 * it out, and is worked on without the mutex. Whenever the mutex is free, m_idle is ordered oldest
 * first, which giveBack() relies on. Sessions to be dropped are moved to locals that outlive the
 * lock, so that detaching holds up no other request.
 */
#include "server/SessionPool.h"

#include "platform/core/firebird/TIBTransaction.h"
#include "server/FirebirdSession.h"

#include <algorithm>

namespace vek::server {

// The lease keeps a plain pointer to the pool, so the pool must outlive it.
SessionPool::Lease::Lease(SessionPool& pool, Key key, std::unique_ptr<FirebirdSession> session)
    : m_pool(&pool), m_key(std::move(key)), m_session(std::move(session))
{}

// A lease that was moved from holds no session and returns nothing. Even after keep(), a session
// whose write transaction is still open is not returned.
SessionPool::Lease::~Lease()
{
    // A session whose request failed may hold a broken attachment: it is detached.
    if (m_session && m_keep && !m_session->writeTransaction().inTransaction())
        m_pool->giveBack(std::move(m_key), std::move(m_session));
}

SessionPool::SessionPool(std::chrono::seconds idleLimit, std::size_t sessionsPerKey,
                         std::size_t sessionsInAll, FirebirdSession::Settings sessions)
    : m_idleLimit(idleLimit), m_sessionsPerKey(sessionsPerKey), m_sessionsInAll(sessionsInAll),
      m_sessions(sessions)
{
    m_reaper = std::thread([this] {
        // Half the age bound, held between 10 ms and 1 s: a readAge of 10 s gives 5 s, cut to 1 s.
        const auto interval = std::clamp<std::chrono::milliseconds>(
            m_sessions.readAge / 2, std::chrono::milliseconds(10), std::chrono::seconds(1));
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, interval, [this] { return m_ending; })) {
            // endOldReads() locks m_mutex itself, so holding it here would deadlock.
            lock.unlock();
            endOldReads();
            lock.lock();
        }
    });
}

SessionPool::~SessionPool()
{
    {
        // Set under the mutex, so that the reaper cannot miss it between testing m_ending and
        // starting to wait.
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_reaper.join();
}

template <typename Test, typename End> void SessionPool::refreshIdle(Test test, End end)
{
    // Sessions in here are invisible to acquire(), which may attach a new one meanwhile. Those not
    // put back are detached as this goes, after the lock below is released.
    std::vector<Idle> taken;
    std::uint64_t clears = 0;
    {
        std::lock_guard lock(m_mutex);
        clears = m_clears;
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (test(*it->session)) {
                taken.push_back(std::move(*it));
                it = m_idle.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (taken.empty())
        return;
    for (Idle& idle : taken)
        end(*idle.session);
    std::lock_guard lock(m_mutex);
    // Sessions of a server started anew since (clear) are let go.
    if (clears != m_clears)
        return;
    for (Idle& idle : taken) {
        if (m_idle.size() < m_sessionsInAll)
            m_idle.push_back(std::move(idle));
    }
    // Those put back landed behind younger ones: waiting times 1, 5 with 1 refreshed become 5, 1,
    // and giveBack() would then drop the wrong one from the front.
    std::sort(m_idle.begin(), m_idle.end(),
              [](const Idle& a, const Idle& b) { return a.since < b.since; });
}

void SessionPool::endOldReads()
{
    const auto now = std::chrono::steady_clock::now();
    refreshIdle(
        [&](FirebirdSession& session) {
            // A default time point is passed over; measured as an age it could look long past the
            // bound.
            return session.readBegun() != std::chrono::steady_clock::time_point{} &&
                   now - session.readBegun() >= m_sessions.readAge;
        },
        [](FirebirdSession& session) {
            session.forgetStatements();
            session.endReadTransaction();
        });
}

SessionPool::Lease SessionPool::acquire(const std::string& database, const std::string& user,
                                        const std::string& password)
{
    Key key{database, user, m_hash.of(user, password)};
    std::vector<std::unique_ptr<FirebirdSession>> expired;
    std::unique_ptr<FirebirdSession> found;
    {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            // Tested before the key, so an expired session is not lent even when it matches.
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
        found = std::make_unique<FirebirdSession>(database, user, password, m_sessions);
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
        // Tells a refreshIdle() now working outside the lock to drop the sessions it took out.
        ++m_clears;
        gone.swap(m_idle);
    }
}

void SessionPool::releaseIdle()
{
    refreshIdle([](FirebirdSession&) { return true; },
                [](FirebirdSession& session) {
                    session.forgetStatements();
                    session.endReadTransaction();
                });
}

std::vector<SessionPool::Key> SessionPool::idleKeys() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Key> keys;
    for (const Idle& idle : m_idle)
        keys.push_back(idle.key);
    return keys;
}

void SessionPool::giveBack(Key key, std::unique_ptr<FirebirdSession> session)
{
    std::vector<std::unique_ptr<FirebirdSession>> surplus;
    {
        std::lock_guard lock(m_mutex);
        const auto same = static_cast<std::size_t>(std::count_if(
            m_idle.begin(), m_idle.end(), [&](const Idle& idle) { return idle.key == key; }));
        // At the limit the returning session itself goes: with 8 of its key waiting, the ninth is
        // detached.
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
