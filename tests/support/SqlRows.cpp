/*
 * Runs SQL through a FirebirdStatement in a given transaction and gathers a select's rows as text.
 * For a select, the statement's fetches feed a packet sink, which is told the columns first and
 * then hands over its rows. executeAsOwner wraps the same execution in its own connection and a
 * single transaction, committed at the end.
 */
#include "support/SqlRows.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

namespace vek::test {
namespace {

// Keeps each row's values as text, or nullopt for null.
class TextRows : public PacketSink
{
public:
    void fields(const std::vector<PacketField>& fields) override { m_columns = fields.size(); }
    // A new row starts as m_columns nullopts, so a column that gets no value call stays null.
    void row() override { m_rows.emplace_back(m_columns); }
    void value(std::size_t field, const PacketValue& value) override
    {
        m_rows.back()[field] = std::string(value.text);
    }
    void copyValue(std::size_t, std::size_t, std::size_t) override {}
    void keepRows(const std::vector<bool>&) override {}

    std::vector<Row> take() { return std::move(m_rows); }

private:
    std::size_t m_columns = 0;
    std::vector<Row> m_rows;
};

} // namespace

void executeSql(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql)
{
    FirebirdStatement statement;
    statement.prepare(database, transaction, sql);
    statement.execute(transaction);
}

std::vector<Row> selectRows(TIBDatabase& database, TIBTransaction& transaction,
                            const std::string& sql)
{
    FirebirdStatement statement;
    statement.prepare(database, transaction, sql);
    TextRows rows;
    // Must come before the first fetch: row sizes each row by this count and value indexes into it
    // unchecked.
    rows.fields(statement.fields());
    // Checked before the cursor opens, so an integer column throws without a row being fetched.
    for (const PacketField& field : statement.fields())
        if (field.type != ftString && field.type != ftFixedChar)
            throw EDatabaseError("selectRows reads only text columns; cast the others");
    statement.openCursor(transaction);
    while (statement.fetch(rows)) {
    }
    return rows.take();
}

void executeAsOwner(const std::string& path, const std::vector<std::string>& statements)
{
    TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    for (const std::string& sql : statements)
        executeSql(database, transaction, sql);
    // Reached only when every statement succeeded; one that throws skips the commit for those
    // before it too.
    transaction.commit();
}

} // namespace vek::test
