/*
 * Runs SQL through a server session or the session pool on real Firebird files and judges the
 * outcome by what SQL itself can report: transaction numbers, row counts and the monitoring
 * tables. The usual path is createTables, then a FirebirdSession or a pool lease, then number or
 * runStatement, with an Other attachment writing or looking in from outside. A read transaction is
 * recognised by its current_transaction value, so the same number twice means it went on and a
 * larger one means it was begun anew. Pooled sessions count as idle once their lease was told to
 * keep them and has ended, hence the inner blocks around leases.
 */
#include "server/SqlStatement.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/Cancellation.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/SessionPool.h"
#include "server/SqlHandler.h"

#include "support/DatabaseFile.h"
#include "support/RowName.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>

// The web server's statement path on a database file each test creates: the read-only
// transaction each kept attachment keeps for its selects, the transactions of its writes, its
// kept prepared statements, and the pool's keys.

namespace {

using namespace std::chrono_literals;
using vek::server::FirebirdSession;
using vek::server::runStatement;
using vek::server::SessionPool;
using vek::test::DatabaseFile;

// A table with three rows, and a selectable procedure that writes.
void createTables(const std::string& path)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    vek::test::executeSql(database, transaction,
                          "create table t (id integer not null primary key, name varchar(20))");
    vek::test::executeSql(database, transaction, "create table log (tx bigint)");
    // Selecting from this procedure inserts a row holding the number of the transaction it ran in.
    // The select looks like a plain read, and the log afterwards tells which transaction did the
    // writing.
    vek::test::executeSql(
        database, transaction,
        "create procedure logged returns (n integer) as begin"
        " insert into log (tx) values (current_transaction); n = 1; suspend; end");
    // Firebird lets a new table be written once the transaction that created it has committed, so
    // the inserts need a second transaction.
    transaction.commit();
    transaction.startTransaction();
    for (int id = 1; id <= 3; ++id)
        vek::test::executeSql(database, transaction,
                              "insert into t values (" + std::to_string(id) + ", 'row " +
                                  std::to_string(id) + "')");
    transaction.commit();
}

// Another attachment, as another program on the same database.
class Other
{
public:
    explicit Other(const std::string& path)
    {
        m_database.setDatabaseName(path);
        m_database.setParams({"user_name=SYSDBA"});
        m_database.setConnected(true);
        m_transaction.setDefaultDatabase(&m_database);
    }
    // With commit false the transaction stays open and the next execute joins it, so that call's
    // commit publishes the work of both.
    void execute(const std::string& sql, bool commit = true)
    {
        if (!m_transaction.inTransaction())
            m_transaction.startTransaction();
        vek::test::executeSql(m_database, m_transaction, sql);
        if (commit)
            m_transaction.commit();
    }
    // The one value sql selects, as text.
    std::string value(const std::string& sql)
    {
        // A new transaction for each look sees the latest commits, and a fresh snapshot of the
        // monitoring tables, which Firebird freezes per transaction. It starts without asking
        // whether one is open, so an execute with commit false must have been followed by a
        // committing one.
        m_transaction.startTransaction();
        // The query becomes a scalar subquery on rdb$database, which has one row, so there is one
        // row to read even when sql finds nothing; that case comes back as "null".
        const auto rows =
            vek::test::selectRows(m_database, m_transaction,
                                  "select cast((" + sql + ") as varchar(60)) from rdb$database");
        m_transaction.commit();
        return rows.at(0).at(0).value_or("null");
    }

private:
    vek::TIBDatabase m_database{nullptr};
    vek::TIBTransaction m_transaction{nullptr};
};

// The first value of the first row of a select, as a whole number.
std::int64_t number(FirebirdSession& session, const std::string& sql)
{
    // A statement without a packet, an empty result or a first column that is not a whole number
    // throws here and fails the calling test, so no made-up number reaches a comparison.
    const auto packet = runStatement(session, sql);
    return std::get<std::int64_t>(packet.value().rows.at(0).at(0));
}

// Firebird numbers the transactions of a database upwards, which lets the tests use this value
// both as an identity and as an order.
const char* const kTransaction = "select current_transaction from rdb$database";
const char* const kCount = "select cast(count(*) as integer) from t";

TEST(KeptReadTransaction, SeesWhatOthersCommitAndNothingElse)
{
    DatabaseFile file("path-read", DatabaseFile::Empty);
    createTables(file.path());
    FirebirdSession session(file.path(), "SYSDBA", "");
    Other other(file.path());
    EXPECT_EQ(number(session, kCount), 3);
    const auto reading = number(session, kTransaction);
    other.execute("insert into t values (4, 'four')", false);
    EXPECT_EQ(number(session, kCount), 3); // not committed yet
    // This joins the transaction left open by the insert of row 4 and commits both rows, so the
    // count goes from 3 straight to 5. A snapshot transaction would still answer 3, so the kept
    // one must be reading what is committed at each statement.
    other.execute("insert into t values (5, 'five')");
    EXPECT_EQ(number(session, kCount), 5);
    other.execute("delete from t where id > 3");
    EXPECT_EQ(number(session, kCount), 3);
    // All of it in one transaction, begun once.
    EXPECT_EQ(number(session, kTransaction), reading);
    // The equal numbers show one transaction at both ends; the counter also rules out another one
    // begun in between.
    EXPECT_EQ(session.readTransactionsBegun(), 1u);
}

// One statement that must not run in the read transaction, with a query that proves its effect.
// The name also goes into the database file's name, so it must stay unique and fit for a path.
struct WriteCase
{
    const char* name;
    const char* sql;
    const char* check; // what another attachment sees once it ran
    // Compared with Other::value, which gives text, so counts are written as strings.
    const char* expected;
};

// Each case starts from three rows in t and an empty log: the delete leaves 2, and a block or
// procedure that writes leaves 1 log row. The last case changes no row, but locking one is a write
// to Firebird, which a read-only transaction refuses.
const WriteCase kWrites[] = {
    {"Insert", "insert into t values (9, 'nine')", "select name from t where id = 9", "nine"},
    {"Update", "update t set name = 'one!' where id = 1", "select name from t where id = 1",
     "one!"},
    {"Delete", "delete from t where id = 2", "select count(*) from t", "2"},
    {"ExecuteBlock",
     "execute block as begin insert into log (tx) values (current_transaction); end",
     "select count(*) from log", "1"},
    {"SelectableBlockThatWrites",
     "execute block returns (n integer) as begin"
     " insert into log (tx) values (current_transaction); n = 1; suspend; end",
     "select count(*) from log", "1"},
    {"SelectFromProcedureThatWrites", "select n from logged", "select count(*) from log", "1"},
    {"SelectForUpdateWithLock", "select id from t where id = 1 for update with lock",
     "select count(*) from t", "3"},
};

class WriteStatement : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(WriteStatement, RunsInATransactionOfItsOwnThatItCommits)
{
    const WriteCase& row = GetParam();
    DatabaseFile file(std::string("path-write-") + row.name, DatabaseFile::Empty);
    createTables(file.path());
    FirebirdSession session(file.path(), "SYSDBA", "");
    // Begins the read transaction before the write, so that the number can be compared again
    // afterwards.
    const auto reading = number(session, kTransaction);
    EXPECT_NO_THROW(runStatement(session, row.sql));
    // Looked at before the other attachment is opened: the commit has to be part of runStatement,
    // not of something that follows it.
    EXPECT_FALSE(session.writeTransaction().inTransaction());
    Other other(file.path());
    EXPECT_EQ(other.value(row.check), row.expected);
    // What wrote did so outside the read transaction, which goes on.
    if (std::string(row.check) == "select count(*) from log") {
        // The log row carries the writer's own transaction number. Had the statement run in the
        // read transaction, the two would be equal.
        EXPECT_NE(other.value("select tx from log"), std::to_string(reading));
    }
    EXPECT_EQ(number(session, kTransaction), reading);
    // The same text again takes the same way.
    if (std::string(row.name) == "SelectableBlockThatWrites") {
        // The second run has to commit as well, which takes the log from 1 row to 2.
        EXPECT_NO_THROW(runStatement(session, row.sql));
        EXPECT_EQ(other.value(row.check), "2");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteStatement, ::testing::ValuesIn(kWrites), vek::test::byName);

// A statement that must throw. Its answerLimit goes to runStatement as it stands; the rows meant
// to fail for another reason pass 0.
struct FailureCase
{
    const char* name;
    const char* sql;
    std::size_t answerLimit;
};

// MidFetch fails after rows have come: ids 1 and 2 give 0 and 1 in whole-number division, then id
// 3 divides by zero. WriteRefused repeats primary key 1. AnswerLimit joins three rows three times,
// 27 rows of five characters or 135 in text alone, against a limit of 64.
const FailureCase kFailures[] = {
    {"Syntax", "selec 1 from rdb$database", 0},
    {"MidFetch", "select cast(1 / (3 - id) as integer) from t order by id", 0},
    {"WriteRefused", "insert into t values (1, 'again')", 0},
    {"AnswerLimit", "select cast(name as varchar(20)) from t, t t2, t t3", 64},
    {"UnknownTable", "select * from nowhere", 0},
};

class FailedStatement : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(FailedStatement, LeavesTheSessionServingTheNextOne)
{
    const FailureCase& row = GetParam();
    DatabaseFile file(std::string("path-failure-") + row.name, DatabaseFile::Empty);
    createTables(file.path());
    FirebirdSession session(file.path(), "SYSDBA", "");
    const auto before = number(session, kTransaction);
    EXPECT_THROW(runStatement(session, row.sql, row.answerLimit), vek::EDatabaseError);
    // A text that failed must not stay among the kept statements, whether it failed at prepare, at
    // execution or during the fetch.
    EXPECT_EQ(session.statement(row.sql), nullptr);
    // The next statements read and write as ever, in a read transaction begun afresh, with
    // nothing left of the failed one.
    EXPECT_EQ(number(session, kCount), 3);
    EXPECT_FALSE(session.writeTransaction().inTransaction());
    EXPECT_GT(number(session, kTransaction), before);
    // One begun before the failure and one after it. The count and the transaction query that
    // follow the failure share the second.
    EXPECT_EQ(session.readTransactionsBegun(), 2u);
    EXPECT_NO_THROW(runStatement(session, "insert into t values (7, 'seven')"));
    EXPECT_EQ(number(session, kCount), 4);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedStatement, ::testing::ValuesIn(kFailures), vek::test::byName);

TEST(KeptReadTransaction, IsBegunAgainPastItsAge)
{
    DatabaseFile file("path-age", DatabaseFile::Empty);
    FirebirdSession::Settings settings;
    // The two queries below must both fall within this age, and the sleep of 250 ms must exceed
    // it.
    settings.readAge = 200ms;
    FirebirdSession session(file.path(), "SYSDBA", "", settings);
    const auto first = number(session, kTransaction);
    EXPECT_EQ(number(session, kTransaction), first);
    // Both calls sent the same text, so one kept statement served them.
    EXPECT_EQ(session.statementCount(), 1u);
    std::this_thread::sleep_for(250ms);
    const auto second = number(session, kTransaction);
    EXPECT_GT(second, first);
    EXPECT_EQ(session.readTransactionsBegun(), 2u);
    // The old transaction is over: another attachment no longer sees it active.
    Other other(file.path());
    // Firebird lists a transaction in mon$transactions while it is active, so a count of 0 means
    // it was really ended and not just left behind.
    EXPECT_EQ(other.value("select count(*) from mon$transactions where mon$transaction_id = " +
                          std::to_string(first)),
              "0");
}

TEST(KeptStatements, AnswerAsAFreshPrepareAndStayWithinTheirBound)
{
    DatabaseFile file("path-cache", DatabaseFile::Demo, 50);
    FirebirdSession::Settings settings;
    // Fewer than the five texts below, so each round has to push statements out.
    settings.statements = 3;
    FirebirdSession kept(file.path(), "SYSDBA", "", settings);
    const std::string texts[] = {
        "select * from rdb$database",
        "select cast(count(*) as integer) from rdb$relations",
        "select rdb$relation_name, rdb$system_flag from rdb$relations order by 1",
        "select current_user, cast(1.25 as numeric(9, 2)), cast('x' as char(3)) from rdb$database",
        "select rdb$field_name, rdb$description from rdb$fields order by 1",
    };
    for (int round = 0; round < 3; ++round) {
        for (const std::string& sql : texts) {
            const vek::FirebirdStatement* before = kept.statement(sql);
            const auto packet = runStatement(kept, sql);
            EXPECT_LE(kept.statementCount(), 3u);
            EXPECT_NE(kept.statement(sql), nullptr) << sql;
            if (before) {
                EXPECT_EQ(kept.statement(sql), before) << "prepared again: " << sql;
            }
            // A session that has prepared nothing yet gives the reference answer. Comparing the
            // encoded packets covers whatever the writer sends, columns as well as rows, in one
            // check.
            FirebirdSession fresh(file.path(), "SYSDBA", "");
            const auto expected = runStatement(fresh, sql);
            EXPECT_EQ(vek::writePacket(*packet, vek::PacketEncoding::Binary),
                      vek::writePacket(*expected, vek::PacketEncoding::Binary))
                << sql;
        }
    }
    // The one used over and over stays; the least recently used went.
    for (int i = 0; i < 4; ++i) {
        // The order of use is 0, 1, 0, 2, 0, 3, 0, 4. With room for three, text 1 goes when text 3
        // is prepared and text 2 when text 4 is, while text 0 is never the oldest. At the end 0, 3
        // and 4 are left.
        runStatement(kept, texts[0]);
        runStatement(kept, texts[i + 1]);
    }
    EXPECT_NE(kept.statement(texts[0]), nullptr);
    EXPECT_EQ(kept.statement(texts[1]), nullptr);
}

// Changes of metadata through the server: a kept statement of an idle attachment neither
// stops a table from being dropped nor answers a table's old columns.
TEST(KeptStatements, LetGoBeforeTheMetadataChanges)
{
    DatabaseFile file("path-ddl", DatabaseFile::Empty);
    createTables(file.path());
    SessionPool pool;
    vek::server::Cancellation never;
    // Hands answerSql the same pool, so each change of metadata meets the attachments left idle
    // there.
    const auto ask = [&](const std::string& sql) {
        return vek::server::answerSql({file.path(), "SYSDBA", "", sql, false},
                                      vek::PacketEncoding::Xml, pool, never, {});
    };
    // Two attachments idle in the pool, each with the select kept.
    {
        // Both leases are held at the same time, which forces two attachments; one after the
        // other, the pool could hand out the same one twice.
        SessionPool::Lease a = pool.acquire(file.path(), "SYSDBA", "");
        SessionPool::Lease b = pool.acquire(file.path(), "SYSDBA", "");
        runStatement(a.session(), "select * from t");
        runStatement(b.session(), "select * from t");
        a.keep();
        b.keep();
    }
    ASSERT_EQ(pool.idleCount(), 2u);
    // An empty body means the change went through: an error is told in the body, as the last check
    // shows.
    EXPECT_EQ(ask("alter table t add extra integer").body, "");
    // The very text both idle attachments had kept from before the change. Firebird stores
    // unquoted names in capitals, hence EXTRA.
    const auto answer = ask("select * from t");
    EXPECT_NE(answer.body.find("EXTRA"), std::string::npos) << answer.body;
    EXPECT_EQ(ask("drop table t").body, "");
    // The procedure goes before log, because Firebird refuses to drop a table that a procedure
    // still depends on.
    EXPECT_EQ(ask("drop procedure logged").body, "");
    EXPECT_EQ(ask("drop table log").body, "");
    EXPECT_NE(ask("select * from t").body.find("Table unknown"), std::string::npos);
}

TEST(SessionPoolKeys, TwoUsersShareNoTransactionAndNoStatement)
{
    DatabaseFile file("path-users", DatabaseFile::Empty);
    SessionPool pool;
    SessionPool::Lease alice = pool.acquire(file.path(), "ALICE", "");
    SessionPool::Lease bob = pool.acquire(file.path(), "BOB", "");
    const std::string who = "select current_user, current_transaction from rdb$database";
    const auto a = runStatement(alice.session(), who);
    const auto b = runStatement(bob.session(), who);
    EXPECT_EQ(std::get<std::string>(a->rows.at(0).at(0)), "ALICE");
    EXPECT_EQ(std::get<std::string>(b->rows.at(0).at(0)), "BOB");
    // Transaction numbers are unique within a database, so different values mean two separate
    // transactions.
    EXPECT_NE(a->rows.at(0).at(1), b->rows.at(0).at(1));
    EXPECT_NE(alice.session().statement(who), bob.session().statement(who));
    alice.keep();
    bob.keep();
    {
        // Moving the leases into this block ends them here; alice and bob themselves live until
        // the test returns.
        SessionPool::Lease gone = std::move(alice);
        SessionPool::Lease gone2 = std::move(bob);
    }
    // Each comes back to its own user only.
    SessionPool::Lease again = pool.acquire(file.path(), "BOB", "");
    // Both users' sessions are idle on the same file by now. A pool that looked at the file alone
    // could hand over the other one, and current_user would then say ALICE.
    EXPECT_EQ(std::get<std::string>(runStatement(again.session(), who)->rows.at(0).at(0)), "BOB");
}

// Searches raw bytes by length, so a NUL among them does not end the search. An empty text counts
// as found in any range that is not empty.
bool holds(const void* bytes, std::size_t size, const std::string& text)
{
    const auto* begin = static_cast<const char*>(bytes);
    return std::search(begin, begin + size, text.begin(), text.end()) != begin + size;
}

TEST(SessionPoolKeys, HoldAKeyedHashAndNeverThePassword)
{
    DatabaseFile file("path-keys");
    const auto account = vek::test::serverAccount();
    SessionPool pool;
    {
        SessionPool::Lease lease = pool.acquire(file.serverName(), account.user, account.password);
        // The attachment keeps no password either.
        for (const std::string& line : lease.session().database().params())
            EXPECT_FALSE(holds(line.data(), line.size(), account.password)) << line;
        runStatement(lease.session(), "select 1 from rdb$database");
        lease.keep();
    }
    const auto keys = pool.idleKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].database, file.serverName());
    EXPECT_EQ(keys[0].user, account.user);
    EXPECT_FALSE(holds(keys[0].credentials.data(), keys[0].credentials.size(), account.password));
    EXPECT_NE(keys[0].credentials, vek::server::CredentialHash::Value{});
    // Another pool's key of the same login differs: the key is the pool's own.
    SessionPool other;
    {
        SessionPool::Lease lease = other.acquire(file.serverName(), account.user, account.password);
        lease.keep();
    }
    EXPECT_NE(other.idleKeys().at(0).credentials, keys[0].credentials);
    // And the kept attachment still serves the same login.
    SessionPool::Lease lease = pool.acquire(file.serverName(), account.user, account.password);
    // The count falls from 1 to 0 because the idle attachment was taken. A newly opened one would
    // have left it at 1.
    EXPECT_EQ(pool.idleCount(), 0u);
}

} // namespace

namespace {

// An idle attachment's read transaction ends once past its age, so that it holds neither a
// table against another program's change nor old row versions for long.
TEST(KeptReadTransaction, OfAnIdleSessionEndsPastItsAge)
{
    DatabaseFile file("path-idle-age", DatabaseFile::Empty);
    createTables(file.path());
    FirebirdSession::Settings settings;
    settings.readAge = 100ms;
    SessionPool pool(std::chrono::seconds(60), 8, 64, settings);
    std::int64_t reading = 0;
    {
        SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", "");
        // Begins the read transaction and notes its number, by which the other attachment can
        // watch it after the lease has ended.
        reading = number(lease.session(), kTransaction);
        lease.keep();
    }
    Other other(file.path());
    const std::string active = "select count(*) from mon$transactions where mon$transaction_id = " +
                               std::to_string(reading);
    // Has to run before the 100 ms are over, while the transaction is still listed as active.
    EXPECT_EQ(other.value(active), "1");
    // Nothing in the test touches the pool during this wait, so the transaction must be ended
    // without a request to prompt it.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(other.value(active), "0");
    // The attachment outlives its transaction and stays ready for the next request.
    EXPECT_EQ(pool.idleCount(), 1u);
    // Another program may drop the table it read.
    EXPECT_NO_THROW(other.execute("drop table t"));
    SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", "");
    // The session reads on after its old transaction ended. The count is 0 because nothing here
    // selected from the procedure that fills log.
    EXPECT_EQ(number(lease.session(), "select cast(count(*) as integer) from log"), 0);
}

} // namespace
