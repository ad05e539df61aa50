#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/WebRouter.h"

namespace vek::server {

class Access;
class Cancellation;
class SessionPool;
struct SqlLimits;

/// The login route (fields db, u, p): "true" when access admits the request and its database
/// then attaches with those credentials, else "false".
WebAnswer answerAdmittedLogin(const FormFields& fields, const Access& access);

/// The statement route (fields z, db, u, p, q): a refused request answers the error page
/// (status 200, as any failure) with nothing attached or connected; an admitted one runs as
/// answerSql does (cancelled through cancellation, within limits), on the database's
/// configured target instead of the field db.
WebAnswer answerAdmittedSql(const FormFields& fields, const Access& access,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits);

} // namespace vek::server
