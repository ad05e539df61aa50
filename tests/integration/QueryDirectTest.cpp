#include "data/InfoIBDatabase.h"
#include "data/InfoIBQuery.h"
#include "data/PedidosSql.h"
#include "platform/core/base/Exception.h"
#include "platform/core/dataset/DateTimeField.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/LargeintField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/DateTime.h"

#include "support/DatabaseFile.h"
#include "support/ExpectThrowKind.h"
#include "support/NumericOrders.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vek::EDatabaseError;
using vek::EIBError;
using vek::TInfoIBDatabase;
using vek::TInfoIBQuery;
using vek::TInfoIBTransaction;
using vek::test::DatabaseFile;

// The screen's three components with its persistent fields, in direct mode, on the embedded
// engine (false) or on the Firebird server on loopback (true).
class DirectQuery : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { m_file = std::make_unique<DatabaseFile>("query"); }

    void setUpComponents(const DatabaseFile& file)
    {
        m_database.setUseRegProps(false);
        if (GetParam()) {
            const auto account = vek::test::serverAccount();
            m_database.setDatabaseName(file.serverName());
            m_database.setParams({"user_name=" + account.user, "password=" + account.password});
        } else {
            m_database.setDatabaseName(file.path());
            m_database.setParams({"user_name=SYSDBA"});
        }
        m_database.setDefaultTransaction(&m_transaction);
        m_transaction.setDefaultDatabase(&m_database);
        m_query.setDatabase(&m_database);
        m_query.setTransaction(&m_transaction);
        m_query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
        m_pedido = &m_query.addIntegerField("PEDIDO");
        m_data = &m_query.addDateField("DATA");
        m_codCliente = &m_query.addIntegerField("COD_CLIENTE");
        m_nome = &m_query.addStringField("NOME_RAZAO", 50);
        m_cidade = &m_query.addStringField("CIDADE", 30);
        m_total = &m_query.addFloatField("TOTAL");
        m_total->setDisplayFormat("#,###,###,##0.00");
    }

    // The screen's look-up: a fresh transaction, the parameter, close, OpenQuery.
    void lookUp(int order)
    {
        m_transaction.setActive(false);
        m_transaction.setActive(true);
        m_query.params().paramByName("xpedido").setAsInteger(order);
        m_query.close();
        m_query.openQuery();
    }

    // A statement in a connection of its own (the same engine), committed.
    void change(const std::string& sql)
    {
        vek::TIBDatabase database(nullptr);
        database.setDatabaseName(m_database.databaseName());
        database.setParams(m_database.params());
        database.open();
        vek::TIBTransaction transaction(nullptr);
        transaction.setDefaultDatabase(&database);
        transaction.startTransaction();
        vek::test::executeSql(database, transaction, sql);
        transaction.commit();
    }

    // The ids of the look-up's statements prepared on the query's attachment, as the monitoring
    // tables list them in a transaction of their own (the needle is split so that this
    // statement's own text does not hold it).
    std::vector<std::string> lookUpStatements()
    {
        vek::TIBTransaction look(nullptr);
        look.setDefaultDatabase(&m_database);
        look.startTransaction();
        std::vector<std::string> ids;
        for (const auto& row : vek::test::selectRows(
                 m_database, look,
                 "select cast(mon$statement_id as varchar(20)) from mon$statements"
                 " where mon$attachment_id = current_connection"
                 " and mon$sql_text containing 'pedidos_' || 'mestre.cod_cliente'"))
            ids.push_back(row[0].value_or(""));
        look.commit();
        return ids;
    }

    std::unique_ptr<DatabaseFile> m_file;
    TInfoIBDatabase m_database{nullptr};
    TInfoIBTransaction m_transaction{nullptr};
    TInfoIBQuery m_query{"Qry_Pedidos"};
    vek::TIntegerField* m_pedido = nullptr;
    vek::TDateField* m_data = nullptr;
    vek::TIntegerField* m_codCliente = nullptr;
    vek::TStringField* m_nome = nullptr;
    vek::TStringField* m_cidade = nullptr;
    vek::TFloatField* m_total = nullptr;
};

TEST_P(DirectQuery, LookUpReadsTheSixFieldsAndEndsTheTransaction)
{
    setUpComponents(*m_file);
    lookUp(1001);
    ASSERT_TRUE(m_query.active());
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_EQ(m_pedido->asInteger(), 1001);
    EXPECT_EQ(m_data->asDateTime(), vek::encodeDate(2026, 12, 1));
    EXPECT_EQ(m_codCliente->asInteger(), 1);
    EXPECT_EQ(m_nome->asString(), "Padaria S\xE3o Jo\xE3o Ltda");
    EXPECT_EQ(m_cidade->asString(), "Ribeir\xE3o Preto");
    EXPECT_NEAR(m_total->asFloat(), 195.36, 1e-9);
    // The persistent fields are the ones the screen holds, bound by name.
    EXPECT_EQ(&m_query.fieldByName("TOTAL"), m_total);
    EXPECT_FALSE(m_transaction.active());
    EXPECT_FALSE(m_transaction.inTransaction());

    lookUp(1011); // no product lines: no row
    EXPECT_TRUE(m_query.active());
    EXPECT_EQ(m_query.recordCount(), 0);
}

TEST_P(DirectQuery, RecordCountEqualsTheStatementsRows)
{
    setUpComponents(*m_file);
    TInfoIBQuery query("Qry_Lista");
    query.setDatabase(&m_database);
    query.setTransaction(&m_transaction);
    query.setSQL(std::vector<std::string>{"select pedido, cod_cliente from pedidos_mestre",
                                          "where pedido >= :first order by pedido"});
    query.params()[0].setAsInteger(1005);
    query.openQuery();
    EXPECT_EQ(query.recordCount(), 8);
    EXPECT_EQ(query.fieldCount(), 2);
    EXPECT_EQ(query.fieldByName("PEDIDO").asInteger(), 1005);
    query.last();
    EXPECT_EQ(query.fieldByName("PEDIDO").asInteger(), 1012);
    EXPECT_EQ(query.fieldByName("COD_CLIENTE").asInteger(), 99);
    EXPECT_FALSE(m_transaction.inTransaction());
}

TEST_P(DirectQuery, SecondOpenAfterACloseFetchesFreshRows)
{
    setUpComponents(*m_file);
    lookUp(1002);
    EXPECT_EQ(m_cidade->asString(), "S\xE3o Paulo");
    change("UPDATE clientes SET cidade = 'Bras\xEDlia' WHERE codigo = 2");
    change("INSERT INTO pedidos_produtos (cod_pedido, produto, quantidade, valor_unitario)"
           " VALUES (1002, 'Extra', 1, 10)");
    lookUp(1002);
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_EQ(m_cidade->asString(), "Bras\xEDlia");
    EXPECT_NEAR(m_total->asFloat(), 199.0, 1e-9);
}

TEST_P(DirectQuery, DisconnectedDatabaseIsConnectedFirst)
{
    setUpComponents(*m_file);
    ASSERT_FALSE(m_database.connected());
    m_query.params()[0].setAsInteger(1004);
    m_query.openQuery();
    EXPECT_TRUE(m_database.connected());
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_NEAR(m_total->asFloat(), 300.0, 1e-9);
    EXPECT_FALSE(m_transaction.inTransaction());
}

TEST_P(DirectQuery, StatementErrorPropagatesAndLeavesTheQueryAsItWas)
{
    setUpComponents(*m_file);
    lookUp(1001);
    m_query.sql().setLine(5, "clientes.cidadezinha,");
    m_query.params()[0].setAsInteger(1002);
    EXPECT_THROW_KIND(m_query.openQuery(), EIBError,
                      ::testing::AllOf(::testing::HasSubstr("Column unknown"),
                                       ::testing::HasSubstr("CIDADEZINHA")));
    // Still open on the rows it held.
    EXPECT_TRUE(m_query.active());
    EXPECT_EQ(m_query.recordCount(), 1);
    EXPECT_EQ(m_pedido->asInteger(), 1001);
    // Closed, it stays closed, and the next good statement works.
    m_query.close();
    EXPECT_THROW(m_query.openQuery(), EIBError);
    EXPECT_FALSE(m_query.active());
    m_query.setSQL(std::vector<std::string>(vek::kPedidosSql.begin(), vek::kPedidosSql.end()));
    lookUp(1003);
    EXPECT_NEAR(m_total->asFloat(), 30 * 4.25 + 15 * 7.8, 1e-9);
}

// The look-up's statement is prepared once and runs again with each new order number; a new
// text, a reconnect or a lost attachment prepares it again, and every look-up answers right.
TEST_P(DirectQuery, KeepsItsStatementPreparedWhileTextAndAttachmentStay)
{
    setUpComponents(*m_file);
    lookUp(1001);
    const std::vector<std::string> first = lookUpStatements();
    ASSERT_EQ(first.size(), 1u);
    lookUp(1003);
    EXPECT_NEAR(m_total->asFloat(), 30 * 4.25 + 15 * 7.8, 1e-9);
    EXPECT_EQ(lookUpStatements(), first);
    EXPECT_FALSE(m_transaction.inTransaction()); // a fresh transaction per look-up still

    // A changed text: the old statement freed, a new one prepared.
    m_query.sql().setLine(7, "/* the same look-up */");
    lookUp(1001);
    EXPECT_EQ(m_pedido->asInteger(), 1001);
    const std::vector<std::string> changed = lookUpStatements();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed, first);

    // A reconnect: the statement of the old attachment is not used again.
    m_database.close();
    lookUp(1003);
    EXPECT_NEAR(m_total->asFloat(), 30 * 4.25 + 15 * 7.8, 1e-9);
    EXPECT_EQ(lookUpStatements().size(), 1u);

    // A lost attachment: another connection ends it; the look-up fails, and once the database
    // lets it go (as the screen does) the next one prepares again and works. The server's test
    // account may not end attachments; SYSDBA on the embedded engine may.
    if (GetParam())
        return;
    m_transaction.startTransaction();
    const std::string self =
        vek::test::selectRows(
            m_database, m_transaction,
            "select cast(current_connection as varchar(20)) from rdb$database")[0][0]
            .value();
    m_transaction.commit();
    change("delete from mon$attachments where mon$attachment_id = " + self);
    EXPECT_THROW_KIND(lookUp(1001), EIBError, ::testing::_, [](const EIBError& failure) {
        EXPECT_TRUE(vek::isLostAttachment(failure.iscCode())) << failure.what();
    });
    try {
        m_database.setConnected(false);
    } catch (const vek::Exception&) {
        // Letting go of a broken attachment may report its breakage.
    }
    lookUp(1001);
    EXPECT_EQ(m_pedido->asInteger(), 1001);
    EXPECT_EQ(m_query.recordCount(), 1);
}

// A company database may declare quantities and prices as DECIMAL and NUMERIC: the total then
// arrives as a scaled number, which the screen's double field reads as its value.
TEST_P(DirectQuery, NumericTotalAndDecimalQuantityReadRight)
{
    DatabaseFile file("numeric", DatabaseFile::Empty);
    vek::test::executeAsOwner(file.path(), vek::test::kNumericOrderTables);
    std::vector<std::string> rows = {
        "GRANT ALL ON clientes TO PUBLIC",
        "GRANT ALL ON pedidos_mestre TO PUBLIC",
        "GRANT ALL ON pedidos_produtos TO PUBLIC",
        "INSERT INTO pedidos_mestre VALUES (5000000000, DATE '2026-03-16', 7)",
    };
    rows.insert(rows.end(), vek::test::kNumericOrderRows.begin(),
                vek::test::kNumericOrderRows.end());
    vek::test::executeAsOwner(file.path(), rows);
    setUpComponents(file);
    m_query.params()[0].setAsInteger(77);
    m_query.openQuery();
    ASSERT_EQ(m_query.recordCount(), 1);
    EXPECT_DOUBLE_EQ(m_total->asFloat(), 29.2499);
    EXPECT_EQ(m_total->displayText(), "29.25");
    EXPECT_EQ(m_codCliente->asInteger(), 7);
    EXPECT_EQ(m_cidade->asString(), "Macei\xF3");

    // The quantity itself into a double field, an order number of BIGINT into a 64-bit one.
    // The screen's 32-bit PEDIDO takes a BIGINT that fits, and refuses one that does not.
    EXPECT_EQ(m_pedido->asInteger(), 77);
    TInfoIBQuery items("Qry_Itens");
    items.setDatabase(&m_database);
    items.setTransaction(&m_transaction);
    items.setSQL(std::vector<std::string>{
        "select cod_pedido, quantidade, valor_unitario from pedidos_produtos order by quantidade"});
    auto& order = items.addLargeintField("COD_PEDIDO");
    auto& quantity = items.addFloatField("QUANTIDADE");
    auto& price = items.addFloatField("VALOR_UNITARIO");
    items.openQuery();
    ASSERT_EQ(items.recordCount(), 2);
    EXPECT_EQ(order.asLargeInt(), 77);
    EXPECT_DOUBLE_EQ(quantity.asFloat(), 1.3333);
    EXPECT_DOUBLE_EQ(price.asFloat(), 3.0);
    items.next();
    EXPECT_DOUBLE_EQ(quantity.asFloat(), 2.5);
    EXPECT_DOUBLE_EQ(price.asFloat(), 10.1);

    // A column that no conversion makes into the field's type is refused by name.
    TInfoIBQuery wrong("Qry_Errado");
    wrong.setDatabase(&m_database);
    wrong.setTransaction(&m_transaction);
    wrong.setSQL(std::vector<std::string>{"select nome_razao from clientes"});
    wrong.addIntegerField("NOME_RAZAO");
    EXPECT_THROW_KIND(wrong.openQuery(), EDatabaseError,
                      "Qry_Errado: Type mismatch for field 'NOME_RAZAO', expecting: Integer "
                      "actual: String");
    EXPECT_FALSE(wrong.active());
    m_query.close();
    m_query.setSQL(
        std::vector<std::string>{"select pedido, data, cod_cliente, cast('' as varchar(1))"
                                 " as nome_razao, cast('' as varchar(1)) as cidade,"
                                 " 0 as total from pedidos_mestre where pedido = :p"});
    m_query.params()[0].setAsLargeInt(5000000000);
    EXPECT_THROW_KIND(m_query.openQuery(), EDatabaseError,
                      "Qry_Pedidos: A value of the data packet does not fit field 'PEDIDO'");
}

// A database of the platform's own class has no web-server settings: the direct path.
TEST(DirectQueryOnPlainDatabase, RunsDirectly)
{
    DatabaseFile file("plain");
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName(file.path());
    database.setParams({"user_name=SYSDBA"});
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    TInfoIBQuery query("Qry_Pedidos");
    query.setDatabase(&database);
    query.setTransaction(&transaction);
    query.setSQL(std::vector<std::string>{"select nome_razao from clientes where codigo = :c"});
    query.params()[0].setAsInteger(8);
    query.openQuery();
    EXPECT_TRUE(database.connected());
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.fieldByName("NOME_RAZAO").asString(), "Loja O'Brien Importa\xE7\xF5"
                                                          "es");
    EXPECT_FALSE(transaction.inTransaction());
}

TEST(DirectQueryWithoutDatabase, FailsNamingTheComponent)
{
    TInfoIBQuery query("Qry_Pedidos");
    query.setSQL(std::vector<std::string>{"select 1 from rdb$database"});
    EXPECT_THROW_KIND(query.openQuery(), EDatabaseError, "Qry_Pedidos: Database not assigned");
    EXPECT_FALSE(query.active());
}

INSTANTIATE_TEST_SUITE_P(Engines, DirectQuery, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Server" : "Embedded");
                         });

} // namespace
