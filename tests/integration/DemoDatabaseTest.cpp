/*
 * Checks the contents of the demo database and the command line of the program that makes it. One
 * group of tests takes a file from DatabaseFile or from a run of the program, opens it with a
 * Reader and compares query results, as text, with known values. The other group runs the program
 * with bad arguments and checks its exit code, its words on standard error and that it left no
 * files or folders behind. The customer tests share one database for the whole suite, while the
 * others work on files of their own.
 */
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include "support/DatabaseFile.h"
#include "support/RowName.h"
#include "support/SqlRows.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

namespace {

using vek::test::DatabaseFile;
using vek::test::Row;

// Opens a database file and reads from it in one transaction.
class Reader
{
public:
    // The order matters: the database has to be open before a transaction can start on it.
    explicit Reader(const std::string& path)
    {
        m_database.setDatabaseName(path);
        m_database.setParams({"user_name=SYSDBA"});
        m_database.open();
        m_transaction.setDefaultDatabase(&m_database);
        m_transaction.startTransaction();
    }
    std::vector<Row> rows(const std::string& sql)
    {
        return vek::test::selectRows(m_database, m_transaction, sql);
    }
    // Gives the first column of the first row. A query without rows makes at(0) throw, which fails
    // the test, and an SQL NULL comes back as "<null>" so that it can't pass for an empty text.
    std::string single(const std::string& sql) { return rows(sql).at(0).at(0).value_or("<null>"); }

private:
    // Declared before the transaction, so it is destroyed after it: the transaction holds a
    // pointer to this database.
    vek::TIBDatabase m_database{nullptr};
    vek::TIBTransaction m_transaction{nullptr};
};

struct CustomerCase
{
    const char* name;
    int code;
    const char* customer;
    const char* city;
};

// The texts are Windows-1252 bytes. Two literals are split after an escape because a hex escape
// takes every hex digit that follows: "\xE7a" would be read as one number, not as a c-cedilla and
// an "a".
const CustomerCase kCustomers[] = {
    {"Padaria", 1, "Padaria S\xE3o Jo\xE3o Ltda", "Ribeir\xE3o Preto"},
    {"Comercio", 2, "Jos\xE9 & Filhos Com\xE9rcio", "S\xE3o Paulo"},
    {"Conceicao", 3, "Mercearia Concei\xE7\xE3o", "Florian\xF3polis"},
    {"Agua", 4, "\xC1gua Cristalina Distribuidora", "Goi\xE2nia"},
    {"LongName", 6, "Supermercado Irm\xE3os Gon\xE7" "alves e Associados SA", "Bel\xE9m"},
    {"Apostrophe", 8, "Loja O'Brien Importa\xE7\xF5" "es", "Curitiba"},
};

// One database serves all the rows, which is sound because the test only reads from it.
class DemoCustomers : public ::testing::TestWithParam<CustomerCase>
{
protected:
    static void SetUpTestSuite() { s_file = new DatabaseFile("demo-customers"); }
    static void TearDownTestSuite()
    {
        // Each Reader is local to its test, so none is still attached when the file object goes.
        delete s_file;
        s_file = nullptr;
    }
    static DatabaseFile* s_file;
};

DatabaseFile* DemoCustomers::s_file = nullptr;

TEST_P(DemoCustomers, ReadBackWithTheirWin1252Accents)
{
    Reader reader(s_file->path());
    const auto rows = reader.rows("SELECT nome_razao, cidade FROM clientes WHERE codigo = "
                                  + std::to_string(GetParam().code));
    ASSERT_EQ(rows.size(), 1u);
    // The columns are optional texts, so a NULL also fails these comparisons.
    EXPECT_EQ(rows[0][0], GetParam().customer);
    EXPECT_EQ(rows[0][1], GetParam().city);
}

INSTANTIATE_TEST_SUITE_P(Table, DemoCustomers, ::testing::ValuesIn(kCustomers), vek::test::byName);

// The counts here are exact, so adding a sample customer or order means changing them too. Among
// the samples are an order without lines (1011) and an order without a matching customer.
TEST(DemoDatabase, HoldsTheSampleCases)
{
    DatabaseFile file("demo-samples");
    Reader reader(file.path());
    EXPECT_EQ(reader.single("SELECT CAST(CHAR_LENGTH(nome_razao) AS VARCHAR(5)) FROM clientes"
                            " WHERE codigo = 6"),
              "45");
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM clientes"), "8");
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_mestre"), "12");
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_produtos"
                            " WHERE cod_pedido = 1011"),
              "0");
    // The left join keeps orders that match no customer, and for those c.codigo is NULL, whether
    // cod_cliente is empty or holds an unknown code.
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_mestre m"
                            " LEFT JOIN clientes c ON c.codigo = m.cod_cliente"
                            " WHERE c.codigo IS NULL"),
              "1");
    EXPECT_EQ(reader.single("SELECT CAST(data AS VARCHAR(12)) FROM pedidos_mestre"
                            " WHERE pedido = 1001"),
              "2026-12-01");
    // This compares the text, trailing zeros included, so a change of column type could fail it
    // even if the sum stayed 195.36.
    EXPECT_EQ(reader.single("SELECT CAST(SUM(quantidade * valor_unitario) AS VARCHAR(30))"
                            " FROM pedidos_produtos WHERE cod_pedido = 1001"),
              "195.3600000000000");
}

// With 250 generated orders on top of the 12 samples there are 262. The generated ones are
// numbered above 100000, which is how the queries tell them apart, and 500 lines make two for each
// order on average.
TEST(DemoDatabase, OrdersOptionAddsGeneratedOrders)
{
    DatabaseFile file("demo-scale", DatabaseFile::Demo, 250);
    Reader reader(file.path());
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_mestre"), "262");
    EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_produtos"
                            " WHERE cod_pedido > 100000"),
              "500");
    EXPECT_EQ(reader.single("SELECT CAST(MAX(pedido) AS VARCHAR(9)) FROM pedidos_mestre"),
              "100250");
}

TEST(DemoDatabase, LinesOptionGivesEachGeneratedOrderThatManyLines)
{
    const std::string path = vek::test::tempDir() + "/demo-lines.fdb";
    // The result of std::system is a wait status, not an exit code: WEXITSTATUS means something
    // only once WIFEXITED holds.
    const int status = std::system(
        (vek::test::demoDbProgram() + " '" + path + "' --orders 20 --lines 5 >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    {
        // The inner block closes the Reader before the file is removed. 20 orders of 5 lines give
        // 100 lines, and the distinct count shows that order 100007 names five different products.
        Reader reader(path);
        EXPECT_EQ(reader.single("SELECT CAST(COUNT(*) AS VARCHAR(9)) FROM pedidos_produtos"
                                " WHERE cod_pedido > 100000"),
                  "100");
        EXPECT_EQ(reader.single("SELECT CAST(COUNT(DISTINCT produto) AS VARCHAR(9))"
                                " FROM pedidos_produtos WHERE cod_pedido = 100007"),
                  "5");
    }
    std::filesystem::remove(path);
}

// A command line to be refused. PATH, EXISTING and MISSING in the arguments stand for paths that
// the test fills in.
struct CommandCase
{
    const char* name;
    const char* arguments;
    int exitCode;
    const char* message; ///< a part of what it says on standard error
};

// Exit code 2 goes with a wrong command line and 1 with a path that can't be used. In the last row
// C4 80 is the UTF-8 form of a letter that Windows-1252 lacks.
const CommandCase kCommands[] = {
    {"NoPath", "", 2, "usage: vek-demo-db PATH"},
    {"NegativeOrders", " PATH --orders -1", 2, "usage: vek-demo-db PATH"},
    {"OrdersNotANumber", " PATH --orders 12x", 2, "usage: vek-demo-db PATH"},
    {"UnknownOption", " PATH --colour", 2, "usage: vek-demo-db PATH"},
    {"FewerThanTwoLines", " PATH --orders 5 --lines 1", 2, "usage: vek-demo-db PATH"},
    {"LinesNotANumber", " PATH --orders 5 --lines x", 2, "usage: vek-demo-db PATH"},
    {"LinesWithoutOrders", " PATH --lines 3", 2, "give --orders N (N above 0) with it"},
    {"LinesBeforeNoOrders", " --lines 3 PATH", 2, "give --orders N (N above 0) with it"},
    {"LinesWithNoOrders", " PATH --orders 0 --lines 3", 2, "give --orders N (N above 0) with it"},
    {"ExistingFile", " EXISTING", 1, "already exists"},
    {"MissingFolder", " MISSING/inner/demo.fdb", 1, "/missing/inner does not exist (no folder is made)"},
    {"FolderIsAFile", " EXISTING/demo.fdb", 1, "existing.fdb is not a folder"},
    {"PathOutsideWindows1252", " PATH\xC4\x80", 1, "holds a character outside Windows-1252"},
};

class DemoDbCommand : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(DemoDbCommand, RefusesBadInput)
{
    const std::string path = vek::test::tempDir() + "/command.fdb";
    // Holds the 14 bytes of "not a database", whose size is compared at the end to show that the
    // program didn't write to it.
    const std::string existing = vek::test::tempDir() + "/existing.fdb";
    const std::string missing = vek::test::tempDir() + "/missing";
    const std::string errors = vek::test::tempDir() + "/command.err";
    { std::ofstream(existing) << "not a database"; }
    // Each word of the arguments, its marks replaced by the test's paths, in quotes.
    std::string arguments;
    std::istringstream words(GetParam().arguments);
    // Reading by words drops the blanks, so the empty arguments of NoPath run the program with
    // none at all.
    for (std::string word; words >> word;) {
        // The marks are in capitals and the file names put in are in small letters, so a name just
        // put in isn't taken for a mark. " EXISTING/demo.fdb" becomes the path of existing.fdb
        // followed by "/demo.fdb".
        for (const auto& [mark, value] : {std::pair{"PATH", path}, std::pair{"EXISTING", existing},
                                          std::pair{"MISSING", missing}}) {
            if (const auto at = word.find(mark); at != std::string::npos)
                word.replace(at, std::string(mark).size(), value);
        }
        arguments += " '" + word + "'";
    }
    const int status = std::system(
        (vek::test::demoDbProgram() + arguments + " 2>'" + errors + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    std::ifstream in(errors);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(GetParam().message), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(path));
    // No folder is made on the way.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // An existing file is left as it was.
    EXPECT_EQ(std::filesystem::file_size(existing), 14u);
}

INSTANTIATE_TEST_SUITE_P(Table, DemoDbCommand, ::testing::ValuesIn(kCommands), vek::test::byName);

} // namespace
