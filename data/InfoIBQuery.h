#pragma once

#include "data/VEKAppDataSet.h"
#include "platform/core/text/TStringList.h"

#include <memory>
#include <string>
#include <vector>

namespace vek {

class StatementRunner;
class TIBDatabase;
class TIBTransaction;

/// The query component: runs one SQL statement with parameters and holds its rows in memory,
/// in the result set it is, whichever way they came: directly through the database client
/// (a real prepared statement with real parameters), or through the product family's web
/// server (the parameter values written into the text). Read-only from its construction;
/// its persistent fields bind to the rows' columns by name. Runs on the user-interface thread.
class TInfoIBQuery : public TVEKAppDataSet
{
public:
    explicit TInfoIBQuery(std::string name = {});
    ~TInfoIBQuery() override;

    /// Not owned; whoever sets it keeps it alive while the query may run. It also decides the
    /// mode: a TInfoIBDatabase in web-server mode sends the statement to the web server, any
    /// other database runs it directly.
    TIBDatabase* database() const { return m_database; }
    void setDatabase(TIBDatabase* database) { m_database = database; }
    /// Not owned: the transaction of the direct path.
    TIBTransaction* transaction() const { return m_transaction; }
    void setTransaction(TIBTransaction* transaction) { m_transaction = transaction; }

    /// The statement's lines (Windows-1252); a placeholder is a colon and a parameter's name.
    /// Callers may edit it in place: every change rebuilds Params (sqlChanged).
    TStringList& sql() { return m_sql; }
    const TStringList& sql() const { return m_sql; }
    /// Takes over the lines, unless their text equals the current one exactly (then the
    /// parameter values stay); Params is rebuilt once.
    void setSQL(const TStringList& lines);
    void setSQL(std::vector<std::string> lines);
    /// The lines, each followed by CR LF (the last one too).
    std::string sqlText() const { return m_sql.text(); }

    /// Empties Params and fills it again from the SQL text: one parameter of type ftUnknown
    /// and direction ptUnknown, without value, for each placeholder in order of appearance
    /// (findSqlPlaceholders). Values set before are lost.
    void sqlChanged();

    /// Runs the statement and opens the query on its rows. Web-server mode when Database is a
    /// TInfoIBDatabase whose settings are Active (read now): openThroughWebServer, then open
    /// (which re-opens the rows kept from the last close when the server answered none, or
    /// fails "<name>: Provedor de dados ou base de dados perdidos"). Otherwise directly:
    /// Database connected first when it is not, the statement run in Transaction with the
    /// parameters' values, each converted to its data type first as the web path converts it
    /// (paramBindValue: the same regional reading, the same EConvertError), the rows read straight
    /// into the records, Transaction committed and ended. The statement stays prepared while the
    /// SQL text and Database's attachment stay the same; a new text, a reconnect or a failed run
    /// prepares it again. Failures of the database client propagate (EIBError with Firebird's text)
    /// and, when they happen before the rows are taken over, leave the query as it was. Without
    /// Database throws EDatabaseError "<name>: Database not assigned" before anything else.
    void openQuery();

    /// The web path: takes over the web settings of Database (address, module names, proxy,
    /// compression) and its database name, user and password, then
    /// openFromWebServer with the SQL text and the settings' ShowWait. Database must be a
    /// TInfoIBDatabase (EDatabaseError otherwise).
    void openThroughWebServer();

private:
    void openDirectly();

    TIBDatabase* m_database = nullptr;
    TIBTransaction* m_transaction = nullptr;
    TStringList m_sql;
    std::unique_ptr<StatementRunner> m_runner;
};

} // namespace vek
