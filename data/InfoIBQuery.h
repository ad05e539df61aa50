#pragma once

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/TParams.h"
#include "platform/core/text/TStringList.h"

#include <memory>
#include <string>
#include <vector>

namespace vek {

class StatementRunner;
class TIBDatabase;
class TIBTransaction;

/// The query component: runs one SQL statement with parameters and holds its rows in memory,
/// in the client data set it is, whichever way they came. Read-only from its construction.
class TInfoIBQuery : public TClientDataSet
{
public:
    explicit TInfoIBQuery(std::string name = {});
    ~TInfoIBQuery() override;

    /// Not owned; whoever sets it keeps it alive while the query may run. It also decides the
    /// mode: a TInfoIBDatabase in web-server mode sends the statement to the web server.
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

    TParams& params() { return m_params; }
    const TParams& params() const { return m_params; }

    /// Empties Params and fills it again from the SQL text: one parameter of type ftUnknown
    /// and direction ptUnknown, without value, for each placeholder in order of appearance
    /// (findSqlPlaceholders). Values set before are lost.
    void sqlChanged();

private:
    TIBDatabase* m_database = nullptr;
    TIBTransaction* m_transaction = nullptr;
    TStringList m_sql;
    TParams m_params;
};

} // namespace vek
