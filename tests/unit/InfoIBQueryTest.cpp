#include "data/InfoIBQuery.h"

#include "data/PedidosSql.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/SqlPlaceholders.h"
#include "platform/core/text/TStringList.h"
#include "support/ExpectThrowKind.h"
#include "support/RowName.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vek::TInfoIBQuery;
using vek::TStringList;

// Reduces the list to names in statement order, repeats included, so a single comparison checks
// count, order and spelling.
std::vector<std::string> paramNames(const TInfoIBQuery& query)
{
    std::vector<std::string> names;
    for (const vek::TParam& param : query.params())
        names.push_back(param.name());
    return names;
}

// The deliveries screen's look-up statement.
const std::vector<std::string> kLookUp(vek::kPedidosSql.begin(), vek::kPedidosSql.end());

struct PlaceholderCase
{
    const char* name;
    std::vector<std::string> lines;
    // Expected names in order of appearance; an empty list means that the text holds no
    // placeholder.
    std::vector<std::string> params;
};

// Any of the three quote characters closes a quoted stretch, whichever one opened it: in 'x" :a
// the double quote ends it, so :a counts. Colons pair up from the left, so a::b has no placeholder
// while a:::b leaves one for b. An unquoted name runs on through "+", "=", "(" and tab, and stops
// at a blank, comma, semicolon, closing parenthesis or line break. An unclosed quoted name runs to
// the end and takes in the CR LF that follows the last line.
const PlaceholderCase kPlaceholders[] = {
    {"InsideApostrophes", {"select 'x:a' from t"}, {}},
    {"InsideDoubleQuotes", {"select \"x:a\" from t"}, {}},
    {"InsideBackQuotes", {"select `x:a` from t"}, {}},
    {"AnyQuoteClosesTheQuotedText", {"select 'x\" :a"}, {"a"}},
    {"QuotedTextSpansLines", {"select 'x", ":a' from t where b = :b"}, {"b"}},
    {"DoubleColon", {"select a::b from t"}, {}},
    {"TripleColonLeavesOne", {"a:::b"}, {"b"}},
    {"InParentheses", {"(:a,:b)"}, {"a", "b"}},
    {"PlusBelongsToTheName", {"x=:a+1"}, {"a+1"}},
    {"EqualsAndOpeningParenthesisBelongToTheName", {":a=(b c"}, {"a=(b"}},
    {"TabBelongsToTheName", {":x\tand y"}, {"x\tand"}},
    {"SemicolonEndsTheName", {"where a = :a;"}, {"a"}},
    {"LineBreakEndsTheName", {"where a = :a", "and b = :b"}, {"a", "b"}},
    {"EndOfTextEndsTheName", {":a"}, {"a"}},
    {"QuotedNameKeepsDelimiters", {"where a = :\"my name, (1)\" and b"}, {"my name, (1)"}},
    {"QuotedNameInApostrophes", {"where a = :'x y'"}, {"x y"}},
    {"UnclosedQuotedNameRunsToTheEnd", {"where a = :\"x y"}, {"x y\r\n"}},
    {"RepeatedNameGivesTwoParameters", {"a = :x or b = :x"}, {"x", "x"}},
    {"CaseIsKept", {"a = :XPedido"}, {"XPedido"}},
    {"LoneColonIsNoPlaceholder", {"a : b"}, {}},
    {"ScreensStatementGivesExactlyXpedido", kLookUp, {"xpedido"}},
};

class SqlChanged : public ::testing::TestWithParam<PlaceholderCase>
{
};

TEST_P(SqlChanged, MakesOneParameterPerPlaceholder)
{
    TInfoIBQuery query("Qry_Pedidos");
    query.setSQL(GetParam().lines);
    EXPECT_EQ(paramNames(query), GetParam().params);
    for (const vek::TParam& param : query.params()) {
        // The scan knows only names; type and value stay unset until the caller assigns them.
        EXPECT_EQ(param.dataType(), vek::ftUnknown);
        EXPECT_EQ(param.paramType(), vek::ptUnknown);
        EXPECT_TRUE(param.value().isUnassigned());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SqlChanged, ::testing::ValuesIn(kPlaceholders), vek::test::byName);

TEST(InfoIBQuery, SqlTextEndsEveryLineWithCrLf)
{
    TInfoIBQuery query;
    query.setSQL(std::vector<std::string>{"select 1", "from t where a = 5"});
    EXPECT_EQ(query.sqlText(), "select 1\r\nfrom t where a = 5\r\n");
    // No lines must give an empty text, not a lone line break.
    query.setSQL(std::vector<std::string>{});
    EXPECT_EQ(query.sqlText(), "");
}

TEST(InfoIBQuery, EqualTextKeepsParameterValues)
{
    TInfoIBQuery query;
    query.setSQL(kLookUp);
    query.params()[0].setAsInteger(1001);
    // Setting the same text again must leave the list alone: a rebuild would reset the type to
    // ftUnknown and drop the 1001.
    query.setSQL(kLookUp);
    ASSERT_EQ(query.params().count(), 1u);
    EXPECT_EQ(query.params()[0].dataType(), vek::ftInteger);
    EXPECT_FALSE(query.params()[0].value().isUnassigned());
}

TEST(InfoIBQuery, TextDifferingInCaseRebuildsTheList)
{
    TInfoIBQuery query;
    query.setSQL(std::vector<std::string>{"select * from t where a = :a"});
    query.params()[0].setAsInteger(7);
    // The comparison with the old text is case-sensitive, so "SELECT" for "select" counts as a
    // change and the 7 is lost, although the placeholder is the same.
    query.setSQL(std::vector<std::string>{"SELECT * from t where a = :a"});
    ASSERT_EQ(query.params().count(), 1u);
    EXPECT_TRUE(query.params()[0].value().isUnassigned());
    EXPECT_EQ(query.params()[0].dataType(), vek::ftUnknown);
}

TEST(InfoIBQuery, WriteRebuildsOnceAndEditsInPlaceRebuildEachTime)
{
    TInfoIBQuery query;
    int rebuilds = 0;
    // Counts the notices and passes each on to sqlChanged, so that the parameter list keeps
    // following the text while the test's handler is in place.
    query.sql().onChange = [&] {
        ++rebuilds;
        query.sqlChanged();
    };
    query.setSQL(std::vector<std::string>{"a = :a", "b = :b", "c = :c"});
    // Three lines written in one go cause one notice, not one for each line.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(paramNames(query), (std::vector<std::string>{"a", "b", "c"}));
    query.params()[0].setAsInteger(1);
    query.sql().add("and d = :d");
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(paramNames(query), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A rebuild starts afresh: the value given to "a" is gone even though its placeholder did not
    // change. Values therefore have to be set after the last edit of the text.
    EXPECT_TRUE(query.params()[0].value().isUnassigned());
    query.sql().setLine(0, "x = :x");
    query.sql().remove(1);
    EXPECT_EQ(rebuilds, 4);
    EXPECT_EQ(paramNames(query), (std::vector<std::string>{"x", "c", "d"}));
}

TEST(InfoIBQuery, PlaceholdersBecomeQuestionMarksForTheDatabase)
{
    // Three of the five colon forms are placeholders. The quoted ':a' and the double colon in c::d
    // must come through untouched, and the quoted name "b c" is replaced together with its quotes.
    const std::string sql = "select ':a' from t where a = :a and b = :\"b c\" and c::d = :e";
    EXPECT_EQ(vek::positionalSql(sql, vek::findSqlPlaceholders(sql)),
              "select ':a' from t where a = ? and b = ? and c::d = ?");
}

struct RefusalCase
{
    const char* name;
    // Takes the query by reference, so that one test body can run any of the four changing calls
    // on it.
    std::function<void(TInfoIBQuery&)> action;
};

const RefusalCase kRefusals[] = {
    {"Edit", [](TInfoIBQuery& q) { q.edit(); }},
    {"Append", [](TInfoIBQuery& q) { q.append(); }},
    {"Insert", [](TInfoIBQuery& q) { q.insert(); }},
    {"Delete", [](TInfoIBQuery& q) { q.deleteRecord(); }},
};

class ReadOnlyQuery : public ::testing::TestWithParam<RefusalCase>
{
};

// A new query is read-only: its rows cannot be changed, and the refusal names it.
TEST_P(ReadOnlyQuery, RefusesChanges)
{
    TInfoIBQuery query("Qry_Pedidos");
    EXPECT_TRUE(query.readOnly());
    query.addIntegerField("PEDIDO");
    // The data set is created before the call, so the refusal comes from the read-only rule and
    // not from a closed data set.
    query.createDataSet();
    EXPECT_THROW_KIND(GetParam().action(query), vek::EDatabaseError,
                      "Qry_Pedidos: Cannot modify a read-only dataset");
    // The refused call must leave nothing behind: the query is still browsing, not editing or
    // inserting, and has no new row.
    EXPECT_EQ(query.state(), vek::TDataSetState::dsBrowse);
    EXPECT_EQ(query.recordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadOnlyQuery, ::testing::ValuesIn(kRefusals), vek::test::byName);

struct SplitCase
{
    const char* name;
    const char* text;
    std::vector<std::string> lines;
};

// CR LF counts as one break, and a lone CR or LF also ends a line. A break at the very end adds no
// empty line, so "a\rb\r" gives two lines, while two breaks in a row keep the empty line between
// them.
const SplitCase kSplits[] = {
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"LineFeeds", "a\nb", {"a", "b"}},
    {"CarriageReturns", "a\rb\r", {"a", "b"}},
    {"EmptyLinesKept", "a\r\n\r\nb", {"a", "", "b"}},
    {"Empty", "", {}},
};

class StringListText : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(StringListText, SplitsAtEachLineBreak)
{
    TStringList list;
    list.setText(GetParam().text);
    EXPECT_EQ(list.lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Table, StringListText, ::testing::ValuesIn(kSplits), vek::test::byName);

TEST(StringList, UpdateBracketTellsOnceAndOnlyWhenChanged)
{
    TStringList list;
    int told = 0;
    list.onChange = [&] { ++told; };
    list.beginUpdate();
    list.add("a");
    list.add("b");
    // Brackets nest: closing this inner one stays silent, and only the outer endUpdate gives the
    // notice.
    list.beginUpdate();
    list.clear();
    list.endUpdate();
    EXPECT_EQ(told, 0);
    list.endUpdate();
    // Two adds and a clear leave the list as empty as it began, yet one notice is due: what counts
    // is that something was changed, not how the contents compare.
    EXPECT_EQ(told, 1);
    list.beginUpdate();
    list.endUpdate();
    EXPECT_EQ(told, 1);
}

} // namespace
