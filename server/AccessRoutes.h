#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/Access.h"
#include "server/WebRouter.h"

namespace vek::server {

class Cancellation;
class SessionPool;
struct SqlLimits;

/// The login route (fields db, u, p): "true" when access admits the request and its database
/// then attaches with those credentials, else "false".
WebAnswer answerAdmittedLogin(const FormFields& fields, const Access& access);
/// The same for a request that access decided already.
WebAnswer answerAdmittedLogin(const FormFields& fields, const Access::Decision& decision);

/// The statement route (fields z, db, u, p, q): a refused request answers the error page
/// (status 200, as any failure) with nothing attached or connected; an admitted one runs as
/// answerSql does (cancelled through cancellation, within limits), on the database's
/// configured target instead of the field db.
WebAnswer answerAdmittedSql(const FormFields& fields, const Access& access,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits);
/// The same for a request that access decided already.
WebAnswer answerAdmittedSql(const FormFields& fields, const Access::Decision& decision,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits);

/// The admission of the login and statement routes: access decides each request by its
/// fields db, u and p and its client's address, without blocking a worker; a refused
/// request's answer is refusal's of the decision's text, an admitted one passes the decision.
WebRouter::Admit admissionOf(const Access& access,
                             std::function<WebAnswer(const std::string&)> refusal);

} // namespace vek::server
