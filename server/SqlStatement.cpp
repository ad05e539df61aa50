#include "server/SqlStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/Cancellation.h"
#include "server/FirebirdSession.h"

#include <ibase.h>

#include <memory>

namespace vek::server {

namespace {

// Reads the rows of a prepared select, its cursor opened in transaction.
DataPacket fetchRows(FirebirdStatement& statement, TIBTransaction& transaction,
                     std::size_t answerLimit, const Cancellation* cancellation)
{
    DataPacketSink rows(answerLimit);
    statement.setValueLimit(answerLimit);
    rows.fields(statement.fields());
    statement.openCursor(transaction);
    while (statement.fetch(rows)) {
        if (cancellation && cancellation->cancelled())
            throw EDatabaseError(cancellation->message());
    }
    return rows.take();
}

// Runs a prepared statement in a transaction of its own and commits it.
std::optional<DataPacket> runWriting(FirebirdSession& session, FirebirdStatement& statement,
                                     std::size_t answerLimit, const Cancellation* cancellation)
{
    TIBTransaction& transaction = session.beginWriting();
    std::optional<DataPacket> packet;
    // An executed procedure's output row is read by nobody.
    if (statement.kind() == FirebirdStatement::Kind::Select)
        packet = fetchRows(statement, transaction, answerLimit, cancellation);
    else
        statement.execute(transaction);
    transaction.commit();
    return packet;
}

} // namespace

std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql,
                                       std::size_t answerLimit, const Cancellation* cancellation,
                                       const std::function<void()>& beforeDefinition)
{
    try {
        TIBTransaction& reading = session.readTransaction();
        // The text is the client's own: its colons are Firebird's, not parameters. A statement
        // is prepared in any transaction of its attachment and runs in any other.
        FirebirdStatement* statement = session.statement(sql);
        std::unique_ptr<FirebirdStatement> fresh;
        if (!statement) {
            fresh = std::make_unique<FirebirdStatement>();
            fresh->prepare(session.database(), reading, sql);
            statement = fresh.get();
        }
        const int type = statement->statementType();
        if (type == isc_info_sql_stmt_ddl) {
            // The engine refuses to change a table that a prepared statement of any
            // attachment uses, and a kept one would go on answering the old columns.
            FirebirdSession::metadataChanged();
            session.forgetStatements();
            // A transaction that read a table holds it until it ends: this attachment's read
            // transaction ends before the change, and so do the other sessions'.
            session.endReadTransaction();
            if (beforeDefinition)
                beforeDefinition();
        } else if (fresh) {
            statement = &session.keep(sql, std::move(fresh));
        }
        if (type == isc_info_sql_stmt_select) {
            try {
                return fetchRows(*statement, reading, answerLimit, cancellation);
            } catch (const EIBError& failure) {
                if (failure.iscCode() != isc_read_only_trans)
                    throw;
                // It writes (a selectable procedure or block): refused before it wrote
                // anything, it runs again where it may.
                statement->closeCursor();
            }
        }
        return runWriting(session, *statement, answerLimit, cancellation);
    } catch (...) {
        session.forget(sql);
        session.statementFailed();
        throw;
    }
}

} // namespace vek::server
