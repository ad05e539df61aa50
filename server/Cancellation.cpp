/*
 * Carries a stop request from one thread to the work of another, with one mutex over the flag, the
 * reason and the current canceller.
 */
#include "server/Cancellation.h"

namespace vek::server {

std::string durationText(std::chrono::milliseconds duration)
{
    // 60000 ms gives "60 s", while 1500 ms stays "1500 ms".
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

std::string Cancellation::clientLeft()
{
    return "the client closed the connection";
}

std::string Cancellation::timeRanOut(std::chrono::milliseconds limit)
{
    return "the statement ran longer than the limit of " + durationText(limit);
}

std::string Cancellation::serverStops()
{
    return "the server stops";
}

void Cancellation::cancel(const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_reason = reason;
    // Called under the lock: a Running that ends meanwhile waits for it.
    if (m_canceller)
        m_canceller();
}

bool Cancellation::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

std::string Cancellation::reason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}

std::string Cancellation::message() const
{
    // Takes no lock itself, because reason() does.
    return "The statement was cancelled because " + reason();
}

Cancellation::Running::Running(Cancellation& owner, std::function<void()> canceller)
    : m_owner(owner)
{
    // Test and store share one lock, so a cancel cannot slip between them unnoticed. There is one
    // slot: a second Running would replace the first's canceller.
    std::lock_guard lock(m_owner.m_mutex);
    if (m_owner.m_cancelled)
        canceller();
    else
        m_owner.m_canceller = std::move(canceller);
}

Cancellation::Running::~Running()
{
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_canceller = nullptr;
}

} // namespace vek::server
