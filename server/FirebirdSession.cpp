/*
 * Opens one database attachment with a transaction bound to it, and takes both down in reverse
 * order.
 */
#include "server/FirebirdSession.h"

#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

namespace vek::server {

FirebirdSession::FirebirdSession(const std::string& database, const std::string& user,
                                 const std::string& password)
    : m_database(std::make_unique<TIBDatabase>(nullptr)),
      m_transaction(std::make_unique<TIBTransaction>(nullptr))
{
    m_database->setDatabaseName(database);
    m_database->setParams({"user_name=" + user, "password=" + password, "lc_ctype=WIN1252"});
    // When this throws, the destructor does not run; the unique_ptr members free both objects.
    m_database->setConnected(true);
    m_transaction->setDefaultDatabase(m_database.get());
}

void FirebirdSession::cancelOperation()
{
    m_database->cancelOperation();
}

FirebirdSession::~FirebirdSession()
{
    // The transaction goes first, since it was given a plain pointer to the database.
    m_transaction.reset();
    m_database.reset();
}

} // namespace vek::server
