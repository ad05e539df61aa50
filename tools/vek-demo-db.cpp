// vek-demo-db PATH [--orders N [--lines M]]
//
// Creates a Firebird database (character set WIN1252) holding the three tables that the
// deliveries look-up reads, with sample rows. PATH is a file path (the embedded engine) or a
// server name such as localhost:/path/file.fdb. --orders N adds N generated orders for scale
// tests, each with M product lines (--lines, 2 unless given; only with --orders). The folder of
// a file path must exist: no folders are made. Texts in this file are Windows-1252 bytes,
// written as escapes.

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/DatabaseCreation.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/Cp1252.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Makes an SQL string literal by doubling each apostrophe, so O'Brien becomes 'O''Brien'; a single
// one would end the literal early. Other bytes pass unchanged, still in Windows-1252.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

// The database as SYSDBA (the password from VEK_PASSWORD), its statements run one at a time in
// one transaction until commit.
class Database
{
public:
    // name and password are Windows-1252, as the connection layer takes them.
    Database(const std::string& name, const std::string& password)
    {
        // The constructor only stores settings. The database is made by create and opened by
        // connect, in that order, before the first execute.
        m_database.setDatabaseName(name);
        m_database.setLoginPrompt(false);
        // lc_ctype declares the character set of the statement texts, which is what lets the
        // Windows-1252 bytes of the sample names be sent as they stand.
        std::vector<std::string> params = {"user_name=SYSDBA", "lc_ctype=WIN1252"};
        if (!password.empty())
            params.push_back("password=" + password);
        m_database.setParams(std::move(params));
        m_transaction.setDefaultDatabase(&m_database);
    }

    void create()
    {
        vek::createDatabase(m_database, "PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252");
    }

    void connect() { m_database.open(); }

    // Starts a transaction when none is active, so the first statement after a commit opens the
    // next one. Each call prepares its statement anew, hence values are written into the SQL text
    // and must already be quoted or formatted.
    void execute(const std::string& sql)
    {
        if (!m_transaction.inTransaction())
            m_transaction.startTransaction();
        vek::FirebirdStatement statement;
        statement.prepare(m_database, m_transaction, sql);
        statement.execute(m_transaction);
    }

    void commit() { m_transaction.commit(); }

private:
    // m_transaction points at m_database, so it is declared after it: members are destroyed in
    // reverse order and the transaction goes first.
    vek::TIBDatabase m_database{nullptr};
    vek::TIBTransaction m_transaction{nullptr};
};

struct Customer
{
    int code;
    const char* name;
    const char* city;
};

struct Order
{
    int number;
    const char* date;
    int customer;
};

// order holds an Order's number. Several lines may share it, and quantity and unitPrice are
// doubles to match the DOUBLE PRECISION columns.
struct Line
{
    int order;
    const char* product;
    double quantity;
    double unitPrice;
};

// Accented names and cities; customer 6 has a name of 45 characters.
const Customer kCustomers[] = {
    {1, "Padaria S\xE3o Jo\xE3o Ltda", "Ribeir\xE3o Preto"},
    {2, "Jos\xE9 & Filhos Com\xE9rcio", "S\xE3o Paulo"},
    {3, "Mercearia Concei\xE7\xE3o", "Florian\xF3polis"},
    {4, "\xC1gua Cristalina Distribuidora", "Goi\xE2nia"},
    {5, "Armaz\xE9m do Jo\xE3o", "Macei\xF3"},
    {6, "Supermercado Irm\xE3os Gon\xE7\x61lves e Associados SA", "Bel\xE9m"},
    {7, "Drogaria Sa\xFA\x64\x65 Total", "Cuiab\xE1"},
    {8, "Loja O'Brien Importa\xE7\xF5\x65s", "Curitiba"},
};

// Customers 1, 2 and 3 appear twice, so the samples include customers with more than one order.
// The dates are in the form that fillSamples puts after the DATE keyword.
const Order kOrders[] = {
    {1001, "2026-12-01", 1}, {1002, "2026-12-02", 2}, {1003, "2026-12-03", 3},
    {1004, "2026-12-04", 4}, {1005, "2026-12-05", 5}, {1006, "2026-12-06", 6},
    {1007, "2026-12-07", 7}, {1008, "2026-12-08", 8}, {1009, "2026-12-09", 1},
    {1010, "2026-12-10", 2},
    {1011, "2026-12-11", 3},  // no product lines
    {1012, "2026-12-12", 99}, // customer missing
};

// A hex escape takes in every hex digit that follows, so letters from a to f right after one are
// escaped too: "\xFA\x63\x61r" is "úcar", where "\xFAca" would be read as one oversized escape.
// Order 1001 has two lines that sum to 120 * 0.75 + 24 * 4.39 = 195.36.
const Line kLines[] = {
    {1001, "P\xE3o franc\xEAs", 120, 0.75},    {1001, "Leite integral", 24, 4.39},
    {1002, "Caf\xE9 torrado", 10, 18.9},       {1003, "A\xE7\xFA\x63\x61r cristal", 30, 4.25},
    {1003, "Feij\xE3o carioca", 15, 7.8},      {1004, "\xC1gua mineral", 200, 1.5},
    {1005, "Arroz tipo 1", 12, 22.49},          {1006, "Macarr\xE3o", 48, 3.99},
    {1006, "Molho de tomate", 48, 2.35},        {1007, "Sabonete", 36, 1.99},
    {1008, "Ch\xE1 importado", 5, 1234.567},   {1009, "Biscoito", 60, 2.5},
    {1010, "Caf\xE9 torrado", 100, 18.9},      {1012, "\xD3leo de soja", 10, 6.7},
};

// 17 significant digits are enough for any double to read back as the same value: 0.75 stays
// "0.75", while 18.9 is written as 18.899999999999999.
std::string number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// No foreign keys are declared, and the samples depend on that: order 1012 names customer 99,
// which a constraint would refuse.
void createSchema(Database& db)
{
    db.execute("CREATE TABLE clientes ("
               " codigo INTEGER NOT NULL PRIMARY KEY,"
               " nome_razao VARCHAR(50),"
               " cidade VARCHAR(30))");
    db.execute("CREATE TABLE pedidos_mestre ("
               " pedido INTEGER NOT NULL PRIMARY KEY,"
               " data DATE,"
               " cod_cliente INTEGER)");
    db.execute("CREATE TABLE pedidos_produtos ("
               " cod_pedido INTEGER NOT NULL,"
               " produto VARCHAR(40),"
               " quantidade DOUBLE PRECISION,"
               " valor_unitario DOUBLE PRECISION)");
    // pedidos_produtos has no primary key, as an order may have many lines; this index serves the
    // search by order number.
    db.execute("CREATE INDEX pedidos_produtos_pedido ON pedidos_produtos (cod_pedido)");
    // Firebird makes new tables usable to other statements at commit, so the inserts that follow
    // need this one.
    db.commit();
}

// Needs the committed tables of createSchema. All sample rows go in with one commit, so a failure
// part way leaves none of them committed.
void fillSamples(Database& db)
{
    for (const Customer& c : kCustomers) {
        db.execute("INSERT INTO clientes (codigo, nome_razao, cidade) VALUES ("
                   + std::to_string(c.code) + ", " + quoted(c.name) + ", " + quoted(c.city) + ")");
    }
    for (const Order& o : kOrders) {
        db.execute("INSERT INTO pedidos_mestre (pedido, data, cod_cliente) VALUES ("
                   + std::to_string(o.number) + ", DATE " + quoted(o.date) + ", "
                   + std::to_string(o.customer) + ")");
    }
    for (const Line& l : kLines) {
        db.execute("INSERT INTO pedidos_produtos (cod_pedido, produto, quantidade,"
                   " valor_unitario) VALUES ("
                   + std::to_string(l.order) + ", " + quoted(l.product) + ", "
                   + number(l.quantity) + ", " + number(l.unitPrice) + ")");
    }
    db.commit();
}

// Orders 100001 onwards, lines product lines each (two unless asked otherwise), over the
// sample customers.
void fillGenerated(Database& db, long count, long lines)
{
    // One block runs the loops inside the engine, instead of preparing a statement for each row.
    // For i = 9 it adds order 100010, dated 2026-01-10, for customer 1 + 9 mod 8 = 2, with 10 of
    // Produto A and Produto B at 0.25 * 10 = 2.5. Two lines are fixed and j starts at 2, so lines
    // = 3 adds just 'Produto 2', with quantity 1 + 11 mod 7 = 5 and price 3. MOD 8 keeps customers
    // within the sample codes 1 to 8.
    db.execute("EXECUTE BLOCK AS"
               " DECLARE i INTEGER = 0;"
               " DECLARE j INTEGER;"
               " BEGIN"
               "  WHILE (i < " + std::to_string(count) + ") DO BEGIN"
               "   INSERT INTO pedidos_mestre (pedido, data, cod_cliente)"
               "    VALUES (100001 + :i, DATE '2026-01-01' + MOD(:i, 365), 1 + MOD(:i, 8));"
               "   INSERT INTO pedidos_produtos (cod_pedido, produto, quantidade, valor_unitario)"
               "    VALUES (100001 + :i, 'Produto A', 1 + MOD(:i, 10), 9.9);"
               "   INSERT INTO pedidos_produtos (cod_pedido, produto, quantidade, valor_unitario)"
               "    VALUES (100001 + :i, 'Produto B', 2, 0.25 * (1 + MOD(:i, 40)));"
               "   j = 2;"
               "   WHILE (j < " + std::to_string(lines) + ") DO BEGIN"
               "    INSERT INTO pedidos_produtos (cod_pedido, produto, quantidade, valor_unitario)"
               "     VALUES (100001 + :i, 'Produto ' || :j, 1 + MOD(:i + :j, 7), 1.5 * :j);"
               "    j = j + 1;"
               "   END"
               "   i = i + 1;"
               "  END"
               " END");
    db.commit();
}

constexpr const char* kUsage = "usage: vek-demo-db PATH [--orders N [--lines M]]\n";

// Exit status 2 marks a wrong command line; failures while checking or building the database give
// 1.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("\n"
               "Creates a Firebird database (character set WIN1252) with the customers, orders and\n"
               "product lines the deliveries look-up reads, and sample rows.\n"
               "\n"
               "  PATH         a file path (embedded engine; its folder must exist, the file must\n"
               "               not) or a Firebird server's host:path\n"
               "  --orders N   adds N generated orders (numbers from 100001) for scale tests\n"
               "  --lines M    product lines of each generated order (2 to 100, default 2)\n"
               "  --help, -h   shows this help and exits\n"
               "\n"
               "The SYSDBA password, when one is needed, comes from the environment variable\n"
               "VEK_PASSWORD. Prints PATH when done.\n",
               stdout);
    return 0;
}

// The folder a database file goes in must be there already: made on the user's behalf (as
// root, say) a mistyped path would leave folders nobody asked for.
bool folderExists(const std::string& path)
{
    // A bare name such as demo.fdb has no parent part and goes in the current folder, so there is
    // nothing to check.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        return true;
    std::error_code error;
    // The error_code overload doesn't throw on a file system error, which matters because main
    // calls this outside its try block. Links are followed, so a link to a folder counts as one.
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status)) {
        std::fprintf(stderr, "vek-demo-db: the folder %s does not exist (no folder is made)\n",
                     folder.c_str());
        return false;
    }
    if (!std::filesystem::is_directory(status)) {
        std::fprintf(stderr, "vek-demo-db: %s is not a folder\n", folder.c_str());
        return false;
    }
    return true;
}

} // namespace

// Reads the arguments, makes the checks that need no database, then builds it. Options and PATH
// may come in any order.
int main(int argc, char** argv)
{
    std::string path;
    long orders = 0;
    long lines = 2;
    bool linesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Acts as soon as it is reached, so an invalid argument before it gives the usage
            // error instead.
            return help();
        } else if (argument == "--orders" && i + 1 < argc) {
            char* end = nullptr;
            orders = std::strtol(argv[++i], &end, 10);
            // *end catches trailing characters such as "12x", and strtol returns the extreme value
            // on overflow, which the range test refuses. The upper bound also keeps the highest
            // order number, 10100000, well within INTEGER.
            if (*end != '\0' || orders < 0 || orders > 10'000'000)
                return usage();
        } else if (argument == "--lines" && i + 1 < argc) {
            char* end = nullptr;
            lines = std::strtol(argv[++i], &end, 10);
            // The minimum is 2 because fillGenerated always inserts two lines for an order.
            if (*end != '\0' || lines < 2 || lines > 100)
                return usage();
            linesGiven = true;
        } else if (!argument.empty() && argument[0] != '-' && path.empty()) {
            // Taken only while path is empty, so a second PATH falls through to the usage error,
            // as does an option without its value.
            path = argument;
        } else {
            return usage();
        }
    }
    if (path.empty())
        return usage();
    // --orders 0 counts as not given here, since no orders would be generated for --lines to act
    // on.
    if (linesGiven && orders == 0) {
        std::fprintf(stderr, "vek-demo-db: --lines sets the product lines of the generated orders;"
                             " give --orders N (N above 0) with it\n");
        return usage();
    }

    // Any colon marks a server name, as in localhost:/path/file.fdb. The file is then on the
    // server's side, so the local existence and folder checks are skipped.
    const bool local = path.find(':') == std::string::npos;
    if (local && std::filesystem::exists(path)) {
        std::fprintf(stderr, "vek-demo-db: %s already exists\n", path.c_str());
        return 1;
    }
    if (local && !folderExists(path))
        return 1;
    // The command line's texts are UTF-8; the connection layer takes Windows-1252.
    std::string name;
    // name goes to the connection layer, while path stays in UTF-8 for the messages and the final
    // output.
    if (!vek::utf8ToCp1252(path, name)) {
        std::fprintf(stderr, "vek-demo-db: %s: the path holds a character outside Windows-1252\n",
                     path.c_str());
        return 1;
    }
    std::string password;
    const char* givenPassword = std::getenv("VEK_PASSWORD");
    // An unset variable leaves password empty, and Database then passes no password parameter at
    // all.
    if (givenPassword && !vek::utf8ToCp1252(givenPassword, password)) {
        std::fprintf(stderr, "vek-demo-db: VEK_PASSWORD holds a character outside Windows-1252\n");
        return 1;
    }
    // The order is fixed: each step needs the one before it. Nothing here removes a database after
    // a failure, so once the file is made, a second run on the same local path stops at the
    // "already exists" check.
    try {
        Database db(name, password);
        db.create();
        db.connect();
        createSchema(db);
        fillSamples(db);
        if (orders > 0)
            fillGenerated(db, orders, lines);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-demo-db: %s\n", failure.what());
        return 1;
    }
    // Standard output gets the path only on success, exactly as it was given, so a script can read
    // it from there.
    std::printf("%s\n", path.c_str());
    return 0;
}
