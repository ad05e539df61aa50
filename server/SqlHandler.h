#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/WebRouter.h"

#include <cstddef>
#include <string>

namespace vek::server {

class Cancellation;
class SessionPool;

/// What one statement request may take.
struct SqlLimits
{
    /// The most bytes of an answer (0 for no limit), each checked as it grows: the rows as they
    /// are fetched (their places, values and text), the packet written of them, and its
    /// compressed body.
    std::size_t answerBytes = std::size_t{256} << 20;
};

/// The message of a request cancelled for reason (a phrase such as "the client closed the
/// connection"): "The statement was cancelled because the client closed the connection".
std::string cancelledMessage(const std::string& reason);

/// Answers a statement request (fields z, db, u, p, q): runs q as u with p on db, on an
/// attachment of pool kept for these credentials or a new one, as runStatement runs it (a
/// select that only reads in the attachment's kept read-only transaction, anything else in a
/// transaction of its own that it commits). A select answers its rows as a data packet in encoding
/// (no rows give a packet without rows), zlib-compressed when z is "true"; any other statement an
/// empty body. A failure (the attachment, the statement, the commit) answers the error page with
/// the failure's message, with status 200 as the client expects; an answer past limits.answerBytes
/// the page "The answer is larger than the limit of N MB allows", before it takes that memory,
/// keeping nothing of it.
///
/// While the statement is prepared, run, fetched and committed, cancellation's cancel() (from
/// any thread) stops it through the client library; the request then answers the error page
/// with cancelledMessage of its reason. A request cancelled before it attaches attaches
/// nothing. The attachment goes back to pool only after a request that ended well and was not
/// cancelled: a cancel that came as its statement ended could still stop the next one there.
/// The cancel is repeated every 20 ms until the statement's steps end, since the engine drops
/// one that comes between two of them.
/// std::bad_alloc is not answered: it reaches the caller once the attachment is let go and
/// the answer's memory freed.
WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding, SessionPool& pool,
                    Cancellation& cancellation, const SqlLimits& limits);

} // namespace vek::server
