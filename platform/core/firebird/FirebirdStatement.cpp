/*
 * Runs one SQL statement against a Firebird database: prepare describes it and lays out storage
 * for its columns and parameters, bind writes parameter values, execute or openCursor runs it, and
 * fetch or putRow hands rows to a PacketSink. The client reads and writes through two descriptor
 * areas whose pointers lead into vectors held by Impl, so those vectors must not be resized while
 * the statement stays prepared. Impl also listens to the database, and compares its attachment
 * serial with the one noted at prepare, so that no handle of an earlier attachment is used.
 */
#include "platform/core/firebird/FirebirdStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/dataset/Variant.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/FirebirdHandle_p.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/RegionalSettings.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vek {
namespace {

// Firebird counts dates from 17 November 1858, the platform from 30 December 1899.
constexpr int kDateOffset = 15018;
// Firebird's times are in units of 1/10,000 second.
constexpr double kTimeUnitsPerDay = 86400.0 * ISC_TIME_SECONDS_PRECISION;

// The areas come from calloc, so they must go back through free and not delete.
struct FreeSqlda
{
    void operator()(XSQLDA* sqlda) const { std::free(sqlda); }
};
using Sqlda = std::unique_ptr<XSQLDA, FreeSqlda>;

// Makes a zeroed area with room for columns entries. It has at least one, since an XSQLDA always
// contains a first XSQLVAR; sqln tells the client how many it may fill, and sqld comes back with
// how many there are.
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

// The lowest bit of sqltype only says that NULL is possible, so it is cleared before comparing:
// SQL_LONG and SQL_LONG | 1 are the same type here.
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
    // For example, Firebird day 15017 at 6:00 (216,000,000 units) is day -1 with fraction 0.25,
    // which gives -1.25 and not -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

// The reverse of toDateTime: -1.25 splits into whole -1 and fraction 0.25, hence day 15017 and
// 216,000,000 units. trunc and fabs, in place of floor, keep the time of day right before day 0.
void fromDateTime(TDateTime value, ISC_DATE& date, ISC_TIME& time)
{
    const double whole = std::trunc(value);
    double fraction = std::fabs(value - whole);
    auto units = static_cast<std::int64_t>(std::llround(fraction * kTimeUnitsPerDay));
    // Rounding can reach a full day: 0.9999999999 gives 864,000,000 units, which is no time of
    // day. It is held at the last unit of the same date instead of moving to the next day.
    if (units >= static_cast<std::int64_t>(kTimeUnitsPerDay))
        units = static_cast<std::int64_t>(kTimeUnitsPerDay) - 1;
    date = static_cast<ISC_DATE>(static_cast<std::int64_t>(whole) + kDateOffset);
    time = static_cast<ISC_TIME>(units);
}

// Copies the bytes out instead of casting the pointer, so the read needs no alignment and breaks
// no aliasing rule; Value must be trivially copyable.
template <class Value> Value readAs(const char* data)
{
    Value value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The packet field of a result column, as the platform's database client components type it;
// ftUnknown for a column of a type no packet holds.
PacketField fieldOf(const XSQLVAR& column)
{
    PacketField field;
    field.name.assign(column.aliasname, static_cast<std::size_t>(column.aliasname_length));
    // The alias comes first, as the name the query chose; the column's own name fills in when
    // there is none.
    if (field.name.empty())
        field.name.assign(column.sqlname, static_cast<std::size_t>(column.sqlname_length));
    const short type = baseType(column);
    // Firebird gives decimals as a negative power of ten: NUMERIC(9,2) has sqlscale -2 and becomes
    // scale 2.
    const int scale = -column.sqlscale;
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (scale == 0) {
            field.type = type == SQL_SHORT ? ftSmallint : type == SQL_LONG ? ftInteger : ftLargeint;
        } else {
            // Up to four decimals fit ftBCD; more need ftFMTBcd. The size counts the decimal
            // digits that the stored integer holds in full: 4 for 16 bits, 9 for 32 and 18 for 64.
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
        // sqllen counts bytes, not characters. A zero-length column still gets size 1.
        field.size = column.sqllen > 0 ? column.sqllen : 1;
        break;
    case SQL_VARYING:
        field.type = ftString;
        field.size = column.sqllen > 0 ? column.sqllen : 1;
        break;
    case SQL_NULL:
        // A column with no type of its own has only NULL to show, as readRow hands it over, so the
        // smallest string field will do.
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
        // Subtype 1 is Firebird's text blob; every other subtype is taken as binary.
        field.type = column.sqlsubtype == 1 ? ftMemo : ftBlob;
        break;
    default:
        field.type = ftUnknown;
        break;
    }
    return field;
}

// Two columns of one name get distinct field names: the later ones a suffix "_1", "_2" ...
void makeNamesUnique(std::vector<PacketField>& fields)
{
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // Looks at the later fields too, so that a new name does not take one the query gave
        // itself: A, a, A_1 becomes A, a_2, A_1, since a_1 equals A_1 when case is ignored.
        const auto taken = [&](const std::string& name) {
            for (std::size_t j = 0; j < fields.size(); ++j)
                if (j != i && equalsNoCase(fields[j].name, name))
                    return true;
            return false;
        };
        bool clash = false;
        // Only earlier fields count here, so the first of several equal names keeps its name.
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

// A statement handle's info item as a number.
int statementInfo(isc_stmt_handle* statement, char item)
{
    ISC_STATUS_ARRAY status;
    const char items[] = {item};
    char info[16] = {};
    isc_dsql_sql_info(status, statement, sizeof items, items, sizeof info, info);
    checkIBStatus(status);
    // The answer starts with the item asked for; anything else means that the client gave no
    // value, reported as 0.
    if (info[0] != item)
        return 0;
    // After the item byte come a two-byte length and then the value, both with the low byte first:
    // 4 0 followed by 1 0 0 0 reads as 1.
    const auto length = static_cast<short>(isc_vax_integer(info + 1, 2));
    return static_cast<int>(isc_vax_integer(info + 3, length));
}

} // namespace

// The statement's state; it hears of its database's disconnect (the statement is freed before
// the detach) and destruction (it lets go of the database).
struct FirebirdStatement::Impl : ConnectionClient
{
    // Released explicitly by letGo, which ~Impl calls first, so this member's own destructor finds
    // no handle left.
    detail::StatementHandle statement;
    TIBDatabase* database = nullptr;
    std::uint64_t attachment = 0;         // the database's serial when prepared
    isc_tr_handle* transaction = nullptr; // of the open cursor or the last execute
    unsigned short dialect = SQL_DIALECT_V6;
    Kind kind = Kind::Other;
    int type = 0; // isc_info_sql_stmt_..., 0 when none is prepared
    bool cursorOpen = false;
    Sqlda output;
    Sqlda input;
    // The output columns' storage (each column 8-byte aligned) and null indicators.
    std::vector<std::int64_t> columnStorage;
    // Below zero means that the column is NULL in the current row; the client writes these through
    // sqlind.
    std::vector<short> columnNulls;
    // Built at the first call of fields() and kept until the statement is let go.
    std::optional<std::vector<PacketField>> fields;
    // The values of one row as they are handed over, and the blobs' bytes they point at.
    std::vector<PacketValue> row;
    // One string per column, so several blobs of a row stay readable together until the next row
    // is read.
    std::vector<std::string> blobs;
    // The most bytes one blob may have when read; 0 sets no limit. It outlasts release and
    // prepare.
    std::size_t valueLimit = 0;
    // Each parameter: what the statement expects, as described when it was prepared, and the
    // storage its value is written into.
    struct Input
    {
        std::vector<char> buffer;
        short indicator = 0;
        // The described type stays here because bind overwrites sqltype in the descriptor with the
        // type of the value it sends.
        short type = 0;
        short length = 0;
        short scale = 0;
        short subtype = 0;
    };
    std::vector<Input> inputs;

    ~Impl() override { letGo(true); }

    isc_db_handle* attachmentHandle() const
    {
        return static_cast<isc_db_handle*>(database->nativeHandle());
    }
    // A database that disconnected and connected again has another serial, so a handle from before
    // counts as stale although the database object is the same.
    bool stale() const { return !database || database->attachmentSerial() != attachment; }

    // Registers before any handle exists. A prepare that fails later undoes this through release.
    void use(TIBDatabase& target)
    {
        database = &target;
        attachment = target.attachmentSerial();
        target.registerClient(this);
    }

    /// Frees the statement (when free and its attachment is still the one it was prepared on;
    /// otherwise the handle went with it) and forgets the database.
    void letGo(bool free)
    {
        // A handle whose attachment is gone must not reach the client again, so it is only
        // forgotten; the reset below then finds nothing to free.
        if (statement && (!free || stale()))
            statement.forget();
        statement.reset();
        // With free false the database is being destroyed, and even unregistering would call into
        // it.
        if (database && free)
            database->unregisterClient(this);
        database = nullptr;
        attachment = 0;
        cursorOpen = false;
        transaction = nullptr;
        kind = Kind::Other;
        type = 0;
        output.reset();
        input.reset();
        fields.reset();
        inputs.clear();
    }

    // Heard while the old attachment still works, so the handle can be freed properly. Connecting
    // needs no action, since a statement is prepared anew by its user.
    void connectionChanged(bool connecting) override
    {
        if (!connecting)
            letGo(true);
    }
    // The database is going: nothing of it may be called now.
    void connectionDestroyed() override { letGo(false); }
};

FirebirdStatement::FirebirdStatement(std::string name)
    : m_impl(std::make_unique<Impl>()), m_name(std::move(name))
{}

// Defined here because unique_ptr needs the complete Impl to destroy it; that frees the statement
// and unregisters from the database.
FirebirdStatement::~FirebirdStatement() = default;

void FirebirdStatement::fail(const std::string& message) const
{
    throw EDatabaseError(m_name.empty() ? message : m_name + ": " + message);
}

bool FirebirdStatement::prepared() const
{
    // Both conditions are needed: a handle may still be held although its attachment has been
    // replaced.
    return m_impl->statement && !m_impl->stale();
}

void FirebirdStatement::release()
{
    m_impl->letGo(true);
    m_sql.clear();
}

void FirebirdStatement::prepare(TIBDatabase& database, TIBTransaction& transaction,
                                const std::string& sql)
{
    // Lets go of the previous statement first, so one object holds at most one handle and is
    // registered with one database at a time.
    release();
    // The length is 16 bits; a longer text goes NUL-terminated, which one holding a NUL cannot.
    if (sql.size() > 65535 && sql.find('\0') != std::string::npos)
        fail("The statement is too long");
    const auto textLength = sql.size() > 65535 ? static_cast<unsigned short>(0)
                                               : static_cast<unsigned short>(sql.size());
    Impl& impl = *m_impl;
    impl.use(database);
    impl.dialect = static_cast<unsigned short>(database.sqlDialect());
    try {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, impl.attachmentHandle(), impl.statement.address());
        checkIBStatus(status);
        auto* transactionHandle = static_cast<isc_tr_handle*>(transaction.nativeHandle());
        // Room for 16 columns spares most statements a second call. With 20 columns the client
        // reports sqld 20 over sqln 16, and a larger area is then described again.
        impl.output = makeSqlda(16);
        isc_dsql_prepare(status, transactionHandle, impl.statement.address(), textLength,
                         sql.c_str(), impl.dialect, impl.output.get());
        checkIBStatus(status);
        if (impl.output->sqld > impl.output->sqln) {
            impl.output = makeSqlda(impl.output->sqld);
            isc_dsql_describe(status, impl.statement.address(), impl.dialect, impl.output.get());
            checkIBStatus(status);
        }
        const int type = statementInfo(impl.statement.address(), isc_info_sql_stmt_type);
        impl.type = type;
        // Both select forms return rows through a cursor; a procedure call returns its values at
        // once with the execute.
        impl.kind = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd
                        ? Kind::Select
                    : type == isc_info_sql_stmt_exec_procedure ? Kind::ExecuteProcedure
                                                               : Kind::Other;
        impl.input = makeSqlda(16);
        isc_dsql_describe_bind(status, impl.statement.address(), impl.dialect, impl.input.get());
        checkIBStatus(status);
        if (impl.input->sqld > impl.input->sqln) {
            impl.input = makeSqlda(impl.input->sqld);
            isc_dsql_describe_bind(status, impl.statement.address(), impl.dialect,
                                   impl.input.get());
            checkIBStatus(status);
        }
        // Room for every column where the client writes it; a VARCHAR has a 2-byte length first.
        const auto count = static_cast<std::size_t>(impl.output->sqld);
        // Offsets are gathered first and turned into pointers in a second loop, because the
        // storage gets its final address only once its whole size is known.
        std::vector<std::size_t> offsets(count);
        std::size_t words = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const XSQLVAR& column = impl.output->sqlvar[i];
            std::size_t size = static_cast<std::size_t>(column.sqllen);
            if (baseType(column) == SQL_VARYING)
                size += 2;
            offsets[i] = words;
            // Rounds up to whole 8-byte words, at least one: an INTEGER (4 bytes) takes 1 word, a
            // VARCHAR of 10 bytes takes 10 + 2 = 12 bytes and so 2 words. Their offsets are 0 and
            // 1, and the storage has 3 words.
            words += (std::max<std::size_t>(size, 8) + 7) / 8;
        }
        impl.columnStorage.assign(words, 0);
        impl.columnNulls.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            XSQLVAR& column = impl.output->sqlvar[i];
            column.sqldata = reinterpret_cast<char*>(impl.columnStorage.data() + offsets[i]);
            column.sqlind = &impl.columnNulls[i];
            // Marks the column as nullable whatever was described, so that the client reports NULL
            // through sqlind.
            column.sqltype = static_cast<short>(column.sqltype | 1);
        }
        impl.row.assign(count, PacketValue{});
        impl.blobs.assign(count, std::string());
        impl.inputs.assign(static_cast<std::size_t>(impl.input->sqld), Impl::Input{});
        for (std::size_t i = 0; i < impl.inputs.size(); ++i) {
            XSQLVAR& variable = impl.input->sqlvar[i];
            Impl::Input& slot = impl.inputs[i];
            slot.type = baseType(variable);
            slot.length = variable.sqllen;
            slot.scale = variable.sqlscale;
            slot.subtype = variable.sqlsubtype;
            // Unbound, a parameter is NULL.
            slot.indicator = -1;
            // Eight spare bytes keep the buffer from being empty, so data() points at real storage
            // even for a length of 0.
            slot.buffer.assign(static_cast<std::size_t>(std::max<short>(slot.length, 0)) + 8, '\0');
            variable.sqltype = static_cast<short>(slot.type | 1);
            variable.sqldata = slot.buffer.data();
            variable.sqlind = &slot.indicator;
        }
    } catch (...) {
        // Frees the handle and unregisters, so a failed prepare leaves the object unprepared; the
        // error then goes on to the caller.
        release();
        throw;
    }
    // Set last, so the text is recorded only once the whole preparation has succeeded.
    m_sql = sql;
}

void FirebirdStatement::setValueLimit(std::size_t bytes)
{
    m_impl->valueLimit = bytes;
}

FirebirdStatement::Kind FirebirdStatement::kind() const
{
    return m_impl->kind;
}

int FirebirdStatement::statementType() const
{
    return m_impl->type;
}

std::size_t FirebirdStatement::parameterCount() const
{
    return m_impl->inputs.size();
}

const std::vector<PacketField>& FirebirdStatement::fields()
{
    Impl& impl = *m_impl;
    if (!impl.fields) {
        std::vector<PacketField> fields;
        // Without a prepared statement there is no output area, and the list of fields is empty.
        const auto count = impl.output ? static_cast<std::size_t>(impl.output->sqld) : 0;
        fields.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const XSQLVAR& column = impl.output->sqlvar[i];
            std::optional<PacketField> field = fieldOf(column);
            if (!field)
                fail(formatMessage("Field '%s' is of a type the data set cannot hold (%s)",
                                   {std::string(column.aliasname,
                                                static_cast<std::size_t>(column.aliasname_length)),
                                    firebirdTypeName(baseType(column))}));
            fields.push_back(std::move(*field));
        }
        makeNamesUnique(fields);
        impl.fields = std::move(fields);
    }
    return *impl.fields;
}

namespace {

ISC_QUAD writeBlob(isc_db_handle* attachment, isc_tr_handle* transaction, const std::string& bytes)
{
    ISC_STATUS_ARRAY status;
    detail::WriteBlobHandle blob;
    ISC_QUAD id{};
    // The new blob's id belongs to this transaction, so the statement that stores it must run in
    // the same one.
    isc_create_blob2(status, attachment, transaction, blob.address(), &id, 0, nullptr);
    checkIBStatus(status);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A segment's length is 16 bits, so the value goes in pieces: 70,000 bytes become 32,767,
        // 32,767 and 4,466. An empty value writes no segment and leaves an empty blob.
        const auto length =
            static_cast<unsigned short>(std::min<std::size_t>(bytes.size() - written, 32767));
        isc_put_segment(status, blob.address(), length, bytes.data() + written);
        checkIBStatus(status);
        written += length;
    }
    // Closing completes the blob. After an earlier failure this line is not reached, and the
    // handle's owner cancels the blob instead.
    isc_close_blob(status, blob.address());
    checkIBStatus(status);
    return id;
}

void readBlob(isc_db_handle* attachment, isc_tr_handle* transaction, ISC_QUAD id,
              std::string& bytes, std::size_t limit)
{
    ISC_STATUS_ARRAY status;
    detail::ReadBlobHandle blob;
    isc_open_blob2(status, attachment, transaction, blob.address(), &id, 0, nullptr);
    checkIBStatus(status);
    bytes.clear();
    char segment[32768];
    while (true) {
        unsigned short length = 0;
        const ISC_STATUS result = isc_get_segment(
            status, blob.address(), &length, static_cast<unsigned short>(sizeof segment), segment);
        if (result == isc_segstr_eof)
            break;
        // isc_segment is no failure: the segment is longer than the buffer, and the next call
        // brings more of it.
        if (result != 0 && result != isc_segment)
            throwIBError(status);
        // Checked before appending, so the value never grows past the limit: with a limit of
        // 40,000, 32,768 bytes held and 10,000 arriving make 42,768 and throw. Assigning a new
        // string first gives back the memory already taken.
        if (limit > 0 && bytes.size() + length > limit) {
            bytes = std::string();
            throw EAnswerTooLarge(limit);
        }
        bytes.append(segment, length);
    }
}

template <class Value> void store(std::vector<char>& buffer, const Value& value)
{
    buffer.resize(sizeof(Value));
    std::memcpy(buffer.data(), &value, sizeof(Value));
}

} // namespace

void FirebirdStatement::bind(TIBTransaction& transaction, std::size_t index, const Variant& value,
                             TFieldType dataType, const std::string& parameterName)
{
    Impl& impl = *m_impl;
    // index counts from 0 and the message from 1: with two parameters, index 2 is reported as
    // parameter 3. A released statement has no inputs, so it fails here before its missing area is
    // touched.
    if (index >= impl.inputs.size())
        fail(formatMessage("The statement has no parameter %s", {std::to_string(index + 1)}));
    XSQLVAR& variable = impl.input->sqlvar[index];
    Impl::Input& slot = impl.inputs[index];
    const short described = slot.type;
    slot.indicator = 0;
    // An earlier bind may have left another scale or subtype in the descriptor, so both are set
    // afresh before the value's kind decides.
    variable.sqlscale = 0;
    variable.sqlsubtype = slot.subtype;
    switch (value.kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
        slot.indicator = -1;
        slot.buffer.assign(static_cast<std::size_t>(std::max<short>(slot.length, 0)) + 8, '\0');
        // A NULL goes with the described type, length and scale, since it has no type of its own
        // to send.
        variable.sqltype = static_cast<short>(described | 1);
        variable.sqllen = slot.length;
        variable.sqlscale = slot.scale;
        break;
    case VariantKind::Boolean:
        // A parameter of another type gets the truth value as an integer, through the next case.
        if (described == SQL_BOOLEAN) {
            slot.buffer.assign(1, static_cast<char>(value.asInt64()));
            variable.sqltype = static_cast<short>(SQL_BOOLEAN | 1);
            variable.sqllen = 1;
            break;
        }
        [[fallthrough]];
    case VariantKind::Integer:
        // Sent as 64 bits whatever the parameter's type; the server converts to the type it needs
        // and reports a value that does not fit.
        store(slot.buffer, static_cast<ISC_INT64>(value.asInt64()));
        variable.sqltype = static_cast<short>(SQL_INT64 | 1);
        variable.sqllen = 8;
        break;
    case VariantKind::Currency:
        // Four decimals, exactly as the value holds them.
        store(slot.buffer, static_cast<ISC_INT64>(value.currencyUnits()));
        variable.sqltype = static_cast<short>(SQL_INT64 | 1);
        variable.sqllen = 8;
        // The value goes as a scaled integer, with no detour through floating point: 12.34 is
        // 123400 with scale -4.
        variable.sqlscale = -4;
        break;
    case VariantKind::Float: {
        const double number = value.toDouble(RegionalSettings::englishUnitedStates());
        store(slot.buffer, number);
        variable.sqltype = static_cast<short>(SQL_DOUBLE | 1);
        variable.sqllen = 8;
        break;
    }
    case VariantKind::DateTime: {
        ISC_DATE date = 0;
        ISC_TIME time = 0;
        fromDateTime(value.toDateTime(RegionalSettings::englishUnitedStates()), date, time);
        // The declared data type chooses which part is sent: ftDate drops the time of day, ftTime
        // drops the date, and any other type sends both as a timestamp.
        if (dataType == ftDate) {
            store(slot.buffer, date);
            variable.sqltype = static_cast<short>(SQL_TYPE_DATE | 1);
            variable.sqllen = 4;
        } else if (dataType == ftTime) {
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
        const std::string text = value.toString(RegionalSettings::englishUnitedStates());
        if (described == SQL_BLOB) {
            // The text is written as a blob at once, and only its 8-byte id is bound. So the
            // transaction must be active already, and must be the one the statement later runs in.
            store(slot.buffer,
                  writeBlob(impl.attachmentHandle(),
                            static_cast<isc_tr_handle*>(transaction.nativeHandle()), text));
            variable.sqltype = static_cast<short>(SQL_BLOB | 1);
            variable.sqllen = 8;
            break;
        }
        // sqllen is a signed 16-bit number, so 32,767 bytes is the most it can state.
        if (text.size() > 32767)
            fail(formatMessage("The value of parameter '%s' is too long", {parameterName}));
        slot.buffer.assign(text.begin(), text.end());
        // An empty text is sent with length 0, but sqldata still needs storage to point at.
        if (slot.buffer.empty())
            slot.buffer.push_back('\0');
        // For text the subtype names a character set. A number's subtype means something else and
        // would be misread as one, so it is cleared.
        if (described != SQL_TEXT && described != SQL_VARYING)
            variable.sqlsubtype = 0;
        variable.sqltype = static_cast<short>(SQL_TEXT | 1);
        variable.sqllen = static_cast<short>(text.size());
        break;
    }
    case VariantKind::Array:
        fail(formatMessage("Parameter '%s' holds a value the statement cannot take",
                           {parameterName}));
    }
    // Set again at each bind, because filling the buffer may have moved its storage.
    variable.sqldata = slot.buffer.data();
    variable.sqlind = &slot.indicator;
}

void FirebirdStatement::run(TIBTransaction& transaction, bool cursor)
{
    Impl& impl = *m_impl;
    if (!prepared())
        fail("The statement is not prepared");
    // A statement with an open cursor cannot be executed again, so the cursor of the previous run
    // is closed first.
    closeCursor();
    // Kept after the call, since readRow opens the row's blobs in this transaction; it must still
    // be active when rows are read.
    impl.transaction = static_cast<isc_tr_handle*>(transaction.nativeHandle());
    ISC_STATUS_ARRAY status;
    // Without a cursor, output values (if any) arrive at once.
    isc_dsql_execute2(status, impl.transaction, impl.statement.address(), impl.dialect,
                      impl.input.get(),
                      !cursor && impl.output->sqld > 0 ? impl.output.get() : nullptr);
    checkIBStatus(status);
    // Set only after success, so a failed execute leaves no cursor for fetch or closeCursor to act
    // on.
    impl.cursorOpen = cursor;
}

void FirebirdStatement::execute(TIBTransaction& transaction)
{
    run(transaction, false);
}

void FirebirdStatement::openCursor(TIBTransaction& transaction)
{
    run(transaction, true);
}

bool FirebirdStatement::fetch(PacketSink& sink)
{
    Impl& impl = *m_impl;
    if (!impl.cursorOpen)
        return false;
    ISC_STATUS_ARRAY status;
    const ISC_STATUS fetched =
        isc_dsql_fetch(status, impl.statement.address(), impl.dialect, impl.output.get());
    // 100 is the client's sign for no more rows, not an error. Closing here makes further calls
    // return false without asking the client again.
    if (fetched == 100) {
        closeCursor();
        return false;
    }
    checkIBStatus(status);
    readRow(sink);
    return true;
}

void FirebirdStatement::putRow(PacketSink& sink)
{
    // For the values a run without a cursor left in the output area; it fetches nothing, so
    // execute must have succeeded before.
    readRow(sink);
}

void FirebirdStatement::closeCursor()
{
    Impl& impl = *m_impl;
    if (!impl.cursorOpen)
        return;
    // Cleared before the client is called, so the cursor counts as closed whatever the client
    // answers. On a stale attachment it has already gone with the connection.
    impl.cursorOpen = false;
    if (impl.stale())
        return;
    ISC_STATUS_ARRAY ignored;
    // DSQL_close keeps the statement prepared for another run, and its status is dropped.
    isc_dsql_free_statement(ignored, impl.statement.address(), DSQL_close);
}

void FirebirdStatement::readRow(PacketSink& sink)
{
    Impl& impl = *m_impl;
    const std::size_t count = impl.row.size();
    for (std::size_t i = 0; i < count; ++i) {
        const XSQLVAR& column = impl.output->sqlvar[i];
        const char* data = column.sqldata;
        PacketValue& value = impl.row[i];
        const short type = baseType(column);
        // Tested before the data is read, because the storage of a NULL column holds nothing of
        // this row.
        if (impl.columnNulls[i] < 0 || type == SQL_NULL) {
            value = PacketValue{};
            continue;
        }
        switch (type) {
        case SQL_SHORT:
            // Whole numbers go over unscaled: 12.34 in a NUMERIC(9,2) arrives as 1234, and the
            // field's scale from fieldOf says where the decimal point stands.
            value = PacketValue::ofWhole(readAs<std::int16_t>(data));
            break;
        case SQL_LONG:
            value = PacketValue::ofWhole(readAs<std::int32_t>(data));
            break;
        case SQL_INT64:
            value = PacketValue::ofWhole(readAs<std::int64_t>(data));
            break;
        case SQL_FLOAT:
            value = PacketValue::ofReal(static_cast<double>(readAs<float>(data)));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            value = PacketValue::ofReal(readAs<double>(data));
            break;
        case SQL_TEXT:
            // A CHAR is handed over in its full length, with the blanks that pad it.
            value = PacketValue::ofText(
                std::string_view(data, static_cast<std::size_t>(column.sqllen)));
            break;
        case SQL_VARYING:
            // The first two bytes hold the actual length and the text follows. The view points
            // into columnStorage, so it holds only until the next fetch overwrites it.
            value = PacketValue::ofText(std::string_view(data + 2, readAs<unsigned short>(data)));
            break;
        case SQL_TYPE_DATE:
            value = PacketValue::ofReal(toDateTime(readAs<ISC_DATE>(data), 0));
            break;
        case SQL_TYPE_TIME:
            value =
                PacketValue::ofReal(static_cast<double>(readAs<ISC_TIME>(data)) / kTimeUnitsPerDay);
            break;
        case SQL_TIMESTAMP: {
            const auto stamp = readAs<ISC_TIMESTAMP>(data);
            value = PacketValue::ofReal(toDateTime(stamp.timestamp_date, stamp.timestamp_time));
            break;
        }
        case SQL_BOOLEAN:
            value = PacketValue::ofTruth(*data != 0);
            break;
        case SQL_BLOB:
            // The column itself holds only the blob's id; its bytes are fetched now, within the
            // value limit, into this column's own string.
            readBlob(impl.attachmentHandle(), impl.transaction, readAs<ISC_QUAD>(data),
                     impl.blobs[i], impl.valueLimit);
            value = PacketValue::ofText(impl.blobs[i]);
            break;
        default:
            value = PacketValue{};
            break;
        }
    }
    // The sink gets pointers into storage that the next row reuses, so it has to take what it
    // needs during this call.
    sink.rowValues(impl.row.data(), count);
}

} // namespace vek
