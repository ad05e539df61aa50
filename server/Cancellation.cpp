/*
 * Carries a stop from one thread to work that another runs: cancel() and Running meet under one
 * mutex, so whichever comes second calls the canceller.
 */
#include "server/Cancellation.h"

namespace vek::server {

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

Cancellation::Running::Running(Cancellation& owner, std::function<void()> canceller)
    : m_owner(owner)
{
    std::lock_guard lock(m_owner.m_mutex);
    // Cancelled before the work was registered: the canceller runs here with the lock held, so it
    // must not call back into this object.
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
