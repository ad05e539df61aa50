/*
 * Fills a small table in a Firebird file, runs parameterised queries on it and compares the
 * outcome with rows or failure texts written in tables of cases. A case travels from its setter
 * through run(), which opens the query on a Side, then rowsOf() and shown(), which turn the result
 * into text, to an Outcome. A Side with an empty URL works on the file itself, one with a URL goes
 * through the server. The first suite shares one file and one server among its cases; the second
 * starts its own for each encoding and compression, as the encoding is fixed when the server
 * starts.
 */
#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"

#include "support/DatabaseFile.h"
#include "support/RecordingMessageSeam.h"
#include "support/RowName.h"
#include "support/SqlRows.h"
#include "support/WebServerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One query, the same parameters, run directly on the embedded engine and through the reference
// web server on the same database file: both modes must give the same rows, or fail alike.

namespace {

using vek::TInfoIBDatabase;
using vek::TInfoIBQuery;
using vek::TInfoIBTransaction;
using vek::TParam;
using vek::Variant;
using vek::test::DatabaseFile;

// The server is started with this password for SYSDBA and the web side logs in with it; the direct
// side passes an empty one.
const std::string kPassword = "both-modes";

// The name has an accent and an apostrophe, which the web path must quote and double.
const char* const kName = "S\xE3o Jo\xE3o d'\xC1vila";

// The rows are chosen to tell similar readings apart. Rows 1 and 2 hold mirrored days, 2024-02-01
// and 2024-01-02, so "01/02/2024" finds row 1 read day first and row 2 read month first. Their
// texts '1,5' and '1.500000000000000' show which way 1.5 was written as text. Row 3 has only its
// id, which leaves its other columns null.
void createTable(const std::string& path)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    // The accented literals below are single WIN1252 bytes, such as \xE3, so the connection has to
    // declare that character set for the engine to read them rightly.
    database.setParams({"user_name=SYSDBA", "lc_ctype=WIN1252"});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    for (const std::string& sql : {
             std::string("create table valores (id integer, texto varchar(30), dia date,"
                         " dbl double precision, total numeric(15, 2), nome varchar(40),"
                         " hora time, momento timestamp)"),
             std::string("insert into valores values (1, '1,5', '2024-02-01', 1234.5, 1234.56, '") +
                 "S\xE3o Jo\xE3o d''\xC1vila" + "', '23:59:59.9995', '2024-01-01 23:59:59.9995')",
             std::string("insert into valores values (2, '1.500000000000000', '2024-01-02', 0.1,"
                         " -12.5, 'Jos\xE9', '12:00:00', '9999-12-31 23:59:59.9999')"),
             std::string("insert into valores (id) values (3)"),
         }) {
        // A transaction for each statement: the new table has to be committed before the inserts
        // can use it.
        transaction.startTransaction();
        vek::test::executeSql(database, transaction, sql);
        transaction.commit();
    }
}

// The query component on the file, directly or through the web server.
struct Side
{
    // The URL alone picks the mode. Everything else but the password is set up the same way on
    // both sides, so a difference in the results comes from the path taken.
    Side(const std::string& path, const std::string& url, const vek::RegionalSettings& settings)
    {
        const bool web = !url.empty();
        database.setUseRegProps(false);
        database.setDefaultTransaction(&transaction);
        database.infoMultiTierProps()->setActive(web);
        database.infoMultiTierProps()->setURL(url);
        database.setDatabaseName(path);
        database.setParams({"user_name=SYSDBA", "password=" + (web ? kPassword : "")});
        // The link goes both ways: the database has its default transaction from above, and the
        // transaction learns its database here, before the query is given both.
        transaction.setDefaultDatabase(&database);
        query.setDatabase(&database);
        query.setTransaction(&transaction);
        query.setRegionalSettings(settings);
    }

    TInfoIBDatabase database{nullptr};
    TInfoIBTransaction transaction{nullptr};
    // Declared last, hence destroyed first, while the database and transaction it was given still
    // exist.
    TInfoIBQuery query{"Qry_Valores"};
};

// Pads with zeros on the left to at least width characters: 5 with width 3 gives "005". A longer
// number is not cut to the width.
std::string digits(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

// A value as a person compares it: dates and times to the millisecond, everything else by the
// field's own text.
std::string shown(const vek::TField& field)
{
    if (field.isNull())
        return "NULL";
    const vek::FieldValue& value = field.value();
    const auto* number = std::get_if<double>(&value);
    const vek::ValueKind kind = vek::valueKindOf(field.dataType());
    // Only a date, time or timestamp held as a double is taken apart below. Numbers keep the
    // field's own text, which follows the regional settings: 1234.56 shows as "1234,56" under the
    // Brazilian ones.
    if (!number || (kind != vek::ValueKind::Date && kind != vek::ValueKind::Time &&
                    kind != vek::ValueKind::DateTime))
        return field.asString();
    // One double carries both parts, the day in its whole part and the time in its fraction:
    // 45293.0 is 2024-01-02 at midnight.
    const vek::DateParts date = vek::decodeDate(*number);
    const vek::TimeParts time = vek::decodeTime(*number);
    const std::string day =
        digits(date.year, 4) + "-" + digits(date.month, 2) + "-" + digits(date.day, 2);
    const std::string clock = digits(time.hour, 2) + ":" + digits(time.minute, 2) + ":" +
                              digits(time.second, 2) + "." + digits(time.millisecond, 3);
    return kind == vek::ValueKind::Date   ? day
           : kind == vek::ValueKind::Time ? clock
                                          : day + " " + clock;
}

// The rows of the query, each value as shown() gives it, values joined by " | ".
std::vector<std::string> rowsOf(TInfoIBQuery& query)
{
    std::vector<std::string> rows;
    // Starts from the first row wherever the cursor stands; a query without rows gives an empty
    // vector.
    for (query.first(); !query.eof(); query.next()) {
        std::string row;
        // The separator goes before the second and later values only, as in "1 | 2024-02-01".
        for (int i = 0; i < query.fieldCount(); ++i)
            row += (i ? " | " : "") + shown(query.field(i));
        rows.push_back(row);
    }
    return rows;
}

// What one mode gave: the rows, or the failure's kind and text.
struct Outcome
{
    std::vector<std::string> rows;
    // Empty when the query succeeded, which keeps a success without rows apart from a failure.
    std::string failure;
};

// GoogleTest finds this by argument-dependent lookup, so PrintToString in the checks below shows
// readable text. A failure is printed alone, without rows.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    if (!outcome.failure.empty()) {
        *out << "failure: " << outcome.failure;
        return;
    }
    *out << outcome.rows.size() << " rows:";
    for (const std::string& row : outcome.rows)
        *out << " [" << row << "]";
}

struct ModeCase
{
    const char* name;
    const char* sql;
    // Gives the parameter p its type and value; run() calls it once for each side.
    std::function<void(TParam&)> set;
    // The expected rows in the format of rowsOf(). Empty both for a failure and for a query that
    // finds nothing; the failure text tells which is meant.
    std::vector<std::string> rows;
    const char* failure;  ///< "EConvertError: <message>" when both modes must refuse
    bool english = false; ///< English (United States) regional settings, else Brazilian
};

// Makes a setter that declares a type and then stores a value that may be of another one, such as
// text in a date parameter, to exercise the conversion. The value is a callable, so the Variant is
// built anew at each run and not when the table is initialised.
template <class Setter> std::function<void(TParam&)> typed(vek::TFieldType type, Setter value)
{
    return [type, value](TParam& param) {
        param.setDataType(type);
        param.setValue(value());
    };
}

// All rows bind one parameter named p. StringThatWouldEndTheLiteral expects no rows and no
// failure: if its apostrophe closed the literal, "or 1=1" would match all three rows of the table.
// Rows that leave out the last member run with the Brazilian settings, which is why 1.5 in an
// integer parameter is refused as '1,5'.
const ModeCase kModeCases[] = {
    {"TextHoldingOneAndAHalfIsItsRegionalText",
     "select id from valores where texto = :p",
     typed(vek::ftString, [] { return Variant(1.5); }),
     {"1"},
     ""},
    {"TextHoldingOneAndAHalfReadsBackAsWritten",
     "select cast(:p as varchar(20)) as v from rdb$database",
     typed(vek::ftString, [] { return Variant(1.5); }),
     {"1,5"},
     ""},
    {"DateAsTextIsReadByTheShortDate",
     "select id, dia from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant("01/02/2024"); }),
     {"1 | 2024-02-01"},
     ""},
    {"DateAsTextUnderEnglishSettingsIsMonthFirst",
     "select id from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant("01/02/2024"); }),
     {"2"},
     "",
     true},
    {"DateHeldAsAFloat",
     "select id from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant(45293.0); }),
     {"2"},
     ""},
    {"DateHeldAsAWholeNumber",
     "select id from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant(45323); }),
     {"1"},
     ""},
    {"DateTextThatIsNoDate",
     "select id from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant("31/02/2024"); }),
     {},
     "EConvertError: Could not convert variant of type (String) into type (Date)"},
    {"Integer",
     "select id from valores where id = :p",
     [](TParam& p) { p.setAsInteger(2); },
     {"2"},
     ""},
    {"LargeInteger",
     "select id from valores where id = :p",
     [](TParam& p) { p.setAsLargeInt(3); },
     {"3"},
     ""},
    {"IntegerGivenAsText",
     "select id from valores where id = :p",
     typed(vek::ftInteger, [] { return Variant("2"); }),
     {"2"},
     ""},
    {"IntegerTextThatIsNoWholeNumber",
     "select id from valores where id = :p",
     typed(vek::ftInteger, [] { return Variant("12a"); }),
     {},
     "EConvertError: '12a' is not a valid integer value"},
    {"IntegerHoldingAFraction",
     "select id from valores where id = :p",
     typed(vek::ftInteger, [] { return Variant(1.5); }),
     {},
     "EConvertError: '1,5' is not a valid integer value"},
    {"IntegerNeverSet",
     "select id from valores where id = :p",
     [](TParam& p) { p.setDataType(vek::ftInteger); },
     {},
     "EConvertError: '' is not a valid integer value"},
    {"Float",
     "select id from valores where dbl = :p",
     [](TParam& p) { p.setAsFloat(1234.5); },
     {"1"},
     ""},
    {"FloatOneTenth",
     "select id from valores where dbl = :p",
     [](TParam& p) { p.setAsFloat(0.1); },
     {"2"},
     ""},
    {"FloatGivenAsRegionalText",
     "select id from valores where dbl = :p",
     typed(vek::ftFloat, [] { return Variant("1234,5"); }),
     {"1"},
     ""},
    {"FloatTextThatIsNoNumber",
     "select id from valores where dbl = :p",
     typed(vek::ftFloat, [] { return Variant("muito"); }),
     {},
     "EConvertError: Could not convert variant of type (String) into type (Double)"},
    {"Currency",
     "select id, total from valores where total = :p",
     [](TParam& p) { p.setAsCurrency(1234.56); },
     {"1 | 1234,56"},
     ""},
    {"CurrencyNegative",
     "select id from valores where total = :p",
     [](TParam& p) { p.setAsCurrency(-12.5); },
     {"2"},
     ""},
    {"BcdUnderEnglishSettings",
     "select id from valores where total = :p",
     typed(vek::ftBCD, [] { return Variant::currency(1234.56); }),
     {"1"},
     "",
     true},
    {"StringWithAccentsAndAnApostrophe",
     "select id, nome from valores where nome = :p",
     [](TParam& p) { p.setAsString(kName); },
     {std::string("1 | ") + kName},
     ""},
    {"StringThatWouldEndTheLiteral",
     "select id from valores where nome = :p",
     [](TParam& p) { p.setAsString("x' or 1=1 or nome = 'Jos\xE9"); },
     {},
     ""},
    {"NullInteger",
     "select id from valores where id = :p",
     typed(vek::ftInteger, [] { return Variant::null(); }),
     {},
     "EConvertError: Could not convert variant of type (Null) into type (String)"},
    {"NullString",
     "select id from valores where nome = :p",
     typed(vek::ftString, [] { return Variant::null(); }),
     {},
     "EConvertError: Could not convert variant of type (Null) into type (String)"},
    {"NullDate",
     "select id from valores where dia = :p",
     typed(vek::ftDate, [] { return Variant::null(); }),
     {},
     "EConvertError: Could not convert variant of type (Null) into type (Date)"},
    {"NullColumnsReadAsNull",
     "select texto, dia, dbl, total, hora, momento from valores"
     " where id = :p",
     [](TParam& p) { p.setAsInteger(3); },
     {"NULL | NULL | NULL | NULL | NULL | NULL"},
     ""},
    // The packet keeps milliseconds: a time half a millisecond before midnight stays on its
    // day, and the last moment the calendar has is carried.
    {"TimesNearMidnightStayOnTheirDay",
     "select hora, momento from valores where id = :p",
     [](TParam& p) { p.setAsInteger(1); },
     {"23:59:59.999 | 2024-01-01 23:59:59.999"},
     ""},
    {"LargestTimestamp",
     "select momento from valores where id = :p",
     [](TParam& p) { p.setAsInteger(2); },
     {"9999-12-31 23:59:59.999"},
     ""},
};

Outcome run(Side& side, const ModeCase& row)
{
    Outcome outcome;
    try {
        // The order matters: the query is closed before its text changes, and the text is set
        // before p is looked up, since the parameters come from it. The setter, the opening and
        // the reading all lie inside the try, so a refusal counts the same at whichever step it is
        // raised.
        side.query.close();
        side.query.setSQL(std::vector<std::string>{row.sql});
        row.set(side.query.params().paramByName("p"));
        side.query.openQuery();
        // Assigned only after the whole result was read, so a failure halfway leaves no partial
        // rows.
        outcome.rows = rowsOf(side.query);
    } catch (const vek::EConvertError& failure) {
        // Caught ahead of the general handler, as handlers are tried in order. The message is kept
        // whole because the cases compare it exactly.
        outcome.failure = std::string("EConvertError: ") + failure.what();
    } catch (const std::exception& failure) {
        // No case expects the prefix "other: ", so a failure of another kind makes the comparison
        // fail and shows its message.
        outcome.failure = std::string("other: ") + failure.what();
    }
    return outcome;
}

// Keeps one file and one server for the whole suite. The cases only select, so they can share the
// data in any order.
class BothModes : public ::testing::TestWithParam<ModeCase>
{
protected:
    // The table is created, and the connection that made it is gone, before the server starts on
    // the file.
    static void SetUpTestSuite()
    {
        s_file = std::make_unique<DatabaseFile>("both-modes", DatabaseFile::Empty);
        createTable(s_file->path());
        s_server = std::make_unique<vek::test::WebServerProcess>(
            vek::test::ServedDatabases().database(s_file->path()).user("SYSDBA", kPassword));
    }
    static void TearDownTestSuite()
    {
        // The server goes first, as it serves the file that is removed next.
        s_server.reset();
        s_file.reset();
    }

    // Static because GoogleTest builds a new fixture object for each case, while these have to
    // last from the suite's setup to its teardown.
    static std::unique_ptr<DatabaseFile> s_file;
    static std::unique_ptr<vek::test::WebServerProcess> s_server;
};

std::unique_ptr<DatabaseFile> BothModes::s_file;
std::unique_ptr<vek::test::WebServerProcess> BothModes::s_server;

TEST_P(BothModes, GiveTheSameRowsOrTheSameFailure)
{
    const ModeCase& row = GetParam();
    const vek::RegionalSettings settings = row.english
                                               ? vek::RegionalSettings::englishUnitedStates()
                                               : vek::RegionalSettings::portugueseBrazil();
    // Declared before both sides, so it outlives them and is in place for all they do.
    vek::test::RecordingMessageSeam boxes;
    Side direct(s_file->path(), "", settings);
    Side web(s_file->path(), s_server->url(), settings);
    const Outcome directly = run(direct, row);
    const Outcome throughWeb = run(web, row);
    // Both modes are held against the expected values and not against each other; two modes wrong
    // in the same way would otherwise pass.
    EXPECT_EQ(directly.failure, row.failure);
    EXPECT_EQ(directly.rows, row.rows) << ::testing::PrintToString(directly);
    EXPECT_EQ(throughWeb.failure, row.failure);
    EXPECT_EQ(throughWeb.rows, row.rows) << ::testing::PrintToString(throughWeb);
    // A refused value never reaches the server, and nothing else fails there.
    EXPECT_TRUE(boxes.requests.empty()) << boxes.requests.front().text;
}

INSTANTIATE_TEST_SUITE_P(Table, BothModes, ::testing::ValuesIn(kModeCases), vek::test::byName);

// The times near midnight and the largest timestamp through each answer the server gives:
// either encoding, plain or compressed, on their own day to the millisecond.
struct AnswerCase
{
    const char* name;
    // Passed to the server on its command line, so a change of encoding takes a new server.
    const char* encoding;
    // Set on the client's side, unlike the encoding.
    bool compressed;
};

const AnswerCase kAnswers[] = {
    {"XmlPlain", "xml", false},
    {"XmlCompressed", "xml", true},
    {"BinaryPlain", "binary", false},
    {"BinaryCompressed", "binary", true},
};

class TimesThroughTheServer : public ::testing::TestWithParam<AnswerCase>
{
};

// Row 1 holds 23:59:59.9995, and the expected .999 means the half millisecond is cut off. Rounding
// it up would give midnight and move the timestamp to 2024-01-02.
TEST_P(TimesThroughTheServer, StayOnTheirDay)
{
    const DatabaseFile file("both-modes-times", DatabaseFile::Empty);
    createTable(file.path());
    // Declared after the file, so the server is destroyed before the file it serves.
    const vek::test::WebServerProcess server(
        vek::test::ServedDatabases().database(file.path()).user("SYSDBA", kPassword),
        {"--encoding", GetParam().encoding});
    vek::test::RecordingMessageSeam boxes;
    Side web(file.path(), server.url(), vek::RegionalSettings::portugueseBrazil());
    // Has to be set before run() opens the query.
    web.database.infoMultiTierProps()->setCompressed(GetParam().compressed);
    // The condition id < 3 leaves out the row of nulls, and the order by fixes the sequence the
    // comparison relies on.
    const ModeCase row{
        "Times",
        "select hora, momento from valores where id < :p order by id",
        [](TParam& p) { p.setAsInteger(3); },
        {"23:59:59.999 | 2024-01-01 23:59:59.999", "12:00:00.000 | 9999-12-31 23:59:59.999"},
        ""};
    const Outcome outcome = run(web, row);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.rows, row.rows);
    // The text of the first message is read only when the check fails, that is when the list has
    // an entry; front() on an empty list would be undefined.
    EXPECT_TRUE(boxes.requests.empty()) << boxes.requests.front().text;
}

INSTANTIATE_TEST_SUITE_P(Table, TimesThroughTheServer, ::testing::ValuesIn(kAnswers),
                         vek::test::byName);

} // namespace
