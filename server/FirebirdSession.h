#pragma once

#include <memory>
#include <string>

namespace vek {
class TIBDatabase;
class TIBTransaction;
} // namespace vek

namespace vek::server {

/// One attachment to a Firebird database for one request, with the credentials the request
/// gave, and a transaction on it. Detaches (rolling back what is left) when it goes.
class FirebirdSession
{
public:
    /// Attaches; throws EIBError with Firebird's text when the client refuses.
    FirebirdSession(const std::string& database, const std::string& user,
                    const std::string& password);
    ~FirebirdSession();
    FirebirdSession(const FirebirdSession&) = delete;
    FirebirdSession& operator=(const FirebirdSession&) = delete;

    TIBDatabase& database() { return *m_database; }
    TIBTransaction& transaction() { return *m_transaction; }

    /// Stops the operation that runs on the attachment now (TIBDatabase::cancelOperation): the
    /// one member another thread may call while the session is in use.
    void cancelOperation();

private:
    std::unique_ptr<TIBDatabase> m_database;
    std::unique_ptr<TIBTransaction> m_transaction;
};

} // namespace vek::server
