#include "support/SqlRows.h"

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vek::test {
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
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = columns;
    return sqlda;
}

} // namespace

void executeSql(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql)
{
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, static_cast<isc_db_handle*>(database.nativeHandle()),
                               static_cast<isc_tr_handle*>(transaction.nativeHandle()), 0,
                               sql.c_str(), SQL_DIALECT_V6, nullptr);
    checkIBStatus(status);
}

std::vector<Row> selectRows(TIBDatabase& database, TIBTransaction& transaction,
                            const std::string& sql)
{
    ISC_STATUS_ARRAY status;
    StatementOwner statement;
    isc_dsql_allocate_statement(status, static_cast<isc_db_handle*>(database.nativeHandle()),
                                &statement.handle);
    checkIBStatus(status);
    Sqlda output = makeSqlda(1);
    isc_dsql_prepare(status, static_cast<isc_tr_handle*>(transaction.nativeHandle()),
                     &statement.handle, 0, sql.c_str(), SQL_DIALECT_V6, output.get());
    checkIBStatus(status);
    if (output->sqld > output->sqln) {
        output = makeSqlda(output->sqld);
        isc_dsql_describe(status, &statement.handle, SQL_DIALECT_V6, output.get());
        checkIBStatus(status);
    }
    const short columns = output->sqld;
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(columns));
    std::vector<short> nulls(static_cast<std::size_t>(columns));
    for (short i = 0; i < columns; ++i) {
        XSQLVAR& column = output->sqlvar[i];
        const short type = static_cast<short>(column.sqltype & ~1);
        if (type != SQL_TEXT && type != SQL_VARYING)
            throw EDatabaseError("selectRows reads only text columns; cast the others");
        buffers[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(column.sqllen) + 2);
        column.sqldata = buffers[static_cast<std::size_t>(i)].data();
        column.sqlind = &nulls[static_cast<std::size_t>(i)];
        column.sqltype = static_cast<short>(type | 1);
    }
    isc_dsql_execute(status, static_cast<isc_tr_handle*>(transaction.nativeHandle()),
                     &statement.handle, SQL_DIALECT_V6, nullptr);
    checkIBStatus(status);
    std::vector<Row> rows;
    while (true) {
        const ISC_STATUS fetched =
            isc_dsql_fetch(status, &statement.handle, SQL_DIALECT_V6, output.get());
        if (fetched == 100)
            break;
        checkIBStatus(status);
        Row row;
        for (short i = 0; i < columns; ++i) {
            const XSQLVAR& column = output->sqlvar[i];
            if (nulls[static_cast<std::size_t>(i)] < 0) {
                row.emplace_back();
            } else if ((column.sqltype & ~1) == SQL_VARYING) {
                unsigned short length = 0;
                std::memcpy(&length, column.sqldata, sizeof length);
                row.emplace_back(std::string(column.sqldata + 2, length));
            } else {
                row.emplace_back(std::string(column.sqldata, static_cast<std::size_t>(column.sqllen)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vek::test
