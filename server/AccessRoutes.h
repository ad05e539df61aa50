#pragma once

#include "platform/core/dataset/packet/DataPacket.h"
#include "server/Access.h"
#include "server/WebRouter.h"

#include <string>

namespace vek::server {

class Cancellation;
class SessionPool;
struct SqlLimits;

/// A login request, read once from its form (fields db, u, p): the configured database's name
/// as the client gives it, the user and the password.
struct LoginRequest
{
    std::string database;
    std::string user;
    std::string password;

    static LoginRequest read(const FormFields& fields);
};

/// A statement request (fields db, u, p, q, z): the login's fields, the statement, and whether
/// the answer is compressed (z is "true").
struct SqlRequest : LoginRequest
{
    std::string statement;
    bool compressed = false;

    static SqlRequest read(const FormFields& fields);
};

/// The login route, for a request that access decided: "true" when it admitted the request
/// and its database then attaches with those credentials, else "false".
WebAnswer answerAdmittedLogin(const Access::Decision& decision);

/// The statement route, for a request that access decided: a refused request answers the
/// error page (status 200, as any failure) with nothing attached or connected; an admitted
/// one runs as answerSql does (cancelled through cancellation, within limits), on the
/// database's configured target.
WebAnswer answerAdmittedSql(const SqlRequest& request, const Access::Decision& decision,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits);

/// The admission of the login and statement routes: access decides each request by its
/// database, user and password and its client's address, without blocking a worker; a
/// refused request's answer is refusal's of the decision's text, an admitted one passes the
/// decision.
std::function<void(const LoginRequest&, const std::string& address, std::function<bool()> abandoned,
                   std::function<void(Admission)> done)>
admissionOf(const Access& access, std::function<WebAnswer(const std::string&)> refusal);

/// Adds the web protocol's routes to router: login and sql, each decided by access before it
/// takes a worker (a password check waits on threads of its own, so that the requests of
/// remembered logins never wait behind it); sql runs on sessions within limits and answers
/// in encoding. The log shows the fields db, u and z, never the password or the statement.
void addProtocolRoutes(WebRouter& router, const Access& access, PacketEncoding encoding,
                       SessionPool& sessions, const SqlLimits& limits);

} // namespace vek::server
