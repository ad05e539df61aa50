// The web server's access rules on their own: which database name gives which target, who is
// admitted to a file of the embedded engine, and the remembered logins, on a clock the test
// moves.

#include "server/Access.h"
#include "server/EngineServer.h"

#include "support/RowName.h"
#include "support/ServedDatabases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vek::server::Access;

struct Clock
{
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    Access::Clock function()
    {
        return [this] { return now; };
    }
};

std::vector<vek::server::UserEntry> users()
{
    static const std::vector<vek::server::UserEntry> made = {
        {"ana", vek::test::fastPasswordHash("certa")},
        {"SYSDBA", vek::test::fastPasswordHash("masterkey-nova")},
        {"ab", vek::test::fastPasswordHash("c")},
    };
    return made;
}

const std::vector<vek::server::DatabaseEntry> kDatabases = {
    {"/srv/vendas.fdb", "/srv/vendas.fdb"},
    {"estoque", "/srv/outro/estoque.fdb"},
    {"remoto", "db.local/3051:/srv/remoto.fdb"},
};

struct DecisionCase
{
    const char* name;
    const char* db;
    const char* user;
    std::string password;
    const char* target; ///< nullptr: refused
    bool credentials;   ///< refused for the credentials, not the database
};

const DecisionCase kDecisions[] = {
    {"EmbeddedRightPassword", "/srv/vendas.fdb", "ana", "certa", "/srv/vendas.fdb", false},
    {"NameGivesItsTarget", "estoque", "SYSDBA", "masterkey-nova", "/srv/outro/estoque.fdb", false},
    {"WrongPassword", "/srv/vendas.fdb", "ana", "errada", nullptr, true},
    {"NoPassword", "/srv/vendas.fdb", "ana", "", nullptr, true},
    {"NoCredentials", "/srv/vendas.fdb", "", "", nullptr, true},
    {"UnknownUser", "/srv/vendas.fdb", "beto", "certa", nullptr, true},
    // The decoy an unknown user is checked against is a user's hash: its password admits no one.
    {"UnknownUserWithAUsersPassword", "/srv/vendas.fdb", "zeca", "masterkey-nova", nullptr, true},
    {"UnknownUserWithTheOtherPassword", "/srv/vendas.fdb", "zeca", "c", nullptr, true},
    {"UserInOtherCase", "/srv/vendas.fdb", "ANA", "certa", nullptr, true},
    {"PasswordWithNulAfterIt", "/srv/vendas.fdb", "ana", std::string("certa\0x", 7), nullptr, true},
    {"TargetIsNoName", "/srv/outro/estoque.fdb", "ana", "certa", nullptr, false},
    {"NameInOtherCase", "/SRV/VENDAS.FDB", "ana", "certa", nullptr, false},
    {"NameWithABlank", "/srv/vendas.fdb ", "ana", "certa", nullptr, false},
    {"AnAddressOfTheClient", "127.0.0.1/3050:/srv/vendas.fdb", "ana", "certa", nullptr, false},
    {"ServerTargetPassesAnyPasswordOn", "remoto", "quem", "qualquer",
     "db.local/3051:/srv/remoto.fdb", false},
};

class AccessDecisions : public ::testing::TestWithParam<DecisionCase>
{
};

TEST_P(AccessDecisions, AdmitOnlyWhatIsConfigured)
{
    const DecisionCase& row = GetParam();
    const Access access(kDatabases, users(), 300s);
    const Access::Decision decision = access.admit(row.db, row.user, row.password);
    if (row.target) {
        ASSERT_TRUE(decision.target.has_value()) << decision.refusal;
        EXPECT_EQ(*decision.target, row.target);
        EXPECT_EQ(decision.refusal, "");
    } else {
        EXPECT_FALSE(decision.target.has_value()) << *decision.target;
        EXPECT_EQ(decision.refusal, row.credentials ? Access::refusedCredentials()
                                                    : Access::refusedDatabase());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AccessDecisions, ::testing::ValuesIn(kDecisions),
                         vek::test::byName);

TEST(AccessCache, RemembersARightPasswordForItsTimeOnly)
{
    Clock clock;
    const Access access(kDatabases, users(), 300s, 100, clock.function());
    ASSERT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 1u);
    // Remembered for every database of the embedded engine: the users are the server's.
    ASSERT_TRUE(access.admit("/srv/vendas.fdb", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 1u);

    // A wrong password right after the right one is checked, and refused, every time.
    EXPECT_FALSE(access.admit("estoque", "ana", "certa ").target);
    EXPECT_FALSE(access.admit("estoque", "ana", "cert").target);
    EXPECT_FALSE(access.admit("estoque", "ana", "cert").target);
    EXPECT_EQ(access.verifications(), 4u);
    // ... and the right one is still remembered.
    EXPECT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 4u);

    clock.now += 299s;
    EXPECT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 4u);
    clock.now += 1s;
    EXPECT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 5u);
}

TEST(AccessCache, RemembersNothingWithNoTime)
{
    const Access access(kDatabases, users(), 0s);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 3u);
}

TEST(AccessCache, KeepsAtMostItsEntriesAndDropsTheOldest)
{
    Clock clock;
    const Access access(kDatabases, users(), 300s, 2, clock.function());
    ASSERT_TRUE(access.admit("estoque", "ana", "certa").target);
    clock.now += 1s;
    ASSERT_TRUE(access.admit("estoque", "SYSDBA", "masterkey-nova").target);
    clock.now += 1s;
    ASSERT_TRUE(access.admit("estoque", "ab", "c").target);
    EXPECT_EQ(access.verifications(), 3u);
    // "ana" was the oldest and went; the other two are remembered.
    EXPECT_TRUE(access.admit("estoque", "SYSDBA", "masterkey-nova").target);
    EXPECT_TRUE(access.admit("estoque", "ab", "c").target);
    EXPECT_EQ(access.verifications(), 3u);
    EXPECT_TRUE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 4u);
}

// The same bytes split elsewhere between user and password are another login.
TEST(AccessCache, TellsTheUserFromThePassword)
{
    const Access access(kDatabases, users(), 300s);
    ASSERT_TRUE(access.admit("estoque", "ab", "c").target);
    EXPECT_FALSE(access.admit("estoque", "a", "bc").target);
    EXPECT_FALSE(access.admit("estoque", "abc", "").target);
}

// A server target is Firebird's to check: nothing is verified nor remembered here.
TEST(AccessCache, ServerTargetsNeedNoUsers)
{
    const Access access(kDatabases, {}, 300s);
    EXPECT_TRUE(access.admit("remoto", "x", "y").target);
    EXPECT_FALSE(access.admit("estoque", "ana", "certa").target);
    EXPECT_EQ(access.verifications(), 1u);
}

// Many threads at once, right and wrong passwords mixed: each gets its own answer.
TEST(AccessCache, ThreadsGetTheirOwnAnswers)
{
    const Access access(kDatabases, users(), 300s);
    std::vector<std::thread> threads;
    std::vector<int> wrongAnswers(16, 0);
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const bool right = (i + t) % 2 == 0;
                const bool admitted =
                    access.admit("estoque", "ana", right ? "certa" : "errada").target.has_value();
                if (admitted != right)
                    ++wrongAnswers[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int wrong : wrongAnswers)
        EXPECT_EQ(wrong, 0);
}

// With a router (the web server's Firebird server for its files), a verified user of a file is
// admitted to the router's address as the router's user and password, never the client's; a
// user without a route is refused; a wrong password never reaches the router.
TEST(AccessFileRoutes, VerifiedUserGoesWhereTheRouterSays)
{
    Access access(kDatabases, users(), 300s);
    int routed = 0;
    access.routeFiles([&routed](const std::string& path,
                                const std::string& user) -> std::optional<Access::FileRoute> {
        ++routed;
        if (user == "ab")
            return std::nullopt;
        return Access::FileRoute{"127.0.0.1/4000:" + path, user, "segredo-de-" + user};
    });

    const Access::Decision admitted = access.admit("estoque", "ana", "certa");
    ASSERT_TRUE(admitted.target.has_value()) << admitted.refusal;
    EXPECT_EQ(*admitted.target, "127.0.0.1/4000:/srv/outro/estoque.fdb");
    EXPECT_EQ(admitted.user, "ana");
    EXPECT_EQ(admitted.password, "segredo-de-ana");
    EXPECT_EQ(routed, 1);

    const Access::Decision wrong = access.admit("estoque", "ana", "errada");
    EXPECT_FALSE(wrong.target.has_value());
    EXPECT_EQ(wrong.password, "");
    EXPECT_EQ(routed, 1);

    const Access::Decision unrouted = access.admit("estoque", "ab", "c");
    EXPECT_FALSE(unrouted.target.has_value());
    EXPECT_EQ(unrouted.refusal, Access::refusedCredentials());

    // A Firebird server's database is that server's to check: the client's credentials.
    const Access::Decision server = access.admit("remoto", "quem", "qualquer");
    ASSERT_TRUE(server.target.has_value());
    EXPECT_EQ(*server.target, "db.local/3051:/srv/remoto.fdb");
    EXPECT_EQ(server.user, "quem");
    EXPECT_EQ(server.password, "qualquer");
    EXPECT_EQ(routed, 2);
}

struct EngineNameCase
{
    const char* name;
    const char* given;
    const char* engine;
};

const EngineNameCase kEngineNames[] = {
    {"LowerCase", "ana", "ANA"},
    {"Mixed", "Caixa_2", "CAIXA_2"},
    {"AccentsStayAsTheyAre", "jos\xe9", "JOS\xe9"},
    {"Blank", "maria silva", "MARIA SILVA"},
    {"QuotedKeepsItsCase", "\"ana\"", "ana"},
    {"QuotedWithADoubledQuote", "\"a\"\"b\"", "a\"b"},
    {"OneQuoteIsNoQuoting", "\"", "\""},
};

class EngineNames : public ::testing::TestWithParam<EngineNameCase>
{
};

TEST_P(EngineNames, AreTheNamesTheEngineReads)
{
    EXPECT_EQ(vek::server::engineUserName(GetParam().given), GetParam().engine);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineNames, ::testing::ValuesIn(kEngineNames), vek::test::byName);

} // namespace
