#pragma once

#include "platform/core/dataset/ClientDataSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

class TInfoIBDatabase;
class TInfoIBTransaction;

/// The query component: an in-memory result set (its persistent fields are the result's
/// columns) with the statement that fills it and its connection settings. This form holds the
/// statement, the names of its parameters and the settings; running it is not here yet.
class TInfoIBQuery : public TClientDataSet
{
public:
    explicit TInfoIBQuery(std::string name = {});

    /// Not owned.
    TInfoIBDatabase* database() const { return m_database; }
    void setDatabase(TInfoIBDatabase* database) { m_database = database; }
    /// Not owned.
    TInfoIBTransaction* transaction() const { return m_transaction; }
    void setTransaction(TInfoIBTransaction* transaction) { m_transaction = transaction; }

    /// The statement's lines (Windows-1252).
    const std::vector<std::string>& sql() const { return m_sql; }
    void setSQL(std::vector<std::string> lines) { m_sql = std::move(lines); }
    /// The lines joined with CR LF, as the statement text is sent.
    std::string sqlText() const;
    /// Names of the statement's parameters, in order of appearance.
    const std::vector<std::string>& paramNames() const { return m_paramNames; }
    void setParamNames(std::vector<std::string> names) { m_paramNames = std::move(names); }

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }
    const std::string& webServer() const { return m_webServer; }
    void setWebServer(std::string value) { m_webServer = std::move(value); }
    const std::string& altWebServer() const { return m_altWebServer; }
    void setAltWebServer(std::string value) { m_altWebServer = std::move(value); }
    bool compressed() const { return m_compressed; }
    void setCompressed(bool value) { m_compressed = value; }
    std::int32_t proxyPort() const { return m_proxyPort; }
    void setProxyPort(std::int32_t value) { m_proxyPort = value; }
    bool useProxy() const { return m_useProxy; }
    void setUseProxy(bool value) { m_useProxy = value; }

private:
    TInfoIBDatabase* m_database = nullptr;
    TInfoIBTransaction* m_transaction = nullptr;
    std::vector<std::string> m_sql;
    std::vector<std::string> m_paramNames;
    bool m_readOnly = false;
    std::string m_webServer;
    std::string m_altWebServer;
    bool m_compressed = false;
    std::int32_t m_proxyPort = 0;
    bool m_useProxy = false;
};

} // namespace vek
