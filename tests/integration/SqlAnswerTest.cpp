#include "server/SqlHandler.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/SizeLimit.h"
#include "platform/core/base/Zlib.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/Cancellation.h"
#include "server/ErrorPage.h"
#include "server/FirebirdSession.h"
#include "server/MemoryRelease.h"
#include "server/SessionPool.h"
#include "server/SqlStatement.h"

#include "support/DatabaseFile.h"
#include "support/RowName.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"

#include <gtest/gtest.h>

#include <ibase.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

// A statement request's cancel and answer limits, on a database file each test creates, through
// the embedded engine and through the Firebird server on loopback.

namespace {

using namespace std::chrono_literals;
using vek::server::Cancellation;
using vek::server::FirebirdSession;
using vek::server::SessionPool;
using vek::server::SqlLimits;
using vek::server::WebAnswer;
using vek::test::DatabaseFile;

using Clock = std::chrono::steady_clock;

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer keeps freed memory in quarantine and maps terabytes of shadow memory: neither
// the resident size nor a bound on the address space says anything there.
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// Where a request attaches: the file by its path (the embedded engine) or through the server.
enum class Target { Embedded, Server };

struct Credentials
{
    std::string database;
    std::string user;
    std::string password;
};

Credentials credentialsFor(const DatabaseFile& file, Target target)
{
    if (target == Target::Embedded)
        return {file.path(), "SYSDBA", ""};
    const auto account = vek::test::serverAccount();
    return {file.serverName(), account.user, account.password};
}

vek::server::SqlRun requestRun(const Credentials& credentials, const std::string& sql,
                               bool compressed = false)
{
    return {credentials.database, credentials.user, credentials.password, sql, compressed};
}

// One request, as a worker runs it.
WebAnswer ask(const Credentials& credentials, SessionPool& pool, Cancellation& cancellation,
              const std::string& sql, vek::PacketEncoding encoding = vek::PacketEncoding::Binary,
              const SqlLimits& limits = {}, bool compressed = false)
{
    return vek::server::answerSql(requestRun(credentials, sql, compressed), encoding, pool,
                                  cancellation, limits);
}

// The same, never cancelled.
WebAnswer ask(const Credentials& credentials, SessionPool& pool, const std::string& sql)
{
    Cancellation cancellation;
    return ask(credentials, pool, cancellation, sql);
}

std::size_t rowCount(const WebAnswer& answer)
{
    return vek::readPacket(answer.body).rows.size();
}

std::string errorPageOf(const std::string& message)
{
    return vek::server::errorPage(message);
}

// The attachments of the user to the database besides the one that asks, seen by a new
// attachment made as a request makes it.
long otherAttachments(const Credentials& credentials)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(credentials.database);
    database.setParams({"user_name=" + credentials.user, "password=" + credentials.password});
    database.setConnected(true);
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    const auto rows = vek::test::selectRows(
        database, transaction,
        "select cast(count(*) as varchar(12)) from mon$attachments"
        " where mon$attachment_id <> current_connection and mon$system_flag = 0");
    transaction.commit();
    return std::stol(rows.at(0).at(0).value());
}

// Statements that run until they are stopped: a block that loops (as a select and as a plain
// statement), and a cross join of system tables that runs for years, counted and selected.
const char* const kLoopingSelect = "execute block returns (n integer) as declare i integer = 0;"
                                   " begin while (1 = 1) do i = i + 1; n = i; suspend; end";
const char* const kLoopingStatement =
    "execute block as declare i integer = 0; begin while (1 = 1) do i = i + 1; end";
const char* const kCrossJoinCount =
    "select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d";
const char* const kCrossJoinRows =
    "select a.rdb$system_flag from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d";

struct EndlessCase
{
    const char* name;
    Target target;
    const char* sql;
    const char* reason;
};

const EndlessCase kEndless[] = {
    {"LoopingSelectEmbedded", Target::Embedded, kLoopingSelect,
     "the statement ran longer than the limit of 60 s"},
    {"LoopingStatementEmbedded", Target::Embedded, kLoopingStatement,
     "the client closed the connection"},
    {"CrossJoinCountEmbedded", Target::Embedded, kCrossJoinCount,
     "the statement ran longer than the limit of 1 s"},
    {"CrossJoinRowsEmbedded", Target::Embedded, kCrossJoinRows, "the client closed the connection"},
    {"LoopingSelectServer", Target::Server, kLoopingSelect,
     "the statement ran longer than the limit of 60 s"},
    {"LoopingStatementServer", Target::Server, kLoopingStatement,
     "the client closed the connection"},
    {"CrossJoinCountServer", Target::Server, kCrossJoinCount, "the client closed the connection"},
    {"CrossJoinRowsServer", Target::Server, kCrossJoinRows,
     "the statement ran longer than the limit of 2 s"},
};

class EndlessStatement : public ::testing::TestWithParam<EndlessCase>
{
};

// The ones that run inside one call of the client library.
const EndlessCase kEngineBound[] = {
    {"LoopingSelectEmbedded", Target::Embedded, kLoopingSelect, ""},
    {"LoopingStatementEmbedded", Target::Embedded, kLoopingStatement, ""},
    {"CrossJoinCountEmbedded", Target::Embedded, kCrossJoinCount, ""},
    {"LoopingSelectServer", Target::Server, kLoopingSelect, ""},
    {"CrossJoinCountServer", Target::Server, kCrossJoinCount, ""},
};

class EngineBoundStatement : public ::testing::TestWithParam<EndlessCase>
{
};

// The client library's cancel, from another thread, on the platform's database itself.
TEST_P(EngineBoundStatement, StopsWhenTheDatabaseIsCancelledFromAnotherThread)
{
    DatabaseFile file("cancel-db", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, GetParam().target);
    FirebirdSession session(credentials.database, credentials.user, credentials.password);
    auto running = std::async(std::launch::async, [&] {
        try {
            vek::server::runStatement(session, GetParam().sql);
            return 0L;
        } catch (const vek::EIBError& failure) {
            return failure.iscCode();
        }
    });
    ASSERT_EQ(running.wait_for(200ms), std::future_status::timeout) << "the statement ended";
    const auto cancelled = Clock::now();
    session.database().cancelOperation();
    ASSERT_EQ(running.wait_for(2s), std::future_status::ready) << "the cancel did not stop it";
    EXPECT_LT(Clock::now() - cancelled, 2s);
    EXPECT_EQ(running.get(), isc_cancelled);
    session.transaction().rollback();
    session.database().setConnected(false);
    // Detached, there is nothing to cancel.
    session.database().cancelOperation();
}

TEST_P(EndlessStatement, IsCancelledWithTheReasonAndItsAttachmentLetGo)
{
    DatabaseFile file("cancel-sql", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, GetParam().target);
    SessionPool pool;
    Cancellation cancellation;
    auto answer = std::async(std::launch::async,
                             [&] { return ask(credentials, pool, cancellation, GetParam().sql); });
    ASSERT_EQ(answer.wait_for(200ms), std::future_status::timeout) << "the statement ended";
    const auto cancelled = Clock::now();
    cancellation.cancel(GetParam().reason);
    ASSERT_EQ(answer.wait_for(2s), std::future_status::ready) << "the cancel did not stop it";
    EXPECT_LT(Clock::now() - cancelled, 2s);
    const WebAnswer page = answer.get();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body,
              errorPageOf(std::string("The statement was cancelled because ") + GetParam().reason));
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_EQ(otherAttachments(credentials), 0);
}

// A cancel at any moment of the request's start (the attach, the prepare, between the steps,
// when nothing runs in the engine) stops the endless statement as well.
TEST_P(EndlessStatement, IsCancelledWhereverTheCancelLands)
{
    DatabaseFile file("cancel-early", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, GetParam().target);
    SessionPool pool;
    std::mt19937 random(7);
    std::uniform_int_distribution<long> delay(0, 3000);
    for (int i = 0; i < 25; ++i) {
        Cancellation cancellation;
        auto answer = std::async(std::launch::async, [&] {
            return ask(credentials, pool, cancellation, GetParam().sql);
        });
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        cancellation.cancel(GetParam().reason);
        ASSERT_EQ(answer.wait_for(2s), std::future_status::ready)
            << "round " << i << ": the cancel did not stop it";
        EXPECT_EQ(
            answer.get().body,
            errorPageOf(std::string("The statement was cancelled because ") + GetParam().reason));
    }
    EXPECT_EQ(pool.idleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, EndlessStatement, ::testing::ValuesIn(kEndless), vek::test::byName);
INSTANTIATE_TEST_SUITE_P(Table, EngineBoundStatement, ::testing::ValuesIn(kEngineBound),
                         vek::test::byName);

const char* const kQuickSelect = "select cast(count(*) as integer) from rdb$fields a, rdb$fields b";

struct TargetCase
{
    const char* name;
    Target target;
};

const TargetCase kTargets[] = {{"Embedded", Target::Embedded}, {"Server", Target::Server}};

class CancelledRequest : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(CancelledRequest, BeforeItStartsAttachesNothing)
{
    DatabaseFile file("cancel-before", DatabaseFile::Empty);
    Credentials credentials = credentialsFor(file, GetParam().target);
    SessionPool pool;
    Cancellation cancellation;
    cancellation.cancel("the client closed the connection");
    const WebAnswer page = ask(credentials, pool, cancellation, kQuickSelect);
    EXPECT_EQ(page.body,
              errorPageOf("The statement was cancelled because the client closed the connection"));
    EXPECT_EQ(pool.idleCount(), 0u);
    // A file that is not there would have failed the attach with its own message.
    credentials.database += ".missing";
    const WebAnswer missing = ask(credentials, pool, cancellation, kQuickSelect);
    EXPECT_EQ(missing.body, page.body);
}

TEST_P(CancelledRequest, AfterItEndedLeavesTheNextRequestAlone)
{
    DatabaseFile file("cancel-after", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, GetParam().target);
    SessionPool pool;
    {
        Cancellation finished;
        ASSERT_EQ(rowCount(ask(credentials, pool, finished, kQuickSelect)), 1u);
        ASSERT_EQ(pool.idleCount(), 1u);
        finished.cancel("the client closed the connection");
    }
    EXPECT_EQ(rowCount(ask(credentials, pool, kQuickSelect)), 1u);
    EXPECT_EQ(pool.idleCount(), 1u);

    // Cancels that land anywhere in a short statement (its attach, prepare, run, fetch and
    // commit), or just after it: the request answers its rows or the cancelled page, and the
    // next one of the same credentials its rows.
    // Timed on the kept attachment.
    const auto started = Clock::now();
    ask(credentials, pool, kQuickSelect);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    std::mt19937 random(23);
    std::uniform_int_distribution<long> delay(0, took.count() * 3 / 2);
    int stopped = 0;
    for (int i = 0; i < 40; ++i) {
        Cancellation raced;
        auto answer = std::async(std::launch::async,
                                 [&] { return ask(credentials, pool, raced, kQuickSelect); });
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        raced.cancel("the client closed the connection");
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        const WebAnswer racedAnswer = answer.get();
        if (racedAnswer.contentType.find("html") != std::string::npos) {
            EXPECT_EQ(racedAnswer.body, errorPageOf("The statement was cancelled because the "
                                                    "client closed the connection"));
            ++stopped;
        }
        const WebAnswer following = ask(credentials, pool, kQuickSelect);
        ASSERT_EQ(following.contentType, "application/octet-stream")
            << "round " << i << ": " << following.body;
        EXPECT_EQ(rowCount(following), 1u);
    }
    EXPECT_GT(stopped, 0) << "no cancel came while a statement ran";
    EXPECT_LE(otherAttachments(credentials), 8);
}

INSTANTIATE_TEST_SUITE_P(Table, CancelledRequest, ::testing::ValuesIn(kTargets), vek::test::byName);

// Results past the answer's limit, and the same selects with fewer rows under it. %d is the
// number of rows (or, for the blob, of 32,000-byte pieces in its one value).
struct LimitCase
{
    const char* name;
    const char* sql;
    vek::PacketEncoding encoding;
    bool compressed;
    std::size_t limitMegabytes;
    int over;
    int under;
    std::size_t underRows;
};

const char* const kNarrowRows = "execute block returns (n integer) as declare i integer = 0;"
                                " begin while (i < %d) do begin i = i + 1; n = i; suspend; end end";
const char* const kWideRows =
    "execute block returns (v varchar(30000)) as declare i integer = 0;"
    " begin v = lpad('', 30000, 'x'); while (i < %d) do begin i = i + 1; suspend; end end";
// XML writes each "&" as "&amp;": the written packet outgrows the rows.
const char* const kEscapedRows =
    "execute block returns (v varchar(1000)) as declare i integer = 0;"
    " begin v = lpad('', 1000, '&'); while (i < %d) do begin i = i + 1; suspend; end end";
const char* const kOneLargeBlob =
    "execute block returns (b blob sub_type text) as declare i integer = 0;"
    " begin b = ''; while (i < %d) do begin i = i + 1; b = b || lpad('', 32000, 'x'); end"
    " suspend; end";

const LimitCase kLimits[] = {
    {"NarrowRowsXml", kNarrowRows, vek::PacketEncoding::Xml, false, 4, 200000, 20000, 20000},
    {"NarrowRowsBinaryCompressed", kNarrowRows, vek::PacketEncoding::Binary, true, 4, 200000, 20000,
     20000},
    {"WideRowsBinary", kWideRows, vek::PacketEncoding::Binary, false, 4, 500, 50, 50},
    {"WideRowsXmlCompressed", kWideRows, vek::PacketEncoding::Xml, true, 4, 500, 50, 50},
    {"EscapedTextXml", kEscapedRows, vek::PacketEncoding::Xml, false, 4, 2000, 200, 200},
    {"EscapedTextBinary", kEscapedRows, vek::PacketEncoding::Binary, false, 4, 20000, 2000, 2000},
    {"OneLargeBlobBinary", kOneLargeBlob, vek::PacketEncoding::Binary, false, 1, 40, 10, 1},
};

std::string withCount(const char* sql, int count)
{
    char text[512];
    std::snprintf(text, sizeof text, sql, count);
    return text;
}

class AnswerLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(AnswerLimit, RefusesTheAnswerPastItAndAnswersTheRowsUnderIt)
{
    DatabaseFile file("answer-limit", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, Target::Embedded);
    const LimitCase& limit = GetParam();
    SessionPool pool;
    const SqlLimits limits{limit.limitMegabytes << 20};
    Cancellation overCancellation;
    const WebAnswer over =
        ask(credentials, pool, overCancellation, withCount(limit.sql, limit.over), limit.encoding,
            limits, limit.compressed);
    EXPECT_EQ(over.body, errorPageOf("The answer is larger than the limit of " +
                                     std::to_string(limit.limitMegabytes) + " MB allows"));
    EXPECT_EQ(vek::answerLimitText(limits.answerBytes), "The answer is larger than the limit of " +
                                                            std::to_string(limit.limitMegabytes) +
                                                            " MB allows");

    Cancellation underCancellation;
    const WebAnswer under =
        ask(credentials, pool, underCancellation, withCount(limit.sql, limit.under), limit.encoding,
            limits, limit.compressed);
    ASSERT_EQ(under.contentType, "application/octet-stream") << under.body.substr(0, 400);
    EXPECT_LE(under.body.size(), limits.answerBytes);
    const vek::DataPacket packet =
        vek::readPacket(limit.compressed ? vek::inflateZlib(under.body) : under.body);
    EXPECT_EQ(packet.rows.size(), limit.underRows);
    EXPECT_EQ(pool.idleCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerLimit, ::testing::ValuesIn(kLimits), vek::test::byName);

// The resident and the peak resident memory of the process, in bytes.
std::size_t statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoul(line.substr(std::string(key).size())) * 1024;
    }
    ADD_FAILURE() << "no " << key << " in /proc/self/status";
    return 0;
}

TEST(AnswerMemory, ComesBackAfterAnAnswerPastTheLimitAndAfterALargeAnswer)
{
    DatabaseFile file("answer-memory", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, Target::Embedded);
    vek::server::releaseFreedMemoryPromptly();
    SessionPool pool;
    const SqlLimits limits{std::size_t{64} << 20};
    // On a thread of its own, as the server's workers run requests.
    const auto request = [&](int rows) {
        return std::async(std::launch::async,
                          [&, rows] {
                              Cancellation cancellation;
                              return ask(credentials, pool, cancellation,
                                         withCount(kWideRows, rows), vek::PacketEncoding::Binary,
                                         limits);
                          })
            .get();
    };
    // The engine's caches and the first use of each thread's heap come first.
    EXPECT_EQ(request(10000).contentType, "text/html; charset=windows-1252");
    EXPECT_EQ(request(1500).contentType, "application/octet-stream");
    const std::size_t before = statusBytes("VmRSS:");
    // The peak counts from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    const auto near = [&](int round) {
        if (kMemoryMeasured) {
            EXPECT_LT(statusBytes("VmRSS:"), before + (std::size_t{24} << 20)) << "round " << round;
        }
    };
    for (int round = 0; round < 3; ++round) {
        // 300 MB of rows, refused once 64 MB are taken.
        const WebAnswer refused = request(10000);
        EXPECT_NE(refused.body.find("limit of 64 MB"), std::string::npos);
        near(round);
        // 45 MB of rows and as many in the packet.
        std::size_t answered = request(1500).body.size();
        EXPECT_GT(answered, std::size_t{40} << 20);
        near(round);
    }
    if (kMemoryMeasured) {
        EXPECT_GT(statusBytes("VmHWM:"), before + (std::size_t{60} << 20))
            << "the requests never held the memory the test means to see given back";
    }
}

// Out of memory, the request is not answered as if it went well: std::bad_alloc reaches the
// caller (whose answer is status 500), and the attachment is not kept. Run in a child process
// whose address space is bounded, and with no answer limit.
TEST(AnswerMemory, RunningOutOfItReachesTheCallerWithTheAttachmentLetGo)
{
    if (!kMemoryMeasured)
        GTEST_SKIP() << "not under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DatabaseFile file("answer-no-memory", DatabaseFile::Empty);
    const Credentials credentials = credentialsFor(file, Target::Embedded);
    const auto outOfMemory = [&] {
        SessionPool pool;
        {
            // Attached first, so that only the rows find the memory missing.
            Cancellation first;
            ask(credentials, pool, first, withCount(kWideRows, 1), vek::PacketEncoding::Binary,
                SqlLimits{0});
        }
        rlimit bound{};
        bound.rlim_cur = bound.rlim_max = statusBytes("VmSize:") + (std::size_t{256} << 20);
        setrlimit(RLIMIT_AS, &bound);
        Cancellation cancellation;
        try {
            // 3 GB of rows.
            const WebAnswer answer =
                ask(credentials, pool, cancellation, withCount(kWideRows, 100000),
                    vek::PacketEncoding::Binary, SqlLimits{0});
            std::fprintf(stderr, "answered: %s\n", answer.body.substr(0, 300).c_str());
            std::_Exit(1);
        } catch (const std::bad_alloc&) {
            std::_Exit(pool.idleCount() == 0 ? 3 : 4);
        }
    };
    EXPECT_EXIT(outOfMemory(), ::testing::ExitedWithCode(3), "");
}

} // namespace
