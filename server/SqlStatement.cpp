#include "server/SqlStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/FirebirdSession.h"

#include <ibase.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace vek::server {
namespace {

// Days from Firebird's day 0 (17 November 1858) to 30 December 1899.
constexpr std::int32_t kDateOffset = 15018;
constexpr double kMillisecondsPerDay = 86'400'000.0;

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

struct BlobOwner
{
    isc_blob_handle handle = 0;
    ~BlobOwner()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            isc_close_blob(status, &handle);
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

int statementType(isc_stmt_handle* statement)
{
    ISC_STATUS_ARRAY status;
    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16] = {};
    isc_dsql_sql_info(status, statement, sizeof items, items, sizeof buffer, buffer);
    checkIBStatus(status);
    if (buffer[0] != isc_info_sql_stmt_type)
        return 0;
    const short length = static_cast<short>(isc_vax_integer(buffer + 1, 2));
    return static_cast<int>(isc_vax_integer(buffer + 3, length));
}

PacketField describe(const XSQLVAR& variable)
{
    PacketField field;
    field.name.assign(variable.aliasname, static_cast<std::size_t>(variable.aliasname_length));
    const short type = static_cast<short>(variable.sqltype & ~1);
    if (variable.sqlscale < 0 && (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64)) {
        // The integer Firebird stores is the value times 10 to the scale, as the packet
        // keeps a BCD value.
        field.type = ftBCD;
        field.size = type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
        field.scale = -variable.sqlscale;
        return field;
    }
    switch (type) {
    case SQL_SHORT:
        field.type = ftSmallint;
        break;
    case SQL_LONG:
        field.type = ftInteger;
        break;
    case SQL_INT64:
        field.type = ftLargeint;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        field.type = ftFloat;
        break;
    case SQL_TYPE_DATE:
        field.type = ftDate;
        break;
    case SQL_TYPE_TIME:
        field.type = ftTime;
        break;
    case SQL_TIMESTAMP:
        field.type = ftDateTime;
        break;
    case SQL_TEXT:
        field.type = ftFixedChar;
        field.size = std::max<int>(variable.sqllen, 1);
        break;
    case SQL_VARYING:
        field.type = ftString;
        field.size = std::max<int>(variable.sqllen, 1);
        break;
    case SQL_BLOB:
        field.type = variable.sqlsubtype == 1 ? ftMemo : ftBlob;
        break;
    case SQL_BOOLEAN:
        field.type = ftBoolean;
        break;
    default:
        throw EDatabaseError("Column '" + field.name + "' is of a type no data packet carries (" +
                             std::to_string(type) + ")");
    }
    return field;
}

// The buffer size Firebird writes a column into.
std::size_t bufferSize(const XSQLVAR& variable)
{
    const short type = static_cast<short>(variable.sqltype & ~1);
    const auto length = static_cast<std::size_t>(variable.sqllen);
    return type == SQL_VARYING ? length + 2 : length;
}

std::string readBlob(TIBDatabase& database, TIBTransaction& transaction, ISC_QUAD id)
{
    ISC_STATUS_ARRAY status;
    BlobOwner blob;
    isc_open_blob2(status, static_cast<isc_db_handle*>(database.nativeHandle()),
                   static_cast<isc_tr_handle*>(transaction.nativeHandle()), &blob.handle, &id, 0,
                   nullptr);
    checkIBStatus(status);
    std::string bytes;
    char segment[32768];
    while (true) {
        unsigned short length = 0;
        const ISC_STATUS result =
            isc_get_segment(status, &blob.handle, &length, sizeof segment, segment);
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            checkIBStatus(status);
        bytes.append(segment, length);
    }
    return bytes;
}

template <typename Integer> Integer read(const char* data)
{
    Integer value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Days since 30 December 1899 and milliseconds since midnight as a TDateTime, whose fraction
// counts forward from midnight also before day 0.
double dateTime(std::int64_t days, std::int64_t milliseconds)
{
    const double fraction = static_cast<double>(milliseconds) / kMillisecondsPerDay;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

FieldValue valueOf(const XSQLVAR& variable, const PacketField& field, TIBDatabase& database,
                   TIBTransaction& transaction)
{
    if ((variable.sqltype & 1) && *variable.sqlind == -1)
        return std::monostate{};
    const char* data = variable.sqldata;
    const short type = static_cast<short>(variable.sqltype & ~1);
    switch (type) {
    case SQL_SHORT:
        return static_cast<std::int64_t>(read<std::int16_t>(data));
    case SQL_LONG:
        return static_cast<std::int64_t>(read<std::int32_t>(data));
    case SQL_INT64:
        return read<std::int64_t>(data);
    case SQL_FLOAT:
        return static_cast<double>(read<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return read<double>(data);
    case SQL_TYPE_DATE:
        return static_cast<double>(read<ISC_DATE>(data) - kDateOffset);
    case SQL_TYPE_TIME:
        return dateTime(0, read<ISC_TIME>(data) / 10);
    case SQL_TIMESTAMP: {
        const auto stamp = read<ISC_TIMESTAMP>(data);
        return dateTime(stamp.timestamp_date - kDateOffset, stamp.timestamp_time / 10);
    }
    case SQL_TEXT:
        return std::string(data, static_cast<std::size_t>(variable.sqllen));
    case SQL_VARYING:
        return std::string(data + 2, read<std::uint16_t>(data));
    case SQL_BLOB:
        return readBlob(database, transaction, read<ISC_QUAD>(data));
    case SQL_BOOLEAN:
        return *data != 0;
    default:
        throw EDatabaseError("Column '" + field.name + "' cannot be read");
    }
}

} // namespace

std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql)
{
    // The old API takes the length as 16 bits; a longer text goes NUL-terminated, so a NUL
    // inside it must not silently cut the statement short.
    if (sql.find('\0') != std::string::npos)
        throw EDatabaseError("The statement holds a NUL byte");
    const auto length = sql.size() <= std::numeric_limits<unsigned short>::max()
                            ? static_cast<unsigned short>(sql.size())
                            : static_cast<unsigned short>(0);

    TIBDatabase& database = session.database();
    TIBTransaction& transaction = session.transaction();
    transaction.startTransaction();
    auto* databaseHandle = static_cast<isc_db_handle*>(database.nativeHandle());
    auto* transactionHandle = static_cast<isc_tr_handle*>(transaction.nativeHandle());

    ISC_STATUS_ARRAY status;
    std::optional<DataPacket> packet;
    {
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
        const int type = statementType(&statement.handle);
        const bool select =
            type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;

        const short count = output->sqld;
        std::vector<PacketField> columns;
        std::vector<std::vector<char>> buffers(static_cast<std::size_t>(count));
        std::vector<short> nulls(static_cast<std::size_t>(count));
        for (short i = 0; i < count; ++i) {
            XSQLVAR& variable = output->sqlvar[i];
            if (select)
                columns.push_back(describe(variable));
            auto& buffer = buffers[static_cast<std::size_t>(i)];
            buffer.resize(std::max<std::size_t>(bufferSize(variable), 8));
            variable.sqldata = buffer.data();
            variable.sqlind = &nulls[static_cast<std::size_t>(i)];
        }

        if (!select) {
            // An executed procedure answers its output row at once; nobody reads it.
            isc_dsql_execute2(status, transactionHandle, &statement.handle, SQL_DIALECT_V6, nullptr,
                              count > 0 ? output.get() : nullptr);
            checkIBStatus(status);
        } else {
            packet.emplace();
            packet->fields = columns;
            isc_dsql_execute(status, transactionHandle, &statement.handle, SQL_DIALECT_V6, nullptr);
            checkIBStatus(status);
            while (true) {
                const ISC_STATUS fetched =
                    isc_dsql_fetch(status, &statement.handle, SQL_DIALECT_V6, output.get());
                if (fetched == 100)
                    break;
                checkIBStatus(status);
                PacketRow& row = packet->rows.emplace_back();
                row.reserve(static_cast<std::size_t>(count));
                for (short i = 0; i < count; ++i) {
                    row.push_back(valueOf(output->sqlvar[i], columns[static_cast<std::size_t>(i)],
                                          database, transaction));
                }
            }
        }
    }
    transaction.commit();
    return packet;
}

} // namespace vek::server
