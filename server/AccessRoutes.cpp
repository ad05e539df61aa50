/*
 * Connects the login and sql routes of the web protocol to Access. A form is read into a request,
 * admissionOf has Access decide it, and a refusal becomes an answer on the spot while an admitted
 * decision travels on as a std::any. The route's handler casts it back and either tries to attach
 * or runs the statement with the decision's target and credentials.
 */
#include "server/AccessRoutes.h"

#include "platform/core/base/Exception.h"
#include "server/Access.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/SqlHandler.h"

namespace vek::server {

LoginRequest LoginRequest::read(const FormFields& fields)
{
    return {fields.value("db"), fields.value("u"), fields.value("p")};
}

SqlRequest SqlRequest::read(const FormFields& fields)
{
    SqlRequest request;
    // Assigns through the base part, so the three login fields are filled in one place for both
    // routes.
    static_cast<LoginRequest&>(request) = LoginRequest::read(fields);
    request.statement = fields.value("q");
    // The comparison is exact: "TRUE" or "1" leaves the answer uncompressed.
    request.compressed = fields.value("z") == "true";
    return request;
}

WebAnswer answerAdmittedLogin(const Access::Decision& decision)
{
    if (!decision.target)
        return {200, "false"};
    try {
        // Constructed just to see whether the database attaches with these credentials; the
        // session ends with this block.
        FirebirdSession session(*decision.target, decision.user, decision.password);
        return {200, "true"};
    } catch (const Exception&) {
        // The reason is dropped: a failed attach looks to the client like a refused login.
        return {200, "false"};
    }
}

WebAnswer answerAdmittedSql(const SqlRequest& request, const Access::Decision& decision,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits)
{
    // Has to come before the call below, which dereferences target.
    if (!decision.target)
        return errorPageAnswer(decision.refusal);
    // Takes user and password from the decision, not the request, because a file route may attach
    // under other ones.
    return answerSql(
        {*decision.target, decision.user, decision.password, request.statement, request.compressed},
        encoding, sessions, cancellation, limits);
}

std::function<void(const LoginRequest&, const std::string& address, std::function<bool()> abandoned,
                   std::function<void(Admission)> done)>
admissionOf(const Access& access, std::function<WebAnswer(const std::string&)> refusal)
{
    // access is held by reference and must outlive the routes. refusal is copied into each
    // callback, since this function serves many requests.
    return [&access, refusal = std::move(refusal)](
               const LoginRequest& request, const std::string& address,
               std::function<bool()> abandoned, std::function<void(Admission)> done) {
        access.admit(request.database, request.user, request.password, address,
                     std::move(abandoned),
                     [refusal, done = std::move(done)](Access::Decision decision) {
                         if (!decision.target)
                             return done({refusal(decision.refusal), {}});
                         done({std::nullopt, std::move(decision)});
                     });
    };
}

void addProtocolRoutes(WebRouter& router, const Access& access, PacketEncoding encoding,
                       SessionPool& sessions, const SqlLimits& limits)
{
    const auto loginRefused = [](const std::string&) { return WebAnswer{200, "false"}; };
    router.addRoute<LoginRequest>(
        "login", {&LoginRequest::read, admissionOf(access, loginRefused),
                  [](const LoginRequest&, const std::any& decision, Cancellation&) {
                      // The cast throws on any other type, so it relies on admissionOf having
                      // stored an Access::Decision.
                      return answerAdmittedLogin(std::any_cast<const Access::Decision&>(decision));
                  },
                  loginRefused});
    // SqlRequest derives from LoginRequest, so the same admission serves it. encoding and limits
    // are copied into the handler, while sessions is a reference and must outlive the router.
    router.addRoute<SqlRequest>(
        "sql", {&SqlRequest::read, admissionOf(access, &errorPageAnswer),
                [encoding, &sessions, limits](const SqlRequest& request, const std::any& decision,
                                              Cancellation& cancellation) {
                    return answerAdmittedSql(request,
                                             std::any_cast<const Access::Decision&>(decision),
                                             encoding, sessions, cancellation, limits);
                },
                &errorPageAnswer});
    // Neither the password nor the statement (which may carry secrets) is logged.
    router.setLoggedFields({"db", "u", "z"});
}

} // namespace vek::server
