#include "server/SqlHandler.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "server/Cancellation.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/MemoryRelease.h"
#include "server/SessionPool.h"
#include "server/SqlStatement.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace vek::server {

namespace {

// Cancels the operation of a session's attachment again and again, from the first cancel until
// it goes: the engine drops a cancel that comes while none of its calls runs (between the
// prepare and the execute, say), and the statement would then run on for ever. Its end waits
// for its thread, so that nothing cancels the session after it.
class RepeatedCancel
{
public:
    explicit RepeatedCancel(FirebirdSession& session) : m_session(session) {}
    ~RepeatedCancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    RepeatedCancel(const RepeatedCancel&) = delete;
    RepeatedCancel& operator=(const RepeatedCancel&) = delete;

    /// Starts the cancels; later calls do nothing.
    void start()
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        try {
            m_thread = std::thread([this] { repeat(); });
        } catch (const std::system_error&) {
            // No thread to be had: one cancel, which stops at least what runs now.
            m_session.cancelOperation();
        }
    }

private:
    void repeat()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            m_session.cancelOperation();
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
        }
    }

    FirebirdSession& m_session;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_stop = false;
    std::thread m_thread;
};

WebAnswer answerOf(std::optional<DataPacket> packet, bool compressed, PacketEncoding encoding,
                   std::size_t limit)
{
    if (!packet)
        return {200, {}, "text/plain"};
    std::string body = writePacket(*packet, encoding, limit);
    // Rows held in many small pieces: about 64 bytes a value.
    const std::size_t held =
        std::max(body.size(), packet->rows.size() * (packet->fields.size() + 1) * 64);
    packet.reset();
    giveFreedMemoryBackAfter(held);
    if (compressed) {
        body = deflateZlib(body);
        if (limit > 0 && body.size() > limit)
            throw EAnswerTooLarge(limit);
    }
    return {200, std::move(body), "application/octet-stream"};
}

} // namespace

WebAnswer answerSql(const SqlRun& run, PacketEncoding encoding, SessionPool& pool,
                    Cancellation& cancellation, const SqlLimits& limits)
{
    // A request cancelled while it waited for a worker is not begun.
    if (cancellation.cancelled())
        return errorPageAnswer(cancellation.message());
    try {
        SessionPool::Lease lease = pool.acquire(run.target, run.user, run.password);
        // Cancelled while it attached: nothing is run, and the new attachment is let go.
        if (cancellation.cancelled())
            return errorPageAnswer(cancellation.message());
        std::optional<DataPacket> packet;
        {
            RepeatedCancel cancels(lease.session());
            const Cancellation::Running running(cancellation, [&cancels] { cancels.start(); });
            packet = runStatement(lease.session(), run.statement, limits.answerBytes, &cancellation,
                                  [&pool] { pool.releaseIdle(); });
        }
        // A statement that ended as the cancel came answers what it did. Its attachment is not
        // kept: a cancel sent to a server may reach it after the statement ended, and would
        // stop the next statement there.
        const bool cancelled = cancellation.cancelled();
        WebAnswer answer =
            answerOf(std::move(packet), run.compressed, encoding, limits.answerBytes);
        if (!cancelled)
            lease.keep();
        return answer;
    } catch (const EAnswerTooLarge& failure) {
        // What grew past the limit is gone by now: its memory goes back to the system.
        giveFreedMemoryBack();
        return errorPageAnswer(cancellation.cancelled() ? cancellation.message() : failure.what());
    } catch (const Exception& failure) {
        // The attachment is gone by now, and with it what the statement held.
        if (cancellation.cancelled()) {
            giveFreedMemoryBack();
            return errorPageAnswer(cancellation.message());
        }
        return errorPageAnswer(failure.what());
    } catch (const std::bad_alloc&) {
        giveFreedMemoryBack();
        throw;
    }
}

} // namespace vek::server
