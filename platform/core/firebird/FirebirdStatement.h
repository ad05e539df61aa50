#pragma once

#include "platform/core/dataset/FieldType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vek {

class PacketSink;
class TIBDatabase;
class TIBTransaction;
class Variant;
struct PacketField;

/// One prepared statement of the Firebird client on one attachment: it owns its statement
/// handle and the blob handles it opens, and frees them when it goes. Prepare, bind, execute
/// and fetch are separate steps, so that a statement prepared once runs many times with new
/// values. The text goes to Firebird as it stands: parameters are positional ("?").
///
/// The result columns become packet fields named by their aliases (a repeated name gets "_1",
/// "_2" ...): SMALLINT ftSmallint, INTEGER ftInteger, BIGINT ftLargeint; NUMERIC and DECIMAL
/// ftBCD with up to four decimals, ftFMTBcd with more (the values their unscaled integers);
/// FLOAT and DOUBLE PRECISION ftFloat; CHAR ftFixedChar, VARCHAR ftString; DATE ftDate, TIME
/// ftTime, TIMESTAMP ftDateTime (TDateTime values); BOOLEAN ftBoolean; text blobs ftMemo, other
/// blobs ftBlob. Failures of the client are EIBError; the others EDatabaseError, starting with
/// the statement's name and ": " when it has one. Not thread-safe.
class FirebirdStatement
{
public:
    enum class Kind { Select, ExecuteProcedure, Other };

    explicit FirebirdStatement(std::string name = {});
    ~FirebirdStatement();
    FirebirdStatement(const FirebirdStatement&) = delete;
    FirebirdStatement& operator=(const FirebirdStatement&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    /// Prepares sql on the database's attachment, in transaction (in progress); a statement
    /// prepared before is freed first. A text longer than 65,535 bytes goes NUL-terminated, so
    /// such a text holding a NUL fails "The statement is too long".
    void prepare(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql);
    /// Whether a statement is prepared and its attachment is still the one it was prepared on
    /// (not detached and attached again since).
    bool prepared() const;
    /// The text last prepared.
    const std::string& sql() const { return m_sql; }
    /// Frees the statement; never throws. A statement whose attachment went is let go without
    /// a call to the client.
    void release();

    Kind kind() const;
    /// The engine's type of the prepared statement (isc_info_sql_stmt_select,
    /// isc_info_sql_stmt_select_for_upd, isc_info_sql_stmt_ddl ...); 0 when none is prepared.
    int statementType() const;
    std::size_t parameterCount() const;
    /// The result columns as packet fields; a column of a type no packet holds (ARRAY) throws
    /// EDatabaseError "Field '<name>' is of a type the data set cannot hold (ARRAY)".
    const std::vector<PacketField>& fields();

    /// Binds parameter index (from 0) to value, in the value's own form: whole numbers and
    /// currency exactly as 64-bit integers (currency with four decimals), floating point as
    /// DOUBLE PRECISION, a date-time as DATE, TIME or TIMESTAMP by dataType, text as text (or
    /// a new blob in transaction, when the statement expects one), Boolean as BOOLEAN or 1 and
    /// 0. Firebird converts it to what the statement expects, or refuses it. parameterName
    /// names the value in messages. A parameter never bound is NULL.
    void bind(TIBTransaction& transaction, std::size_t index, const Variant& value,
              TFieldType dataType, const std::string& parameterName);

    /// Runs a statement that opens no cursor. One with output values (EXECUTE PROCEDURE, a
    /// RETURNING clause) answers them at once: putRow hands them over.
    void execute(TIBTransaction& transaction);
    /// Opens the cursor of a select in transaction; fetch reads its rows.
    void openCursor(TIBTransaction& transaction);
    /// Hands the next row of the open cursor to sink (rowValues); false, with the cursor
    /// closed, when there is none left.
    bool fetch(PacketSink& sink);
    /// Hands the output values of an executed procedure to sink, as one row.
    void putRow(PacketSink& sink);
    /// Closes the cursor, if open; never throws.
    void closeCursor();

    /// The most bytes fetch reads of one blob value (0, the default, for no limit): a longer
    /// one fails EAnswerTooLarge before more of it is read.
    void setValueLimit(std::size_t bytes);

private:
    [[noreturn]] void fail(const std::string& message) const;
    /// Executes the statement in transaction, opening its cursor or not.
    void run(TIBTransaction& transaction, bool cursor);
    void readRow(PacketSink& sink);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_name;
    std::string m_sql;
};

} // namespace vek
