#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/ServerOptions.h"
#include "server/WebRouter.h"

#include <cstddef>
#include <string>

namespace vek::server {

class Cancellation;
class SessionPool;

/// A statement to run: what the server attaches to (a configured target, never the client's
/// own text), as whom, the statement, and whether its answer is compressed.
struct SqlRun
{
    std::string target;
    std::string user;
    std::string password;
    std::string statement;
    bool compressed = false;
};

/// Answers a statement request: runs run.statement as run.user with run.password on
/// run.target, on an attachment of pool kept for these credentials or a new one, as
/// runStatement runs it (a select that only reads in the attachment's kept read-only
/// transaction, anything else in a transaction of its own that it commits). A select answers
/// its rows as a data packet in encoding (no rows give a packet without rows), zlib-compressed
/// when run.compressed; any other statement an empty body. A failure (the attachment, the
/// statement, the commit) answers the error page with the failure's message, with status 200
/// as the client expects; an answer past limits.answerBytes the page "The answer is larger
/// than the limit of N MB allows", before it takes that memory, keeping nothing of it.
///
/// While the statement is prepared, run, fetched and committed, cancellation's cancel() (from
/// any thread) stops it through the client library; the request then answers the error page
/// with cancellation's message. A request cancelled before it attaches attaches
/// nothing. The attachment goes back to pool only after a request that ended well and was not
/// cancelled: a cancel that came as its statement ended could still stop the next one there.
/// The cancel is repeated every 20 ms until the statement's steps end, since the engine drops
/// one that comes between two of them.
/// std::bad_alloc is not answered: it reaches the caller once the attachment is let go and
/// the answer's memory freed.
WebAnswer answerSql(const SqlRun& run, PacketEncoding encoding, SessionPool& pool,
                    Cancellation& cancellation, const SqlLimits& limits);

} // namespace vek::server
