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

#include <new>
#include <optional>

namespace vek::server {

namespace {

// An answer that held this much memory gives it back to the system when it goes.
constexpr std::size_t kLargeAnswer = std::size_t{16} << 20;

WebAnswer failurePage(const std::string& message)
{
    return {200, errorPage(message), "text/html; charset=windows-1252"};
}

WebAnswer answerOf(std::optional<DataPacket> packet, const FormFields& fields,
                   PacketEncoding encoding, std::size_t limit)
{
    if (!packet)
        return {200, {}, "text/plain"};
    std::string body = writePacket(*packet, encoding, limit);
    const bool large = body.size() >= kLargeAnswer ||
                       packet->rows.size() * (packet->fields.size() + 1) >= kLargeAnswer / 64;
    packet.reset();
    if (large)
        giveFreedMemoryBack();
    if (fields.value("z") == "true") {
        body = deflateZlib(body);
        if (limit > 0 && body.size() > limit)
            throw EDatabaseError(answerLimitText(limit));
    }
    return {200, std::move(body), "application/octet-stream"};
}

} // namespace

std::string cancelledMessage(const std::string& reason)
{
    return "The statement was cancelled because " + reason;
}

WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding, SessionPool& pool,
                    Cancellation& cancellation, const SqlLimits& limits)
{
    // A request cancelled while it waited for a worker is not begun.
    if (cancellation.cancelled())
        return failurePage(cancelledMessage(cancellation.reason()));
    try {
        SessionPool::Lease lease =
            pool.acquire(fields.value("db"), fields.value("u"), fields.value("p"));
        std::optional<DataPacket> packet;
        {
            FirebirdSession& session = lease.session();
            const Cancellation::Running running(cancellation,
                                                [&session] { session.cancelOperation(); });
            packet = runStatement(session, fields.value("q"), limits.answerBytes, &cancellation);
        }
        // A statement that ended as the cancel came answers what it did; its attachment may
        // hold the cancel still, so it is not kept.
        const bool cancelled = cancellation.cancelled();
        WebAnswer answer = answerOf(std::move(packet), fields, encoding, limits.answerBytes);
        if (!cancelled)
            lease.keep();
        return answer;
    } catch (const Exception& failure) {
        // The attachment is gone by now, and with it what the statement held.
        if (cancellation.cancelled()) {
            giveFreedMemoryBack();
            return failurePage(cancelledMessage(cancellation.reason()));
        }
        if (limits.answerBytes > 0 && failure.what() == answerLimitText(limits.answerBytes))
            giveFreedMemoryBack();
        return failurePage(failure.what());
    } catch (const std::bad_alloc&) {
        giveFreedMemoryBack();
        throw;
    }
}

} // namespace vek::server
