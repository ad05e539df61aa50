#include "server/AccessRoutes.h"

#include "platform/core/base/Exception.h"
#include "server/Access.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/SqlHandler.h"

namespace vek::server {

WebAnswer answerAdmittedLogin(const FormFields& fields, const Access& access)
{
    const Access::Decision decision =
        access.admit(fields.value("db"), fields.value("u"), fields.value("p"));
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
    const Access::Decision decision =
        access.admit(fields.value("db"), fields.value("u"), fields.value("p"));
    if (!decision.target)
        return errorPageAnswer(decision.refusal);
    return answerSql(
        fields.with("db", *decision.target).with("u", decision.user).with("p", decision.password),
        encoding, sessions, cancellation, limits);
}

} // namespace vek::server
