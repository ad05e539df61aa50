/*
 * Exercises the connection and transaction components against real Firebird databases, first on
 * the embedded engine and then through a server. The plain TIBDatabase and TIBTransaction show the
 * basic rules: name and parameters are set first, then the database connects, then a transaction
 * starts on it. The TInfoIB pair adds a web mode, which can come from the settings file or be set
 * in code, and the tests follow how a change of mode alters what connected() and active() answer.
 * The fixture points VEK_INI at a settings file in the test folder, so the mode doesn't depend on
 * the machine's own settings.
 */
#include "data/InfoIBDatabase.h"
#include "platform/core/base/Exception.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/ScopedVariable.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using vek::EDatabaseError;
using vek::EIBError;
using vek::TIBDatabase;
using vek::TIBTransaction;
using vek::TInfoIBDatabase;
using vek::TInfoIBTransaction;
using vek::test::DatabaseFile;

// Distinctive on purpose: the tests search error texts for it, and a common word could turn up
// there by chance.
constexpr const char* kWrongPassword = "Wrong-Secret-4711";

// Each test reads its own settings file; none exists unless the test writes it.
class DirectConnection : public ::testing::Test
{
protected:
    // The path is the same for every test, so a file left by an earlier one is removed before any
    // component can read it.
    void SetUp() override
    {
        m_settings = (std::filesystem::path(vek::test::tempDir()) / "VEK.ini").string();
        std::filesystem::remove(m_settings);
        m_iniVariable.emplace("VEK_INI", m_settings);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when the method returns.
    void writeSettings(const std::string& text)
    {
        std::ofstream(m_settings, std::ios::binary) << text;
    }

    std::string m_settings;
    // Optional because the variable can be set only once SetUp has worked out the path.
    std::optional<vek::test::ScopedVariable> m_iniVariable;
};

// The whole round on the plain components: attach, start, read, end the transaction, detach. The
// expected texts are Windows-1252 bytes, where E3 is an a with tilde.
TEST_F(DirectConnection, AttachesReadsWin1252AndDetaches)
{
    DatabaseFile file("attach");
    TIBDatabase database(nullptr);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    EXPECT_TRUE(database.connected());
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.setActive(true);
    EXPECT_TRUE(transaction.active());
    const auto rows = vek::test::selectRows(database, transaction,
                                            "SELECT nome_razao, cidade FROM clientes WHERE codigo = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Padaria S\xE3o Jo\xE3o Ltda");
    EXPECT_EQ(rows[0][1], "Ribeir\xE3o Preto");
    transaction.setActive(false);
    EXPECT_FALSE(transaction.active());
    database.setConnected(false);
    EXPECT_FALSE(database.connected());
}

// The folder of the database doesn't exist, so the attach fails. A password is given just to show
// that it stays out of the message, while the path does appear in it.
TEST_F(DirectConnection, FailureRaisesFirebirdsTextWithoutThePassword)
{
    TIBDatabase database(nullptr);
    const std::string missing = vek::test::tempDir() + "/missing/none.fdb";
    database.setDatabaseName(missing);
    database.setParams({"user_name=SYSDBA", std::string("password=") + kWrongPassword});
    // The message is matched loosely here and searched piece by piece below. SQLSTATE 08001 is the
    // standard code for a connection that couldn't be established.
    EXPECT_THROW_KIND(database.setConnected(true), EIBError, ::testing::_,
                      [&](const EIBError& failure) {
                          const std::string text = failure.what();
                          EXPECT_STREQ(failure.className(), "EIBError");
                          EXPECT_NE(text.find("I/O error"), std::string::npos) << text;
                          EXPECT_NE(text.find(missing), std::string::npos) << text;
                          EXPECT_EQ(text.find(kWrongPassword), std::string::npos);
                          EXPECT_NE(failure.iscCode(), 0);
                          EXPECT_EQ(failure.sqlState(), "08001");
                      });
    EXPECT_FALSE(database.connected());
}

TEST_F(DirectConnection, UnknownParameterIsRefusedByName)
{
    TIBDatabase database(nullptr);
    database.setDatabaseName("/nonexistent.fdb");
    database.setParams({"user_name=SYSDBA", "colour=blue"});
    // The file doesn't exist either, yet the error names the parameter: the parameters are checked
    // before the attach is tried.
    EXPECT_THROW_KIND(database.setConnected(true), vek::EDatabaseError,
                      "'colour' is not a valid database parameter");
}

// Each step without its precondition has its own message: no database set, a database that isn't
// connected, and a commit with nothing in progress.
TEST_F(DirectConnection, TransactionNeedsAnAttachedDatabase)
{
    TIBDatabase database(nullptr);
    TIBTransaction transaction(nullptr);
    EXPECT_THROW_KIND(transaction.setActive(true), vek::EDatabaseError,
                      "The transaction has no database");
    transaction.setDefaultDatabase(&database);
    EXPECT_THROW_KIND(transaction.setActive(true), vek::EDatabaseError,
                      "Cannot start a transaction: the database is not connected");
    EXPECT_THROW_KIND(transaction.commit(), vek::EDatabaseError, "No transaction is in progress");
}

TEST_F(DirectConnection, CommitKeepsAndRollbackDropsChanges)
{
    DatabaseFile file("commit");
    TIBDatabase database(nullptr);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    database.open();
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    vek::test::executeSql(database, transaction,
                          "INSERT INTO clientes (codigo, nome_razao) VALUES (500, 'Kept')");
    // After commit() the component can start a new transaction on the same attachment.
    transaction.commit();
    transaction.startTransaction();
    vek::test::executeSql(database, transaction,
                          "INSERT INTO clientes (codigo, nome_razao) VALUES (501, 'Dropped')");
    // Setting active to false rolls back rather than commits, so customer 501 is lost. Code that
    // wants to keep its changes has to call commit().
    transaction.setActive(false);
    transaction.startTransaction();
    const auto rows = vek::test::selectRows(
        database, transaction, "SELECT nome_razao FROM clientes WHERE codigo >= 500 ORDER BY codigo");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Kept");
    // Disconnecting ends the transaction left in progress.
    database.close();
    EXPECT_FALSE(transaction.inTransaction());
}

// Connecting takes the mode from the settings, and a missing file counts as direct mode with an
// empty URL. Both values set in code below are therefore overwritten.
TEST_F(DirectConnection, NoSettingsFileMeansDirectModeWhateverTheDefinitionSaid)
{
    DatabaseFile file("nofile");
    TInfoIBDatabase database(nullptr);
    database.infoMultiTierProps()->setActive(true);
    database.infoMultiTierProps()->setURL("http://127.0.0.1:9");
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    EXPECT_TRUE(database.attached());
    EXPECT_TRUE(database.connected());
    EXPECT_FALSE(database.infoMultiTierProps()->active());
    EXPECT_EQ(database.infoMultiTierProps()->url(), "");
}

TEST_F(DirectConnection, ModeIsReadAtEachOperation)
{
    DatabaseFile file("modes");
    TInfoIBDatabase database(nullptr);
    // Without this, connecting would load the mode from the settings; here the test switches it by
    // hand.
    database.setUseRegProps(false);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    // attached() tells whether there is a client attachment, whatever the mode, while connected()
    // answers for the current mode. The two differ as soon as the mode changes.
    ASSERT_TRUE(database.attached());
    // Web mode now: the database counts as not logged in, the attachment stays.
    database.infoMultiTierProps()->setActive(true);
    EXPECT_FALSE(database.connected());
    database.setConnected(false);
    EXPECT_TRUE(database.attached());
    // Direct again: connected through the attachment, which a disconnect ends.
    database.infoMultiTierProps()->setActive(false);
    EXPECT_TRUE(database.connected());
    database.setConnected(false);
    EXPECT_FALSE(database.attached());
}

TEST_F(DirectConnection, DirectTransactionConnectsItsDatabaseFirst)
{
    DatabaseFile file("implicit");
    // Even setting active to false connects the database; the value only decides whether a
    // transaction is then running.
    for (const bool value : {false, true}) {
        TInfoIBDatabase database(nullptr);
        database.setDatabaseName(file.path());
        database.setParams({"user_name=SYSDBA"});
        TInfoIBTransaction transaction(nullptr);
        transaction.setDefaultDatabase(&database);
        transaction.setActive(value);
        EXPECT_TRUE(database.connected()) << value;
        EXPECT_EQ(transaction.active(), value);
    }
}

// The error of the implicit connect comes out of setActive() unchanged, and the transaction is
// left not started.
TEST_F(DirectConnection, ImplicitConnectFailurePropagatesBeforeTheTransaction)
{
    TInfoIBDatabase database(nullptr);
    database.setDatabaseName(vek::test::tempDir() + "/missing.fdb");
    database.setParams({"user_name=SYSDBA"});
    TInfoIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    EXPECT_THROW(transaction.setActive(true), EIBError);
    EXPECT_FALSE(transaction.inTransaction());
}

// In web mode setActive(true) returns without an error and without effect: no transaction starts,
// and the database file, which doesn't exist, is not opened.
TEST_F(DirectConnection, WebModeTransactionNeverStarts)
{
    writeSettings("[General]\nWebServerActive=1\nURLBase=http://127.0.0.1:9\n");
    TInfoIBDatabase database(nullptr);
    database.setDatabaseName(vek::test::tempDir() + "/never-opened.fdb");
    TInfoIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    // Brings the web mode from the file into the component before the transaction asks for it.
    database.loadRegProps();
    transaction.setActive(true);
    EXPECT_FALSE(transaction.active());
    EXPECT_FALSE(transaction.inTransaction());
    EXPECT_FALSE(database.attached());
    EXPECT_FALSE(database.connected());
}

// The transaction starts in direct mode and the mode changes under it. active() then answers false
// at once, but the client's transaction ends only at the next write of active, even though that
// write is true.
TEST_F(DirectConnection, WebModeTransactionWriteRollsBackOneInProgress)
{
    DatabaseFile file("webrollback");
    TInfoIBDatabase database(nullptr);
    database.setUseRegProps(false);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    TInfoIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.setActive(true);
    ASSERT_TRUE(transaction.inTransaction());
    database.infoMultiTierProps()->setActive(true);
    EXPECT_FALSE(transaction.active());
    transaction.setActive(true);
    EXPECT_FALSE(transaction.inTransaction());
    // Through the base class the component answers what the client knows.
    database.infoMultiTierProps()->setActive(false);
    // Which version of setActive() and active() runs depends on the static type: the two checks
    // below ask the same object and get different answers. A call through a TIBTransaction
    // reference therefore passes by the web mode.
    static_cast<TIBTransaction&>(transaction).setActive(true);
    database.infoMultiTierProps()->setActive(true);
    EXPECT_TRUE(static_cast<TIBTransaction&>(transaction).active());
    EXPECT_FALSE(transaction.active());
}

TEST_F(DirectConnection, DestructorDisconnects)
{
    DatabaseFile file("destroy");
    auto owner = std::make_unique<vek::TComponent>(nullptr);
    // The owner frees both components, so the test doesn't delete them.
    auto* database = new TInfoIBDatabase(owner.get());
    auto* transaction = new TInfoIBTransaction(owner.get());
    transaction->setDefaultDatabase(database);
    database->setDatabaseName(file.path());
    database->setParams({"user_name=SYSDBA"});
    transaction->setActive(true);
    ASSERT_TRUE(database->attached());
    // Destroyed with a transaction still active and the database attached, which is the hard case
    // for the destructors.
    owner.reset();
    // The file is free again: the embedded engine would refuse to drop an attached one.
    TIBDatabase again(nullptr);
    again.setDatabaseName(file.path());
    again.setParams({"user_name=SYSDBA"});
    again.open();
    EXPECT_TRUE(again.connected());
}

// The database name is Windows-1252 text, like every text of the module; the file system
// names files in UTF-8: an accented folder is found. The client opens the file in the process's
// character set, which the host's Qt sets from the environment (UTF-8 here).
TEST_F(DirectConnection, AccentedDatabaseNameReachesItsFile)
{
    // The locale belongs to the whole process, so it is set back to "C" at the end for the tests
    // that follow.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    DatabaseFile file("accented-name");
    const std::string folder = vek::test::tempDir() + "/Produ\xC3\xA7\xC3\xA3o"; // UTF-8
    std::filesystem::create_directories(folder);
    // copy_file throws if the target exists, which is one reason why the folder is removed at the
    // end.
    std::filesystem::copy_file(file.path(), folder + "/base.fdb");
    TIBDatabase database(nullptr);
    // The same folder as above in another encoding: the c-cedilla is C3 A7 in UTF-8 and E7 here,
    // so the attach succeeds only if the name is converted on its way to the file system.
    database.setDatabaseName(vek::test::tempDir() + "/Produ\xE7\xE3o/base.fdb"); // Windows-1252
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    EXPECT_TRUE(database.connected());
    // Detached first, so that the file isn't in use when its folder is removed.
    database.setConnected(false);
    std::filesystem::remove_all(folder);
    std::setlocale(LC_CTYPE, "C");
}

// Against the Firebird server on loopback, which checks passwords.
class ServerConnection : public DirectConnection
{
};

// The same components as in the direct tests, but the database is named by serverName() and the
// account has a password that counts.
TEST_F(ServerConnection, ConnectsAndDisconnectsWithTheTestAccount)
{
    DatabaseFile file("server");
    const auto account = vek::test::serverAccount();
    TInfoIBDatabase database(nullptr);
    database.setDatabaseName(file.serverName());
    database.setParams({"user_name=" + account.user, "password=" + account.password});
    TInfoIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    // Connects the database without starting a transaction, so the next check sees the connection
    // alone.
    transaction.setActive(false);
    ASSERT_TRUE(database.connected());
    transaction.setActive(true);
    const auto rows = vek::test::selectRows(database, transaction,
                                            "SELECT nome_razao FROM clientes WHERE codigo = 2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Jos\xE9 & Filhos Com\xE9rcio");
    transaction.setActive(false);
    EXPECT_FALSE(transaction.active());
    database.setConnected(false);
    EXPECT_FALSE(database.connected());
}

// The server's text doesn't tell whether the user or the password was wrong. SQLSTATE 28000 is the
// standard class for a refused authorization, unlike the 08001 of a file that can't be opened.
TEST_F(ServerConnection, RefusedPasswordRaisesFirebirdsTextWithoutThePassword)
{
    DatabaseFile file("refused");
    const auto account = vek::test::serverAccount();
    TInfoIBDatabase database(nullptr);
    database.setDatabaseName(file.serverName());
    database.setParams({"user_name=" + account.user, std::string("password=") + kWrongPassword});
    EXPECT_THROW_KIND(database.setConnected(true), EIBError,
                      "Your user name and password are not defined. Ask your database "
                      "administrator to set up a Firebird login.",
                      [](const EIBError& failure) {
                          EXPECT_EQ(std::string(failure.what()).find(kWrongPassword),
                                    std::string::npos);
                          EXPECT_EQ(failure.sqlState(), "28000");
                      });
    EXPECT_FALSE(database.connected());
}

// The client takes the names and secrets of a connection as UTF-8 only when told so; an
// accented password in Windows-1252 then reaches the server as the account was made with it.
TEST_F(ServerConnection, PasswordWithAnAccentedLetterIsAccepted)
{
    DatabaseFile file("accented");
    const auto account = vek::test::accentedServerAccount();
    // E9 is an e with acute accent in Windows-1252. Without it in the password the test would
    // prove nothing, and the replace further down would have no position to work on.
    ASSERT_NE(account.password.find('\xE9'), std::string::npos);
    TInfoIBDatabase database(nullptr);
    database.setDatabaseName(file.serverName());
    database.setParams({"user_name=" + account.user, "password=" + account.password});
    database.setConnected(true);
    ASSERT_TRUE(database.connected());
    TInfoIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.setActive(true);
    const auto rows = vek::test::selectRows(database, transaction,
                                            "SELECT cidade FROM clientes WHERE codigo = 1");
    // Reading an accented city shows that the texts of the data still arrive as Windows-1252 on a
    // connection made with an accented password.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "Ribeir\xE3o Preto");
    transaction.setActive(false);
    database.setConnected(false);

    // The same password without its accent is another password.
    std::string plain = account.password;
    // Only the accented byte changes, so a refusal shows that the accent takes part in the check
    // and isn't dropped on the way.
    plain.replace(plain.find('\xE9'), 1, "e");
    // The component is used again after its disconnect; the new parameters count from the next
    // connect.
    database.setParams({"user_name=" + account.user, "password=" + plain});
    EXPECT_THROW(database.setConnected(true), EIBError);
}

} // namespace
