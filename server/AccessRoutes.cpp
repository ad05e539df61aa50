#include "server/AccessRoutes.h"

#include "platform/core/base/Exception.h"
#include "server/Access.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/SqlHandler.h"

namespace vek::server {

WebAnswer answerAdmittedLogin(const FormFields& fields, const Access& access)
{
    return answerAdmittedLogin(
        fields, access.admit(fields.value("db"), fields.value("u"), fields.value("p")));
}

WebAnswer answerAdmittedLogin(const FormFields& /*fields*/, const Access::Decision& decision)
{
    if (!decision.target)
        return {200, "false"};
    try {
        FirebirdSession session(*decision.target, decision.user, decision.password);
        return {200, "true"};
    } catch (const Exception&) {
        return {200, "false"};
    }
}

WebAnswer answerAdmittedSql(const FormFields& fields, const Access& access,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits)
{
    return answerAdmittedSql(fields,
                             access.admit(fields.value("db"), fields.value("u"), fields.value("p")),
                             encoding, sessions, cancellation, limits);
}

WebAnswer answerAdmittedSql(const FormFields& fields, const Access::Decision& decision,
                            PacketEncoding encoding, SessionPool& sessions,
                            Cancellation& cancellation, const SqlLimits& limits)
{
    if (!decision.target)
        return errorPageAnswer(decision.refusal);
    return answerSql(
        fields.with("db", *decision.target).with("u", decision.user).with("p", decision.password),
        encoding, sessions, cancellation, limits);
}

} // namespace vek::server

namespace vek::server {

WebRouter::Admit admissionOf(const Access& access,
                             std::function<WebAnswer(const std::string&)> refusal)
{
    return [&access, refusal = std::move(refusal)](
               const FormFields& fields, const std::string& address,
               std::function<bool()> abandoned, std::function<void(Admission)> done) {
        access.admit(fields.value("db"), fields.value("u"), fields.value("p"), address,
                     std::move(abandoned),
                     [refusal, done = std::move(done)](Access::Decision decision) {
                         if (!decision.target)
                             return done({refusal(decision.refusal), {}});
                         done({std::nullopt, std::move(decision)});
                     });
    };
}

} // namespace vek::server
