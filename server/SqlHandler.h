#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/WebRouter.h"

namespace vek::server {

/// Answers a statement request (fields z, db, u, p, q): attaches to db as u with p, runs q in
/// one transaction and commits it. A select answers its rows as a data packet in encoding
/// (no rows give a packet without rows), zlib-compressed when z is "true"; any other statement
/// an empty body. A failure (the attachment, the statement, the commit) answers the error page
/// with the failure's message, with status 200 as the client expects.
WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding);

class SessionPool;

/// The same, on an attachment of pool when one with these credentials is kept there; the
/// attachment goes back to the pool after a request that ended well.
WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding, SessionPool& pool);

} // namespace vek::server
