#include "server/SqlHandler.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/SessionPool.h"
#include "server/SqlStatement.h"

namespace vek::server {

namespace {

WebAnswer answer(FirebirdSession& session, const FormFields& fields, PacketEncoding encoding)
{
    std::optional<DataPacket> packet = runStatement(session, fields.value("q"));
    if (!packet)
        return {200, {}, "text/plain"};
    std::string body = writePacket(*packet, encoding);
    packet.reset();
    if (fields.value("z") == "true")
        body = deflateZlib(body);
    return {200, std::move(body), "application/octet-stream"};
}

} // namespace

WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding, SessionPool& pool)
{
    try {
        SessionPool::Lease lease =
            pool.acquire(fields.value("db"), fields.value("u"), fields.value("p"));
        WebAnswer result = answer(lease.session(), fields, encoding);
        lease.keep();
        return result;
    } catch (const Exception& failure) {
        return {200, errorPage(failure.what()), "text/html; charset=windows-1252"};
    }
}

WebAnswer answerSql(const FormFields& fields, PacketEncoding encoding)
{
    try {
        FirebirdSession session(fields.value("db"), fields.value("u"), fields.value("p"));
        return answer(session, fields, encoding);
    } catch (const Exception& failure) {
        return {200, errorPage(failure.what()), "text/html; charset=windows-1252"};
    }
}

} // namespace vek::server
