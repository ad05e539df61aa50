#include "data/InfoIBQuery.h"

#include "data/InfoIBDatabase.h"
#include "data/VEKUtils.h"
#include "platform/core/dataset/SqlPlaceholders.h"
#include "platform/core/firebird/StatementRunner.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

namespace vek {

TInfoIBQuery::TInfoIBQuery(std::string name)
    : TVEKAppDataSet(std::move(name)), m_runner(std::make_unique<StatementRunner>())
{
    m_sql.onChange = [this] { sqlChanged(); };
    setReadOnly(true);
    // The same look-up runs again and again: its statement is prepared once per text and
    // attachment.
    m_runner->setKeepPrepared(true);
}

TInfoIBQuery::~TInfoIBQuery() = default;

void TInfoIBQuery::setSQL(const TStringList& lines)
{
    if (lines.text() == m_sql.text())
        return;
    m_sql.beginUpdate();
    m_sql.assign(lines.lines());
    m_sql.endUpdate();
}

void TInfoIBQuery::setSQL(std::vector<std::string> lines)
{
    setSQL(TStringList(std::move(lines)));
}

void TInfoIBQuery::sqlChanged()
{
    params().clear();
    for (const SqlPlaceholder& placeholder : findSqlPlaceholders(m_sql.text()))
        params().createParam(ftUnknown, placeholder.name, ptUnknown);
}

void TInfoIBQuery::openQuery()
{
    // Both paths read the database: without one there is nothing to run the statement on.
    if (!m_database)
        databaseError("Database not assigned");
    const auto* infoDatabase = dynamic_cast<const TInfoIBDatabase*>(m_database);
    if (infoDatabase && infoDatabase->webMode())
        openThroughWebServer();
    else
        openDirectly();
    open();
}

void TInfoIBQuery::openDirectly()
{
    if (!m_database->connected())
        m_database->setConnected(true);
    StatementRunner& runner = *m_runner;
    runner.close();
    runner.setDatabase(m_database);
    runner.setTransaction(m_transaction);
    runner.setCommandText(sqlText());
    runner.params().clear();
    // Each value converted to its parameter's data type as the web path converts it for its
    // literal, so that both paths read it alike (under the regional settings) and refuse alike.
    for (const TParam& param : params())
        runner.params()
            .createParam(param.dataType(), param.name(), param.paramType())
            .setValue(paramBindValue(param, regionalSettings()));
    runner.setName(name());
    // The rows go from the statement straight into the records.
    loadRows([&runner](PacketSink& rows) { runner.openInto(rows); });
    // After the commit nothing is left to end; the platform's own write of Active says so.
    TIBTransaction* transaction = runner.transaction();
    transaction->commit();
    transaction->TIBTransaction::setActive(false);
}

void TInfoIBQuery::openThroughWebServer()
{
    if (!m_database)
        databaseError("Database not assigned");
    auto* database = dynamic_cast<TInfoIBDatabase*>(m_database);
    if (!database)
        databaseError("The database has no web-server settings");
    const TInfoMultiTierProps& settings = *database->infoMultiTierProps();
    setWebSettings(settings.webSettings());
    setDataBaseName(database->databaseName());
    setUser(TIBDatabase::paramValue(database->params(), "user_name"));
    setPassword(TIBDatabase::paramValue(database->params(), "password"));
    openFromWebServer(sqlText(), settings.showWait());
}

} // namespace vek
