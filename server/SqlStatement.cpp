#include "server/SqlStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/Cancellation.h"
#include "server/FirebirdSession.h"

namespace vek::server {

std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql,
                                       std::size_t answerLimit, const Cancellation* cancellation)
{
    TIBDatabase& database = session.database();
    TIBTransaction& transaction = session.transaction();
    transaction.startTransaction();
    std::optional<DataPacket> packet;
    {
        // The text is the client's own: its colons are Firebird's, not parameters. Prepared
        // once, it runs as a cursor when it selects and is executed otherwise (an executed
        // procedure's output row is read by nobody).
        FirebirdStatement statement;
        statement.prepare(database, transaction, sql);
        if (statement.kind() == FirebirdStatement::Kind::Select) {
            DataPacketSink rows(answerLimit);
            statement.setValueLimit(answerLimit);
            rows.fields(statement.fields());
            statement.openCursor(transaction);
            while (statement.fetch(rows)) {
                if (cancellation && cancellation->cancelled())
                    throw EDatabaseError(cancellation->message());
            }
            packet = rows.take();
        } else {
            statement.execute(transaction);
        }
    }
    transaction.commit();
    return packet;
}

} // namespace vek::server
