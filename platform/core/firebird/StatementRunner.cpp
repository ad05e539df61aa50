#include "platform/core/firebird/StatementRunner.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/SqlPlaceholders.h"
#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/RegionalSettings.h"

#include <ibase.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace vek {
namespace {

// Firebird counts dates from 17 November 1858, the platform from 30 December 1899.
constexpr int kDateOffset = 15018;
// Firebird's times are in units of 1/10,000 second.
constexpr double kTimeUnitsPerDay = 86400.0 * ISC_TIME_SECONDS_PRECISION;

struct FreeSqlda
{
    void operator()(XSQLDA* sqlda) const { std::free(sqlda); }
};
using Sqlda = std::unique_ptr<XSQLDA, FreeSqlda>;

Sqlda makeSqlda(short columns)
{
    const short size = columns < 1 ? short{1} : columns;
    Sqlda sqlda(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(size))));
    if (!sqlda)
        throw std::bad_alloc();
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = size;
    return sqlda;
}

short baseType(const XSQLVAR& variable)
{
    return static_cast<short>(variable.sqltype & ~1);
}

const char* firebirdTypeName(short type)
{
    switch (type) {
    case SQL_ARRAY:
        return "ARRAY";
    case SQL_QUAD:
        return "QUAD";
    default:
        return "unknown";
    }
}

// The platform's date-time of a Firebird date and time of day. Before day 0 the fraction
// counts forward from midnight all the same, so it is subtracted.
TDateTime toDateTime(ISC_DATE date, ISC_TIME time)
{
    const double days = static_cast<double>(date - kDateOffset);
    const double fraction = static_cast<double>(time) / kTimeUnitsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

void fromDateTime(TDateTime value, ISC_DATE& date, ISC_TIME& time)
{
    const double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    auto units = static_cast<std::int64_t>(std::llround(fraction * kTimeUnitsPerDay));
    if (units >= static_cast<std::int64_t>(kTimeUnitsPerDay))
        units = static_cast<std::int64_t>(kTimeUnitsPerDay) - 1;
    date = static_cast<ISC_DATE>(static_cast<std::int64_t>(whole) + kDateOffset);
    time = static_cast<ISC_TIME>(units);
}

} // namespace

// One column of the result: where the client writes it and what it becomes.
struct OutputColumn
{
    std::vector<char> buffer;
    short indicator = 0;
};

// One parameter of the statement: the storage its value is written into.
struct InputValue
{
    std::vector<char> buffer;
    short indicator = 0;
    // What the statement expects here, as described when it was prepared.
    short type = 0;
    short length = 0;
    short scale = 0;
    short subtype = 0;
};

struct StatementRunner::Impl
{
    isc_stmt_handle statement = 0;
    bool selects = false;   // a cursor to fetch from
    bool procedure = false; // EXECUTE PROCEDURE: one row of output values
    Sqlda output;
    Sqlda input;
    std::vector<OutputColumn> columns;
    std::vector<InputValue> inputs;
    std::vector<std::string> inputNames;
    std::vector<PacketField> fields;
    DataPacket packet;
    mutable std::optional<std::string> encoded;

    ~Impl() { release(); }

    void release()
    {
        if (statement) {
            ISC_STATUS_ARRAY status;
            isc_dsql_free_statement(status, &statement, DSQL_drop);
            statement = 0;
        }
        output.reset();
        input.reset();
        columns.clear();
        inputs.clear();
        inputNames.clear();
        fields.clear();
    }
};

StatementRunner::StatementRunner(std::string name)
    : m_impl(std::make_unique<Impl>()), m_name(std::move(name))
{}

StatementRunner::~StatementRunner() = default;

void StatementRunner::fail(const std::string& message) const
{
    throw EDatabaseError(m_name.empty() ? message : m_name + ": " + message);
}

void StatementRunner::setDatabase(TIBDatabase* database)
{
    if (database == m_database)
        return;
    if (m_active)
        fail("Cannot perform this operation on an open dataset");
    m_database = database;
}

void StatementRunner::setCommandText(std::string text)
{
    if (text == m_commandText)
        return;
    m_commandText = std::move(text);
    m_params.clear();
}

void StatementRunner::close()
{
    m_active = false;
    m_impl->packet = DataPacket{};
    m_impl->encoded.reset();
}

const DataPacket& StatementRunner::packet() const
{
    return m_impl->packet;
}

DataPacket StatementRunner::takePacket()
{
    m_impl->encoded.reset();
    DataPacket packet = std::move(m_impl->packet);
    m_impl->packet = DataPacket{};
    return packet;
}

std::string StatementRunner::data() const
{
    if (!m_impl->encoded)
        m_impl->encoded = writeBinaryPacket(m_impl->packet);
    return *m_impl->encoded;
}

namespace {

// The packet field of a result column, as the platform's database client components type it.
PacketField fieldOf(const XSQLVAR& column, const std::string& runnerName)
{
    PacketField field;
    field.name.assign(column.aliasname, static_cast<std::size_t>(column.aliasname_length));
    if (field.name.empty())
        field.name.assign(column.sqlname, static_cast<std::size_t>(column.sqlname_length));
    const short type = baseType(column);
    const int scale = -column.sqlscale;
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (scale == 0) {
            field.type = type == SQL_SHORT ? ftSmallint : type == SQL_LONG ? ftInteger : ftLargeint;
        } else {
            field.type = scale <= 4 ? ftBCD : ftFMTBcd;
            field.size = type == SQL_SHORT ? 4 : type == SQL_LONG ? 9 : 18;
            field.scale = scale;
        }
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        field.type = ftFloat;
        break;
    case SQL_TEXT:
        field.type = ftFixedChar;
        field.size = column.sqllen > 0 ? column.sqllen : 1;
        break;
    case SQL_VARYING:
        field.type = ftString;
        field.size = column.sqllen > 0 ? column.sqllen : 1;
        break;
    case SQL_NULL:
        field.type = ftString;
        field.size = 1;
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
    case SQL_BOOLEAN:
        field.type = ftBoolean;
        break;
    case SQL_BLOB:
        field.type = column.sqlsubtype == 1 ? ftMemo : ftBlob;
        break;
    default: {
        const std::string message =
            formatMessage("Field '%s' is of a type the data set cannot hold (%s)",
                          {field.name, firebirdTypeName(type)});
        throw EDatabaseError(runnerName.empty() ? message : runnerName + ": " + message);
    }
    }
    return field;
}

// Two columns of one name get distinct field names: the later ones a suffix "_1", "_2" ...
void makeNamesUnique(std::vector<PacketField>& fields)
{
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const auto taken = [&](const std::string& name) {
            for (std::size_t j = 0; j < fields.size(); ++j)
                if (j != i && equalsNoCase(fields[j].name, name))
                    return true;
            return false;
        };
        bool clash = false;
        for (std::size_t j = 0; j < i; ++j)
            clash = clash || equalsNoCase(fields[j].name, fields[i].name);
        if (!clash)
            continue;
        const std::string base = fields[i].name;
        for (int suffix = 1;; ++suffix) {
            const std::string candidate = base + "_" + std::to_string(suffix);
            if (!taken(candidate)) {
                fields[i].name = candidate;
                break;
            }
        }
    }
}

std::string readBlob(isc_db_handle* attachment, isc_tr_handle* transaction, ISC_QUAD id)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    isc_open_blob2(status, attachment, transaction, &blob, &id, 0, nullptr);
    checkIBStatus(status);
    struct Closer
    {
        isc_blob_handle& handle;
        ~Closer()
        {
            ISC_STATUS_ARRAY ignored;
            if (handle)
                isc_close_blob(ignored, &handle);
        }
    } closer{blob};
    std::string bytes;
    char segment[32768];
    while (true) {
        unsigned short length = 0;
        const ISC_STATUS result = isc_get_segment(
            status, &blob, &length, static_cast<unsigned short>(sizeof segment), segment);
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            throwIBError(status);
        bytes.append(segment, length);
    }
    return bytes;
}

ISC_QUAD writeBlob(isc_db_handle* attachment, isc_tr_handle* transaction, const std::string& bytes)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    isc_create_blob2(status, attachment, transaction, &blob, &id, 0, nullptr);
    checkIBStatus(status);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto length =
            static_cast<unsigned short>(std::min<std::size_t>(bytes.size() - written, 32767));
        isc_put_segment(status, &blob, length, bytes.data() + written);
        if (status[0] == isc_arg_gds && status[1] != 0) {
            ISC_STATUS_ARRAY ignored;
            isc_cancel_blob(ignored, &blob);
            throwIBError(status);
        }
        written += length;
    }
    isc_close_blob(status, &blob);
    checkIBStatus(status);
    return id;
}

template <class Value> void store(std::vector<char>& buffer, const Value& value)
{
    buffer.resize(sizeof(Value));
    std::memcpy(buffer.data(), &value, sizeof(Value));
}

} // namespace

void StatementRunner::open()
{
    run(false);
}

bool StatementRunner::openCursor()
{
    return run(true);
}

bool StatementRunner::run(bool cursorOnly)
{
    if (!m_database)
        fail("Database not assigned");
    if (!m_transaction)
        fail("Transaction not assigned");
    if (!m_database->attached())
        fail("Cannot run the statement: the database is not connected");
    close();
    if (!m_transaction->inTransaction())
        m_transaction->startTransaction();

    Impl& impl = *m_impl;
    auto* attachment = static_cast<isc_db_handle*>(m_database->nativeHandle());
    auto* transaction = static_cast<isc_tr_handle*>(m_transaction->nativeHandle());
    const auto dialect = static_cast<unsigned short>(m_database->sqlDialect());
    ISC_STATUS_ARRAY status;

    // The statement lives for this call only: nothing of it outlives the attachment.
    struct ReleaseAtEnd
    {
        Impl& impl;
        ~ReleaseAtEnd() { impl.release(); }
    } releaseAtEnd{impl};
    {
        const std::vector<SqlPlaceholder> placeholders =
            m_paramCheck ? findSqlPlaceholders(m_commandText) : std::vector<SqlPlaceholder>{};
        const std::string sql =
            m_paramCheck ? positionalSql(m_commandText, placeholders) : m_commandText;
        // The length is 16 bits; a longer text goes NUL-terminated, which one holding a NUL
        // cannot.
        if (sql.size() > 65535 && sql.find('\0') != std::string::npos)
            fail("The statement is too long");
        const auto textLength = sql.size() > 65535 ? static_cast<unsigned short>(0)
                                                   : static_cast<unsigned short>(sql.size());
        isc_dsql_allocate_statement(status, attachment, &impl.statement);
        checkIBStatus(status);
        try {
            impl.output = makeSqlda(16);
            isc_dsql_prepare(status, transaction, &impl.statement, textLength, sql.c_str(), dialect,
                             impl.output.get());
            checkIBStatus(status);
            if (impl.output->sqld > impl.output->sqln) {
                impl.output = makeSqlda(impl.output->sqld);
                isc_dsql_describe(status, &impl.statement, dialect, impl.output.get());
                checkIBStatus(status);
            }
            const char items[] = {isc_info_sql_stmt_type};
            char info[16] = {};
            isc_dsql_sql_info(status, &impl.statement, sizeof items, items, sizeof info, info);
            checkIBStatus(status);
            int statementType = 0;
            if (info[0] == isc_info_sql_stmt_type) {
                const auto length = static_cast<short>(isc_vax_integer(info + 1, 2));
                statementType = static_cast<int>(isc_vax_integer(info + 3, length));
            }
            impl.selects = statementType == isc_info_sql_stmt_select ||
                           statementType == isc_info_sql_stmt_select_for_upd;
            impl.procedure = statementType == isc_info_sql_stmt_exec_procedure;
            if (cursorOnly && !impl.selects)
                return false;
            impl.input =
                makeSqlda(static_cast<short>(placeholders.size() < 16 ? 16 : placeholders.size()));
            isc_dsql_describe_bind(status, &impl.statement, dialect, impl.input.get());
            checkIBStatus(status);
            if (impl.input->sqld > impl.input->sqln) {
                impl.input = makeSqlda(impl.input->sqld);
                isc_dsql_describe_bind(status, &impl.statement, dialect, impl.input.get());
                checkIBStatus(status);
            }
            if (static_cast<std::size_t>(impl.input->sqld) != placeholders.size())
                fail(formatMessage(
                    "The statement has %s parameters, its text names %s",
                    {std::to_string(impl.input->sqld), std::to_string(placeholders.size())}));

            if (impl.output->sqld == 0 || !(impl.selects || impl.procedure))
                fail("CommandText does not return a result set");

            const auto count = static_cast<std::size_t>(impl.output->sqld);
            impl.columns.assign(count, OutputColumn{});
            impl.fields.clear();
            for (std::size_t i = 0; i < count; ++i) {
                XSQLVAR& column = impl.output->sqlvar[i];
                impl.fields.push_back(fieldOf(column, m_name));
                std::size_t size = static_cast<std::size_t>(column.sqllen);
                if (baseType(column) == SQL_VARYING)
                    size += 2;
                impl.columns[i].buffer.assign(size < 8 ? 8 : size, '\0');
                column.sqldata = impl.columns[i].buffer.data();
                column.sqlind = &impl.columns[i].indicator;
                column.sqltype = static_cast<short>(column.sqltype | 1);
            }
            makeNamesUnique(impl.fields);
            impl.inputNames.clear();
            for (const SqlPlaceholder& placeholder : placeholders)
                impl.inputNames.push_back(placeholder.name);
            impl.inputs.assign(placeholders.size(), InputValue{});
            for (std::size_t i = 0; i < impl.inputs.size(); ++i) {
                const XSQLVAR& variable = impl.input->sqlvar[i];
                impl.inputs[i].type = baseType(variable);
                impl.inputs[i].length = variable.sqllen;
                impl.inputs[i].scale = variable.sqlscale;
                impl.inputs[i].subtype = variable.sqlsubtype;
            }
        } catch (...) {
            impl.release();
            throw;
        }
    }

    // Bind each placeholder to its parameter's value, in the value's own type: the server
    // converts it to the type the statement expects, or refuses it.
    const RegionalSettings settings = RegionalSettings::englishUnitedStates();
    for (std::size_t i = 0; i < impl.inputs.size(); ++i) {
        XSQLVAR& variable = impl.input->sqlvar[i];
        InputValue& slot = impl.inputs[i];
        const TParam* param = m_params.findParam(impl.inputNames[i]);
        if (!param)
            fail(formatMessage("Parameter '%s' not found", {impl.inputNames[i]}));
        const Variant& value = param->value();
        const short described = slot.type;
        slot.indicator = 0;
        variable.sqlscale = 0;
        variable.sqlsubtype = slot.subtype;
        switch (value.kind()) {
        case VariantKind::Unassigned:
        case VariantKind::Null:
            slot.indicator = -1;
            slot.buffer.assign(static_cast<std::size_t>(slot.length) + 8, '\0');
            variable.sqltype = static_cast<short>(described | 1);
            variable.sqllen = slot.length;
            variable.sqlscale = slot.scale;
            break;
        case VariantKind::Integer:
        case VariantKind::Boolean: {
            const double number = value.toDouble(settings);
            if (value.kind() == VariantKind::Boolean && described == SQL_BOOLEAN) {
                slot.buffer.assign(1, number != 0 ? 1 : 0);
                variable.sqltype = static_cast<short>(SQL_BOOLEAN | 1);
                variable.sqllen = 1;
            } else {
                const auto whole = value.kind() == VariantKind::Boolean
                                       ? static_cast<ISC_INT64>(number != 0 ? 1 : 0)
                                       : static_cast<ISC_INT64>(std::llround(number));
                store(slot.buffer, whole);
                variable.sqltype = static_cast<short>(SQL_INT64 | 1);
                variable.sqllen = 8;
            }
            break;
        }
        case VariantKind::Currency: {
            // Four decimals, exactly as the value holds them.
            const auto scaled =
                static_cast<ISC_INT64>(std::llround(value.toDouble(settings) * 10000.0));
            store(slot.buffer, scaled);
            variable.sqltype = static_cast<short>(SQL_INT64 | 1);
            variable.sqllen = 8;
            variable.sqlscale = -4;
            break;
        }
        case VariantKind::Float: {
            const double number = value.toDouble(settings);
            store(slot.buffer, number);
            variable.sqltype = static_cast<short>(SQL_DOUBLE | 1);
            variable.sqllen = 8;
            break;
        }
        case VariantKind::DateTime: {
            ISC_DATE date = 0;
            ISC_TIME time = 0;
            fromDateTime(value.toDateTime(settings), date, time);
            if (param->dataType() == ftDate) {
                store(slot.buffer, date);
                variable.sqltype = static_cast<short>(SQL_TYPE_DATE | 1);
                variable.sqllen = 4;
            } else if (param->dataType() == ftTime) {
                store(slot.buffer, time);
                variable.sqltype = static_cast<short>(SQL_TYPE_TIME | 1);
                variable.sqllen = 4;
            } else {
                store(slot.buffer, ISC_TIMESTAMP{date, time});
                variable.sqltype = static_cast<short>(SQL_TIMESTAMP | 1);
                variable.sqllen = 8;
            }
            break;
        }
        case VariantKind::String: {
            const std::string text = value.toString(settings);
            if (described == SQL_BLOB) {
                store(slot.buffer, writeBlob(attachment, transaction, text));
                variable.sqltype = static_cast<short>(SQL_BLOB | 1);
                variable.sqllen = 8;
                break;
            }
            if (text.size() > 32767)
                fail(formatMessage("The value of parameter '%s' is too long", {param->name()}));
            slot.buffer.assign(text.begin(), text.end());
            if (slot.buffer.empty())
                slot.buffer.push_back('\0');
            if (described != SQL_TEXT && described != SQL_VARYING)
                variable.sqlsubtype = 0;
            variable.sqltype = static_cast<short>(SQL_TEXT | 1);
            variable.sqllen = static_cast<short>(text.size());
            break;
        }
        case VariantKind::Array:
            fail(formatMessage("Parameter '%s' holds a value the statement cannot take",
                               {param->name()}));
        }
        variable.sqldata = slot.buffer.data();
        variable.sqlind = &slot.indicator;
    }

    const auto count = impl.columns.size();
    const auto readRow = [&]() {
        PacketRow row;
        row.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const XSQLVAR& column = impl.output->sqlvar[i];
            const char* data = column.sqldata;
            if (impl.columns[i].indicator < 0 || baseType(column) == SQL_NULL) {
                row.emplace_back();
                continue;
            }
            switch (baseType(column)) {
            case SQL_SHORT: {
                std::int16_t v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(std::int64_t{v});
                break;
            }
            case SQL_LONG: {
                std::int32_t v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(std::int64_t{v});
                break;
            }
            case SQL_INT64: {
                std::int64_t v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(v);
                break;
            }
            case SQL_FLOAT: {
                float v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(static_cast<double>(v));
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(v);
                break;
            }
            case SQL_TEXT:
                row.emplace_back(std::string(data, static_cast<std::size_t>(column.sqllen)));
                break;
            case SQL_VARYING: {
                unsigned short length;
                std::memcpy(&length, data, sizeof length);
                row.emplace_back(std::string(data + 2, length));
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(toDateTime(v, 0));
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(static_cast<double>(v) / kTimeUnitsPerDay);
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP v;
                std::memcpy(&v, data, sizeof v);
                row.emplace_back(toDateTime(v.timestamp_date, v.timestamp_time));
                break;
            }
            case SQL_BOOLEAN:
                row.emplace_back(*data != 0);
                break;
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, data, sizeof id);
                row.emplace_back(readBlob(attachment, transaction, id));
                break;
            }
            default:
                row.emplace_back();
                break;
            }
        }
        return row;
    };

    DataPacket result;
    result.fields = impl.fields;
    if (impl.procedure) {
        isc_dsql_execute2(status, transaction, &impl.statement, dialect, impl.input.get(),
                          impl.output.get());
        checkIBStatus(status);
        result.rows.push_back(readRow());
    } else {
        isc_dsql_execute(status, transaction, &impl.statement, dialect, impl.input.get());
        checkIBStatus(status);
        // The cursor is closed on every way out, so that the next run may open it again.
        struct CursorCloser
        {
            isc_stmt_handle& statement;
            ~CursorCloser()
            {
                ISC_STATUS_ARRAY ignored;
                isc_dsql_free_statement(ignored, &statement, DSQL_close);
            }
        } closer{impl.statement};
        while (true) {
            const ISC_STATUS fetched =
                isc_dsql_fetch(status, &impl.statement, dialect, impl.output.get());
            if (fetched == 100)
                break;
            checkIBStatus(status);
            result.rows.push_back(readRow());
        }
    }
    impl.packet = std::move(result);
    m_active = true;
    return true;
}

} // namespace vek
