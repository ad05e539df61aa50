#pragma once

#include "platform/core/firebird/StatementRunner.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include <string>

namespace vek::test {

/// Ends every other attachment of the database file at path from an attachment of its own, as
/// SYSDBA through the embedded engine, as a database shutdown would end them.
inline void endOtherAttachments(const std::string& path)
{
    TIBDatabase other(nullptr);
    other.setDatabaseName(path);
    other.params() = {"user_name=SYSDBA", "password="};
    other.setConnected(true);
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&other);
    StatementRunner runner;
    runner.setDatabase(&other);
    runner.setTransaction(&transaction);
    runner.setCommandText(
        "execute block returns (ended integer) as begin"
        " delete from mon$attachments where mon$attachment_id <> current_connection;"
        " ended = row_count; suspend; end");
    runner.open();
    transaction.commit();
}

} // namespace vek::test
