#include "server/SqlStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/StatementRunner.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/FirebirdSession.h"

#include <ibase.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace vek::server {
namespace {

struct StatementOwner
{
    isc_stmt_handle handle = 0;
    ~StatementOwner()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &handle, DSQL_drop);
        }
    }
};

struct FreeSqlda
{
    void operator()(XSQLDA* sqlda) const { std::free(sqlda); }
};
using Sqlda = std::unique_ptr<XSQLDA, FreeSqlda>;

Sqlda makeSqlda(short columns)
{
    Sqlda sqlda(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(columns))));
    if (!sqlda)
        throw std::bad_alloc();
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = columns;
    return sqlda;
}

// Executes a statement that opens no cursor. An executed procedure answers its output row at
// once; nobody reads it.
void execute(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql)
{
    // The old API takes the length as 16 bits; a longer text goes NUL-terminated.
    const auto length = sql.size() <= std::numeric_limits<unsigned short>::max()
                            ? static_cast<unsigned short>(sql.size())
                            : static_cast<unsigned short>(0);
    auto* databaseHandle = static_cast<isc_db_handle*>(database.nativeHandle());
    auto* transactionHandle = static_cast<isc_tr_handle*>(transaction.nativeHandle());

    ISC_STATUS_ARRAY status;
    StatementOwner statement;
    isc_dsql_allocate_statement(status, databaseHandle, &statement.handle);
    checkIBStatus(status);
    Sqlda output = makeSqlda(1);
    isc_dsql_prepare(status, transactionHandle, &statement.handle, length, sql.c_str(),
                     SQL_DIALECT_V6, output.get());
    checkIBStatus(status);
    if (output->sqld > output->sqln) {
        output = makeSqlda(output->sqld);
        isc_dsql_describe(status, &statement.handle, SQL_DIALECT_V6, output.get());
        checkIBStatus(status);
    }
    const short count = output->sqld;
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(count));
    std::vector<short> nulls(static_cast<std::size_t>(count));
    for (short i = 0; i < count; ++i) {
        XSQLVAR& variable = output->sqlvar[i];
        const auto size = static_cast<std::size_t>(variable.sqllen) +
                          ((variable.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        auto& buffer = buffers[static_cast<std::size_t>(i)];
        buffer.resize(std::max<std::size_t>(size, 8));
        variable.sqldata = buffer.data();
        variable.sqlind = &nulls[static_cast<std::size_t>(i)];
    }
    isc_dsql_execute2(status, transactionHandle, &statement.handle, SQL_DIALECT_V6, nullptr,
                      count > 0 ? output.get() : nullptr);
    checkIBStatus(status);
}

} // namespace

std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql)
{
    // Firebird would cut the text short at a NUL byte, or refuse it; the statement it ran would
    // not be the one asked for.
    if (sql.find('\0') != std::string::npos)
        throw EDatabaseError("The statement holds a NUL byte");

    TIBDatabase& database = session.database();
    TIBTransaction& transaction = session.transaction();
    transaction.startTransaction();
    std::optional<DataPacket> packet;
    {
        // The text is the client's own: its colons are Firebird's, not parameters.
        StatementRunner runner;
        runner.setDatabase(&database);
        runner.setTransaction(&transaction);
        runner.setParamCheck(false);
        runner.setCommandText(sql);
        if (runner.openCursor())
            packet = runner.takePacket();
        else
            execute(database, transaction, sql);
    }
    transaction.commit();
    return packet;
}

} // namespace vek::server
