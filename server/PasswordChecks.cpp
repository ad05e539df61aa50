#include "server/PasswordChecks.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace vek::server {
namespace {

using Clock = std::chrono::steady_clock;

// A waiting check looks this often whether its client is still there.
constexpr std::chrono::milliseconds kLookAgain{100};
// Wrong passwords of an address or user name are forgotten this long after the last one, once
// there are more of them than the settings remember.
constexpr std::chrono::minutes kForgetAfter{15};

/// The wrong passwords in a row of one address or user name.
struct Record
{
    unsigned wrong = 0;
    Clock::time_point last;
};

} // namespace

struct PasswordChecks::State
{
    explicit State(Settings settings) : settings(settings) {}

    Settings settings;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::list<Check> queue;
    /// Checks refused for their address's or user name's share of the queue, answered once
    /// the delay of that address and user name has passed.
    struct Held
    {
        Check check;
        std::string reason;
        Clock::time_point earliest; ///< the first delay after it came, at least
    };
    std::list<Held> held;
    std::map<std::string, Record> addresses;
    std::map<std::string, Record> users;
    std::set<std::string> runningAddresses;
    std::set<std::string> runningUsers;
    std::size_t made = 0;
    std::vector<std::thread> threads;

    Clock::duration delayAfter(unsigned wrong) const
    {
        if (wrong == 0)
            return Clock::duration::zero();
        Clock::duration delay = settings.firstDelay;
        for (unsigned i = 1; i < wrong && delay < settings.longestDelay; ++i)
            delay *= 2;
        return std::min<Clock::duration>(delay, settings.longestDelay);
    }

    Clock::time_point readyAt(const std::map<std::string, Record>& records,
                              const std::string& key) const
    {
        const auto where = records.find(key);
        if (where == records.end() || where->second.wrong == 0)
            return Clock::time_point::min();
        return where->second.last + delayAfter(where->second.wrong);
    }

    Clock::time_point readyAt(const Check& check) const
    {
        return std::max(readyAt(addresses, check.address), readyAt(users, check.user));
    }

    std::size_t waitingFor(const std::string Check::*key, const std::string& value) const
    {
        return static_cast<std::size_t>(std::count_if(
            queue.begin(), queue.end(), [&](const Check& check) { return check.*key == value; }));
    }

    /// Keeps records within the settings' count: the long forgotten go first, then the
    /// longest unheard of.
    void prune(std::map<std::string, Record>& records, Clock::time_point now) const
    {
        if (records.size() <= settings.remembered)
            return;
        std::erase_if(records,
                      [now](const auto& entry) { return now - entry.second.last > kForgetAfter; });
        while (records.size() > settings.remembered) {
            records.erase(std::min_element(records.begin(), records.end(),
                                           [](const auto& left, const auto& right) {
                                               return left.second.last < right.second.last;
                                           }));
        }
    }

    void record(std::map<std::string, Record>& records, const std::string& key, bool right,
                Clock::time_point now)
    {
        if (right) {
            records.erase(key);
            return;
        }
        Record& entry = records[key];
        ++entry.wrong;
        entry.last = now;
        prune(records, now);
    }

    void serve()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            const Clock::time_point now = Clock::now();
            std::vector<Check> left;
            for (auto check = queue.begin(); check != queue.end();) {
                if (check->abandoned && check->abandoned()) {
                    left.push_back(std::move(*check));
                    check = queue.erase(check);
                } else {
                    ++check;
                }
            }
            std::vector<Held> due;
            Clock::time_point wake = now + kLookAgain;
            for (auto entry = held.begin(); entry != held.end();) {
                const Clock::time_point until = std::max(readyAt(entry->check), entry->earliest);
                if (until <= now || (entry->check.abandoned && entry->check.abandoned())) {
                    due.push_back(std::move(*entry));
                    entry = held.erase(entry);
                } else {
                    wake = std::min(wake, until);
                    ++entry;
                }
            }
            if (!left.empty() || !due.empty()) {
                lock.unlock();
                for (Check& check : left)
                    check.done(Outcome::Refused, "the client left");
                for (Held& entry : due)
                    entry.check.done(Outcome::Refused, entry.reason);
                lock.lock();
                continue;
            }
            // The first in the queue whose address and user name may be checked now.
            auto next = queue.end();
            for (auto check = queue.begin(); check != queue.end(); ++check) {
                if (runningAddresses.count(check->address) || runningUsers.count(check->user))
                    continue;
                const Clock::time_point ready = readyAt(*check);
                if (ready <= now) {
                    next = check;
                    break;
                }
                wake = std::min(wake, ready);
            }
            if (next == queue.end()) {
                changed.wait_until(lock, wake);
                continue;
            }
            Check check = std::move(*next);
            queue.erase(next);
            runningAddresses.insert(check.address);
            runningUsers.insert(check.user);
            ++made;
            lock.unlock();
            bool right = false;
            try {
                right = check.verify();
            } catch (...) {
                right = false;
            }
            lock.lock();
            const Clock::time_point checked = Clock::now();
            record(addresses, check.address, right, checked);
            record(users, check.user, right, checked);
            runningAddresses.erase(check.address);
            runningUsers.erase(check.user);
            changed.notify_all();
            lock.unlock();
            check.done(right ? Outcome::Right : Outcome::Wrong, {});
            lock.lock();
        }
    }
};

PasswordChecks::PasswordChecks(Settings settings) : m_state(std::make_unique<State>(settings))
{}

PasswordChecks::~PasswordChecks()
{
    std::list<Check> left;
    std::list<State::Held> held;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        left.swap(m_state->queue);
        held.swap(m_state->held);
    }
    m_state->changed.notify_all();
    for (std::thread& thread : m_state->threads)
        thread.join();
    for (Check& check : left)
        check.done(Outcome::Refused, "the server stops");
    for (State::Held& entry : held)
        entry.check.done(Outcome::Refused, entry.reason);
}

void PasswordChecks::submit(Check check)
{
    std::string refusal;
    {
        std::lock_guard lock(m_state->mutex);
        const Settings& settings = m_state->settings;
        std::string share;
        if (m_state->waitingFor(&Check::address, check.address) >= settings.queuedPerKey)
            share = std::to_string(settings.queuedPerKey) +
                    " password checks from that address are waiting";
        else if (m_state->waitingFor(&Check::user, check.user) >= settings.queuedPerKey)
            share = std::to_string(settings.queuedPerKey) +
                    " password checks of that user name are waiting";
        if (m_state->stopping)
            refusal = "the server stops";
        else if (!share.empty() && m_state->held.size() >= settings.held)
            refusal = share;
        else if (!share.empty())
            // Past its share, a login is refused unchecked, but only once the delay of its
            // address and user name has passed: a flood from one address waits for its
            // answers instead of sending the next at once.
            m_state->held.push_back(
                {std::move(check), std::move(share), Clock::now() + settings.firstDelay});
        else if (m_state->queue.size() >= settings.queued)
            refusal = std::to_string(m_state->queue.size()) + " password checks are waiting";
        else
            m_state->queue.push_back(std::move(check));
        // The threads start with the first check, not with the object: the web server makes
        // its access rules before it may start threads (it forks the files' server after).
        if (refusal.empty() && m_state->threads.empty()) {
            for (unsigned i = 0; i < std::max(1u, settings.threads); ++i)
                m_state->threads.emplace_back([state = m_state.get()] { state->serve(); });
        }
    }
    if (!refusal.empty()) {
        check.done(Outcome::Refused, refusal);
        return;
    }
    m_state->changed.notify_all();
}

void PasswordChecks::rightElsewhere(const std::string& address, const std::string& user)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->addresses.empty() && m_state->users.empty())
            return;
        m_state->addresses.erase(address);
        m_state->users.erase(user);
    }
    m_state->changed.notify_all();
}

std::size_t PasswordChecks::made() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->made;
}

std::size_t PasswordChecks::waiting() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->queue.size();
}

} // namespace vek::server
