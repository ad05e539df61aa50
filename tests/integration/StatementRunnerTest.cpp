/*
 * Runs a StatementRunner on a Firebird file and checks the packet it fills, the errors it raises
 * and what becomes of its prepared statement. The fixture commits a table with one full row and
 * one of nulls and hands the runner its database and transaction. A test then sets the text,
 * creates the parameters the text names, calls open or openCursor and reads packet(). The
 * transaction stays the fixture's: a run starts it when none is in progress and leaves it open, so
 * tests commit before they reconnect or count prepared statements. Column types, bindings and
 * kinds of command are driven from tables.
 */
#include "platform/core/firebird/StatementRunner.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/DateTime.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"
#include "support/SqlRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using vek::DataPacket;
using vek::EDatabaseError;
using vek::EIBError;
using vek::FieldValue;
using vek::StatementRunner;
using vek::TIBDatabase;
using vek::TIBTransaction;
using vek::test::DatabaseFile;

// A database with one table of every type a result can carry, and its own connection.
class StatementRunnerTest : public ::testing::Test
{
protected:
    // Ends with a commit, so each test begins without a transaction in progress; the test of who
    // starts one relies on that.
    void SetUp() override
    {
        m_file = std::make_unique<DatabaseFile>("runner", DatabaseFile::Empty);
        m_database.setDatabaseName(m_file->path());
        m_database.setParams({"user_name=SYSDBA"});
        m_database.open();
        m_transaction.setDefaultDatabase(&m_database);
        m_transaction.startTransaction();
        execute(
            "CREATE TABLE t ("
            " id INTEGER NOT NULL, small_v SMALLINT, big_v BIGINT,"
            " total NUMERIC(15,2), quantity DECIMAL(18,4), rate NUMERIC(9,6), tiny NUMERIC(4,1),"
            " dbl DOUBLE PRECISION, flt FLOAT, fixed_v CHAR(5), name VARCHAR(10),"
            " day_v DATE, hour_v TIME, stamp TIMESTAMP, flag BOOLEAN,"
            " memo BLOB SUB_TYPE TEXT, bytes BLOB SUB_TYPE BINARY)");
        // The table must be committed before Firebird accepts rows for it.
        m_transaction.commit();
        m_transaction.startTransaction();
        // The values sit on edges: 9007199254740993 is two to the 53rd plus one, which a double
        // cannot hold, the accented letters are single Windows-1252 bytes, the timestamp lies
        // before day zero, and the binary blob starts with a NUL byte.
        execute("INSERT INTO t VALUES (1, -7, 9007199254740993, 1234.56, -12.3456, 3.141593, 99.9,"
                " 0.1, 1.5, 'ab', 'S\xE3o Jo\xE3o', DATE '2024-03-15', TIME '14:30:15.1230',"
                " TIMESTAMP '1899-12-29 06:00:00', TRUE, 'Mem\xF3ria', x'00FF10')");
        // Row 2 has nothing but its id and serves as the row of nulls.
        execute("INSERT INTO t (id) VALUES (2)");
        m_transaction.commit();
        m_runner.setDatabase(&m_database);
        m_runner.setTransaction(&m_transaction);
    }

    void execute(const std::string& sql) { vek::test::executeSql(m_database, m_transaction, sql); }

    // Members are destroyed from the last to the first, so the runner goes before the transaction
    // and database it was given, and the file goes last. Keep this order when adding members.
    std::unique_ptr<DatabaseFile> m_file;
    TIBDatabase m_database{nullptr};
    TIBTransaction m_transaction{nullptr};
    StatementRunner m_runner{"Runner"};
};

// What one column must look like in a packet. The column may also be an expression, and value is
// in the packet's own form: a scaled number is a whole number of its smallest unit.
struct TypeCase
{
    const char* name;
    const char* column;
    vek::TFieldType type;
    int size;
    int scale;
    FieldValue value;
};

// 1234.56 with scale 2 is 123456, and 3.141593 with scale 6 is 3141593. Up to four decimals come
// as ftBCD, six as ftFMTBcd. Sizes 4, 9 and 18 are the digits of Firebird's 16, 32 and 64 bit
// storage, so NUMERIC(15,2) reports 18. Dates count days from 30 December 1899; six in the morning
// one day earlier is -1.25, day -1 with a quarter day written after it. The product adds its
// scales, 2 and 4: -15241.383936 becomes -15241383936.
const TypeCase kTypes[] = {
    {"Integer", "id", vek::ftInteger, 0, 0, std::int64_t{1}},
    {"Smallint", "small_v", vek::ftSmallint, 0, 0, std::int64_t{-7}},
    {"Bigint", "big_v", vek::ftLargeint, 0, 0, std::int64_t{9007199254740993}},
    {"Numeric152ExactInHundredths", "total", vek::ftBCD, 18, 2, std::int64_t{123456}},
    {"Decimal184ExactInTenThousandths", "quantity", vek::ftBCD, 18, 4, std::int64_t{-123456}},
    {"SixDecimalsAreFmtBcd", "rate", vek::ftFMTBcd, 9, 6, std::int64_t{3141593}},
    {"SmallNumeric", "tiny", vek::ftBCD, 4, 1, std::int64_t{999}},
    {"Double", "dbl", vek::ftFloat, 0, 0, 0.1},
    {"Float", "flt", vek::ftFloat, 0, 0, 1.5},
    {"CharKeepsItsBlanks", "fixed_v", vek::ftFixedChar, 5, 0, std::string("ab   ")},
    {"VarcharInWindows1252", "name", vek::ftString, 10, 0, std::string("S\xE3o Jo\xE3o")},
    {"Date", "day_v", vek::ftDate, 0, 0, 45366.0},
    {"Time", "hour_v", vek::ftTime, 0, 0, (14 * 3600 + 30 * 60 + 15.123) / 86400.0},
    {"TimestampBeforeDayZero", "stamp", vek::ftDateTime, 0, 0, -1.25},
    {"Boolean", "flag", vek::ftBoolean, 0, 0, true},
    {"TextBlob", "memo", vek::ftMemo, 0, 0, std::string("Mem\xF3ria")},
    {"BinaryBlob", "bytes", vek::ftBlob, 0, 0, std::string("\x00\xFF\x10", 3)},
    {"SumOfScaledProductIsFmtBcd", "sum(total * quantity)", vek::ftFMTBcd, 18, 6,
     std::int64_t{-15241383936}},
};

class StatementRunnerTypes : public StatementRunnerTest,
                             public ::testing::WithParamInterface<TypeCase>
{
};

TEST_P(StatementRunnerTypes, MapOntoPacketFieldsWithTheirValuesAndNulls)
{
    const TypeCase& row = GetParam();
    // A parenthesis marks the aggregate, which is grouped by id and so still gives one row for the
    // id asked for.
    m_runner.setCommandText(
        std::string("select ") + row.column + " as v from t where id = :id" +
        (std::string(row.column).find('(') != std::string::npos ? " group by id" : ""));
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(1);
    m_runner.open();
    const DataPacket& packet = m_runner.packet();
    ASSERT_EQ(packet.fields.size(), 1u);
    EXPECT_EQ(packet.fields[0].name, "V");
    EXPECT_EQ(packet.fields[0].type, row.type);
    EXPECT_EQ(packet.fields[0].size, row.size);
    EXPECT_EQ(packet.fields[0].scale, row.scale);
    ASSERT_EQ(packet.rows.size(), 1u);
    const FieldValue& value = packet.rows[0][0];
    // Doubles are compared within 1e-9, which for a time of day is about 86 microseconds, less
    // than Firebird's step of 100. Everything else must match exactly, including the kind of value
    // held.
    if (const double* number = std::get_if<double>(&row.value)) {
        ASSERT_TRUE(std::holds_alternative<double>(value));
        EXPECT_NEAR(std::get<double>(value), *number, 1e-9);
    } else {
        EXPECT_EQ(value, row.value);
    }
    // The key column cannot be null, so the second half has nothing to check for it.
    if (std::string(row.column) == "id")
        return;
    // The row without values: every column is null.
    m_runner.params()[0].setAsInteger(2);
    m_runner.open();
    ASSERT_EQ(m_runner.packet().rows.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m_runner.packet().rows[0][0]));
}

INSTANTIATE_TEST_SUITE_P(Table, StatementRunnerTypes, ::testing::ValuesIn(kTypes),
                         vek::test::byName);

TEST_F(StatementRunnerTest, ParametersAreRealParametersOfEveryKind)
{
    // A value that would break the statement if it were written into the text.
    m_runner.setCommandText("select id from t where name = :name or name = :quote"
                            " or day_v = :day or dbl = :dbl or total = :total or :none is null");
    m_runner.params()
        .createParam(vek::ftString, "name", vek::ptInput)
        .setAsString("S\xE3o Jo\xE3o");
    m_runner.params().createParam(vek::ftString, "quote", vek::ptInput).setAsString("x' or 1=1");
    m_runner.params().createParam(vek::ftDate, "day", vek::ptInput).setAsDate(45366.0);
    m_runner.params().createParam(vek::ftFloat, "dbl", vek::ptInput).setAsFloat(0.1);
    m_runner.params().createParam(vek::ftCurrency, "total", vek::ptInput).setAsCurrency(1234.56);
    // Created without a value, so it goes to Firebird as null.
    m_runner.params().createParam(vek::ftInteger, "none", vek::ptInput);
    m_runner.open();
    EXPECT_EQ(m_runner.packet().rows.size(), 2u); // ":none is null" holds for every row

    // The text stays one value: no row has that name.
    m_runner.params()[5].setAsInteger(3);
    m_runner.params()[0].setAsString("x' or 1=1");
    m_runner.params()[2].setValue(vek::Variant::null());
    m_runner.params()[3].setValue(vek::Variant::null());
    m_runner.params()[4].setValue(vek::Variant::null());
    m_runner.open();
    EXPECT_TRUE(m_runner.packet().rows.empty());
}

// Whole numbers and currency reach Firebird exactly: a value a double cannot hold finds its
// row, and its neighbour does not.
struct BindingCase
{
    const char* name;
    const char* column;
    void (*set)(vek::TParam&);
    bool finds;
};

// The neighbours 9007199254740992 and 9007199254740994 are doubles, while the value between them
// is not and would be rounded to the lower one. A trip through double anywhere would therefore
// miss the row or find it for a neighbour. The currency pair does the same one unit apart in the
// fourth decimal.
const BindingCase kBindings[] = {
    {"BigintTwoToThe53PlusOne", "big_v", [](vek::TParam& p) { p.setAsLargeInt(9007199254740993); },
     true},
    {"BigintItsNeighbourBelow", "big_v", [](vek::TParam& p) { p.setAsLargeInt(9007199254740992); },
     false},
    {"BigintItsNeighbourAbove", "big_v", [](vek::TParam& p) { p.setAsLargeInt(9007199254740994); },
     false},
    {"BigintAsAWholeVariant", "big_v",
     [](vek::TParam& p) { p.setValue(vek::Variant(std::int64_t{9007199254740993})); }, true},
    {"CurrencyFourDecimals", "quantity", [](vek::TParam& p) { p.setAsCurrency(-12.3456); }, true},
    {"CurrencyOneTenThousandthOff", "quantity", [](vek::TParam& p) { p.setAsCurrency(-12.3455); },
     false},
    {"SmallintNegative", "small_v", [](vek::TParam& p) { p.setAsSmallInt(-7); }, true},
    {"BooleanAsBoolean", "flag", [](vek::TParam& p) { p.setAsBoolean(true); }, true},
};

class StatementRunnerBinding : public StatementRunnerTest,
                               public ::testing::WithParamInterface<BindingCase>
{
};

TEST_P(StatementRunnerBinding, WholeNumbersAndCurrencyAreExact)
{
    const BindingCase& row = GetParam();
    m_runner.setCommandText(std::string("select id from t where ") + row.column + " = :v");
    // The type starts as ftUnknown, so what is bound depends on the setter that the row calls.
    row.set(m_runner.params().createParam(vek::ftUnknown, "v", vek::ptInput));
    m_runner.open();
    // Row 2 holds null in these columns and never equals a parameter, so one row found can only be
    // row 1.
    ASSERT_EQ(m_runner.packet().rows.size(), row.finds ? 1u : 0u);
    if (row.finds) {
        EXPECT_EQ(m_runner.packet().rows[0][0], FieldValue(std::int64_t{1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatementRunnerBinding, ::testing::ValuesIn(kBindings),
                         vek::test::byName);

TEST_F(StatementRunnerTest, RepeatedNamesAndQuotedPlaceholders)
{
    // The quoted :id is text and must not be replaced, while the other two take their value from
    // one parameter. With 2, row 2 matches by id and row 1 by id + 1, which makes two rows.
    m_runner.setCommandText("select ':id' as text_v, id from t where id = :id or id + 1 = :id");
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(2);
    m_runner.open();
    const DataPacket& packet = m_runner.packet();
    ASSERT_EQ(packet.rows.size(), 2u);
    EXPECT_EQ(packet.rows[0][0], FieldValue(std::string(":id")));
}

TEST_F(StatementRunnerTest, ColumnsOfOneNameGetSuffixes)
{
    // The third column reads small_v under the alias id, so it is the resulting name and not the
    // source column that has to be made unique.
    m_runner.setCommandText("select id, id, small_v as id from t where id = 1");
    m_runner.open();
    const DataPacket& packet = m_runner.packet();
    ASSERT_EQ(packet.fields.size(), 3u);
    EXPECT_EQ(packet.fields[0].name, "ID");
    EXPECT_EQ(packet.fields[1].name, "ID_1");
    EXPECT_EQ(packet.fields[2].name, "ID_2");
}

TEST_F(StatementRunnerTest, MissingParameterIsNamed)
{
    // No parameter is created here. Setting the text does not supply one, and open reports the
    // first name it cannot find, prefixed with the name the runner was constructed with.
    m_runner.setCommandText("select id from t where id = :id");
    EXPECT_THROW_KIND(m_runner.open(), EDatabaseError, "Runner: Parameter 'id' not found");
    EXPECT_FALSE(m_runner.active());
}

TEST_F(StatementRunnerTest, StatementErrorCarriesFirebirdsText)
{
    m_runner.setCommandText("select nothing from t");
    EXPECT_THROW_KIND(
        m_runner.open(), EIBError,
        ::testing::AllOf(::testing::HasSubstr("Column unknown"), ::testing::HasSubstr("NOTHING")));
    EXPECT_FALSE(m_runner.active());
    // The runner works again once the text is mended.
    m_runner.setCommandText("select id from t order by id");
    m_runner.open();
    EXPECT_EQ(m_runner.packet().rows.size(), 2u);
}

TEST_F(StatementRunnerTest, CommandWithoutRowsIsRefusedBeforeItRuns)
{
    m_runner.setCommandText("delete from t");
    EXPECT_THROW_KIND(m_runner.open(), EDatabaseError,
                      "Runner: CommandText does not return a result set");
    // Had the delete run, this commit would have made it last and the count below would be 0.
    m_transaction.commit();
    m_transaction.startTransaction();
    EXPECT_EQ(vek::test::selectRows(m_database, m_transaction,
                                    "select cast(count(*) as varchar(5)) from t")[0][0],
              "2");
}

// openCursor runs a select as open does; any other command it prepares only, so that its caller
// may run it another way.
struct CursorCase
{
    const char* name;
    const char* sql;
    bool runs;
};

// The commands marked false would each empty the table if they were run, which the row count at
// the end of the test would show.
const CursorCase kCursorCases[] = {
    {"Select", "select id from t order by id", true},
    {"SelectForUpdate", "select id from t order by id for update", true},
    {"Delete", "delete from t", false},
    {"ExecuteProcedure", "execute procedure twice(1)", false},
    {"ExecuteBlockWithoutSuspend", "execute block as begin delete from t; end", false},
};

class StatementRunnerCursor : public StatementRunnerTest,
                              public ::testing::WithParamInterface<CursorCase>
{
};

TEST_P(StatementRunnerCursor, RunsOnlySelects)
{
    // The procedure has to be committed before a statement can call it. It is created for every
    // case, so the set-up does not depend on the row.
    m_transaction.startTransaction();
    execute("create procedure twice (x integer) returns (y integer) as begin"
            " delete from t; y = x * 2; end");
    m_transaction.commit();
    m_runner.setCommandText(GetParam().sql);
    EXPECT_EQ(m_runner.openCursor(), GetParam().runs);
    EXPECT_EQ(m_runner.active(), GetParam().runs);
    EXPECT_EQ(m_runner.packet().rows.size(), GetParam().runs ? 2u : 0u);
    // Nothing was deleted: only the select ran.
    EXPECT_EQ(vek::test::selectRows(m_database, m_transaction,
                                    "select cast(count(*) as varchar(5)) from t")[0][0],
              "2");
    // The count above ran in this same transaction, so it would have seen even an uncommitted
    // delete. The rollback then ends what openCursor and the count left open.
    m_transaction.rollback();
}

INSTANTIATE_TEST_SUITE_P(Table, StatementRunnerCursor, ::testing::ValuesIn(kCursorCases),
                         vek::test::byName);

TEST_F(StatementRunnerTest, WithoutParamCheckTheTextGoesAsItStands)
{
    // The colons are the block's own variables; Params stays unused.
    m_runner.setParamCheck(false);
    // With i at 2 the block counts the ids 1 and 2, so it returns one row holding 2.
    m_runner.setCommandText("execute block returns (n integer) as declare i integer = 2; begin"
                            " select count(*) from t where id <= :i into :n; suspend; end");
    ASSERT_TRUE(m_runner.openCursor());
    ASSERT_EQ(m_runner.packet().rows.size(), 1u);
    EXPECT_EQ(m_runner.packet().rows[0][0], FieldValue(std::int64_t{2}));
    // With the check, the variables become parameters, which Firebird refuses in a block.
    m_runner.setParamCheck(true);
    EXPECT_THROW(m_runner.open(), EIBError);
}

TEST_F(StatementRunnerTest, TextLongerThanSixtyFourKilobytesRuns)
{
    std::string sql = "select id from t where id = 1";
    // The padding is an SQL comment, which makes the text longer than a 16 bit length can tell
    // (65535) without changing what it selects.
    sql += " /*" + std::string(70000, 'x') + "*/";
    m_runner.setCommandText(sql);
    m_runner.open();
    EXPECT_EQ(m_runner.packet().rows.size(), 1u);
    // A longer text goes NUL-terminated, which one holding a NUL cannot.
    m_runner.setCommandText(sql + std::string(1, '\0'));
    EXPECT_THROW_KIND(m_runner.open(), EDatabaseError, "Runner: The statement is too long");
}

TEST_F(StatementRunnerTest, UsesTheTransactionInProgressOrStartsOne)
{
    m_runner.setCommandText("select id from t");
    ASSERT_FALSE(m_transaction.inTransaction());
    m_runner.open();
    EXPECT_TRUE(m_transaction.inTransaction());
    // Rows written in this transaction are seen: the runner read in it.
    execute("INSERT INTO t (id) VALUES (3)");
    m_runner.open();
    // The two committed rows and the one inserted but not committed; another transaction would
    // have seen 2.
    EXPECT_EQ(m_runner.packet().rows.size(), 3u);
    m_transaction.rollback();
}

// No handle of the statement outlives a call: a reconnect between two runs is harmless.
TEST_F(StatementRunnerTest, RunsAgainAfterAReconnect)
{
    m_runner.setCommandText("select id from t where id = :id");
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(1);
    m_runner.open();
    m_transaction.commit();
    m_database.close();
    m_database.open();
    // Text and parameters belong to the runner and survive the reconnect, so nothing has to be set
    // again.
    m_runner.open();
    EXPECT_EQ(m_runner.packet().rows.size(), 1u);
    m_transaction.commit();
    m_database.close();
}

// The statements of the runner's attachment whose text starts with prefix, by their ids, as
// the monitoring tables list them (a snapshot of a transaction of its own).
std::vector<std::string> statementIds(TIBDatabase& database, const std::string& prefix)
{
    // Firebird fills the monitoring tables once per transaction, so a reused one would keep
    // showing the old list. The query's own text starts with "select cast" and does not match the
    // prefixes used here.
    TIBTransaction look(nullptr);
    look.setDefaultDatabase(&database);
    look.startTransaction();
    std::vector<std::string> ids;
    for (const auto& row : vek::test::selectRows(
             database, look,
             "select cast(mon$statement_id as varchar(20)) from mon$statements"
             " where mon$attachment_id = current_connection and mon$sql_text starting with '" +
                 prefix + "'"))
        ids.push_back(row[0].value_or(""));
    look.commit();
    return ids;
}

// Kept prepared, the statement is the same one from run to run while its text and attachment
// stay; a new text, a reconnect or a failed run prepares it again.
TEST_F(StatementRunnerTest, KeptPreparedWhileTextAndAttachmentStay)
{
    // The runner sends a question mark in place of each named parameter, so the server lists the
    // statement in this form.
    const std::string prefix = "select id from t where id = ?";
    m_runner.setKeepPrepared(true);
    m_runner.setCommandText("select id from t where id = :id");
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(1);
    m_runner.open();
    m_transaction.commit();
    ASSERT_TRUE(m_runner.prepared());
    const std::vector<std::string> first = statementIds(m_database, prefix);
    ASSERT_EQ(first.size(), 1u);
    m_runner.params()[0].setAsInteger(2);
    m_runner.open();
    m_transaction.commit();
    EXPECT_EQ(m_runner.packet().rows.size(), 1u);
    // Firebird gives a newly prepared statement a new id, so the same id means the same statement
    // ran again.
    EXPECT_EQ(statementIds(m_database, prefix), first);

    // A new text: the old statement is freed, the new one prepared.
    m_runner.setCommandText("select id from t where id = :id or id = 2");
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(1);
    m_runner.open();
    m_transaction.commit();
    EXPECT_EQ(m_runner.packet().rows.size(), 2u);
    EXPECT_TRUE(statementIds(m_database, prefix + " or").size() == 1u);
    EXPECT_EQ(statementIds(m_database, prefix).size(), 1u); // only the new one is left

    // A reconnect: the statement of the old attachment is not used again.
    m_database.close();
    // The runner must forget the statement as soon as the attachment closes, not at the next open,
    // since its handle means nothing to a new attachment.
    EXPECT_FALSE(m_runner.prepared());
    m_database.open();
    m_runner.open();
    m_transaction.commit();
    EXPECT_EQ(m_runner.packet().rows.size(), 2u);
    EXPECT_TRUE(m_runner.prepared());

    // A failed run frees the statement; the next run prepares it again and works.
    m_runner.params().clear();
    EXPECT_THROW(m_runner.open(), EDatabaseError);
    EXPECT_FALSE(m_runner.prepared());
    m_runner.params().createParam(vek::ftInteger, "id", vek::ptInput).setAsInteger(1);
    m_runner.open();
    m_transaction.commit();
    EXPECT_EQ(m_runner.packet().rows.size(), 2u);
    m_database.close();
}

// A statement kept prepared lets go of a database destroyed before it, without calling it.
TEST_F(StatementRunnerTest, KeptStatementLetsGoOfADatabaseDestroyedFirst)
{
    // Held by pointer so that it can be destroyed while the runner and transaction that refer to
    // it are still alive. It is a second attachment to the fixture's file.
    auto database = std::make_unique<TIBDatabase>(nullptr);
    database->setDatabaseName(m_database.databaseName());
    database->setParams(m_database.params());
    database->open();
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(database.get());
    StatementRunner runner("R");
    runner.setKeepPrepared(true);
    runner.setDatabase(database.get());
    runner.setTransaction(&transaction);
    runner.setCommandText("select id from t");
    runner.open();
    // Ends the transaction before its database goes, so that the prepared statement is what is
    // left hanging on it.
    transaction.commit();
    ASSERT_TRUE(runner.prepared());
    database.reset();
    EXPECT_FALSE(runner.prepared());
}

TEST_F(StatementRunnerTest, NeedsDatabaseTransactionAndAttachment)
{
    // Each step supplies what the previous message asked for, which fixes the order of the checks:
    // database, then transaction, then connection. The messages carry this runner's own name, R.
    StatementRunner runner("R");
    runner.setCommandText("select id from t");
    EXPECT_THROW_KIND(runner.open(), EDatabaseError, "R: Database not assigned");
    runner.setDatabase(&m_database);
    EXPECT_THROW_KIND(runner.open(), EDatabaseError, "R: Transaction not assigned");
    runner.setTransaction(&m_transaction);
    m_database.close();
    EXPECT_THROW_KIND(runner.open(), EDatabaseError,
                      "R: Cannot run the statement: the database is not connected");
}

} // namespace
