/*
 * Holds one attachment with two transactions and a cache of prepared statements. Reading goes
 * through readTransaction, which also clears up after a failed statement; writing goes through
 * beginWriting, and the commit is left to the caller. The cache is a list in order of use plus a
 * map from text to list position, and the two must change together. All sessions share one counter
 * of metadata changes, which each compares with the value it last saw.
 */
#include "server/FirebirdSession.h"

#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>

namespace vek::server {

namespace {

// Counts the changes of metadata made through any session of this process.
std::atomic<std::uint64_t> metadataChanges{0};

} // namespace

void FirebirdSession::metadataChanged()
{
    metadataChanges.fetch_add(1);
}

FirebirdSession::FirebirdSession(const std::string& database, const std::string& user,
                                 const std::string& password)
    : FirebirdSession(database, user, password, Settings{})
{}

FirebirdSession::FirebirdSession(const std::string& database, const std::string& user,
                                 const std::string& password, Settings settings)
    : m_settings(settings), m_database(std::make_unique<TIBDatabase>(nullptr)),
      m_transaction(std::make_unique<TIBTransaction>(nullptr)),
      m_reading(std::make_unique<TIBTransaction>(nullptr))
{
    m_database->setDatabaseName(database);
    m_database->setParams({"user_name=" + user, "password=" + password, "lc_ctype=WIN1252"});
    // The password is needed only to attach: it is wiped from the parameters then, whether the
    // attach worked or not.
    struct Wipe
    {
        TIBDatabase& database;
        ~Wipe()
        {
            for (std::string& line : database.params())
                sodium_memzero(line.data(), line.size());
            database.setParams({});
        }
    } wipe{*m_database};
    m_database->setConnected(true);
    m_transaction->setDefaultDatabase(m_database.get());
    m_reading->setParams({"read", "read_committed", "rec_version", "wait"});
    m_reading->setDefaultDatabase(m_database.get());
    m_current = m_transaction.get();
}

TIBTransaction& FirebirdSession::beginWriting()
{
    // Should this throw, m_current still names the transaction used before.
    m_transaction->startTransaction();
    m_current = m_transaction.get();
    return *m_transaction;
}

TIBTransaction& FirebirdSession::readTransaction()
{
    // Clean-up waits until here because statementFailed only sets a flag. The flag is cleared
    // first, so one failure is cleaned up once.
    if (m_failed) {
        m_failed = false;
        forgetStatements();
        endReadTransaction();
        if (m_transaction->inTransaction()) {
            try {
                m_transaction->rollback();
            } catch (const std::exception&) {
                // Not to be had back: the attachment is broken, and the next call says so.
            }
        }
    }
    m_current = m_reading.get();
    const auto now = std::chrono::steady_clock::now();
    // Age is checked only on this call: with the default 2000 ms, a transaction begun 1999 ms ago
    // is reused, one of 2000 ms is replaced, and an idle one stays open until the next call.
    if (m_reading->inTransaction() && now - m_readBegun >= m_settings.readAge) {
        forgetStatements();
        endReadTransaction();
    }
    if (!m_reading->inTransaction()) {
        m_reading->startTransaction();
        // Set only after the start succeeded, so a refused start leaves no begin time and is not
        // counted.
        m_readBegun = now;
        ++m_readsBegun;
    }
    return *m_reading;
}

void FirebirdSession::endReadTransaction()
{
    if (!m_reading->inTransaction())
        return;
    try {
        m_reading->commit();
    } catch (const std::exception&) {
        try {
            m_reading->rollback();
        } catch (const std::exception&) {
            // The attachment is broken; the handle goes with the session.
        }
    }
    m_readBegun = {};
}

FirebirdStatement* FirebirdSession::statement(const std::string& sql)
{
    const std::uint64_t changes = metadataChanges.load();
    // Any difference empties the whole cache, so five changes since the last lookup cost one
    // clearing. Pointers answered earlier are dead after that.
    if (changes != m_metadataSeen) {
        forgetStatements();
        m_metadataSeen = changes;
    }
    const auto found = m_statementOf.find(sql);
    if (found == m_statementOf.end())
        return nullptr;
    // Splicing relinks the node without moving it, so the iterator in the map stays valid.
    m_statements.splice(m_statements.begin(), m_statements, found->second);
    return found->second->second.get();
}

FirebirdStatement& FirebirdSession::keep(const std::string& sql,
                                         std::unique_ptr<FirebirdStatement> statement)
{
    // An older entry of the same text must go first: emplace would not replace its map entry,
    // which would go on pointing at the old statement.
    forget(sql);
    m_statements.emplace_front(sql, std::move(statement));
    m_statementOf.emplace(sql, m_statements.begin());
    // The bound counts as at least 1, so the statement just added survives and the reference
    // answered is valid. With 32, the 33rd drops the last in the list.
    while (m_statements.size() > std::max<std::size_t>(m_settings.statements, 1)) {
        // The map entry goes first, as its key is read from the list node.
        m_statementOf.erase(m_statements.back().first);
        m_statements.pop_back();
    }
    return *m_statements.front().second;
}

void FirebirdSession::forget(const std::string& sql)
{
    const auto found = m_statementOf.find(sql);
    if (found == m_statementOf.end())
        return;
    m_statements.erase(found->second);
    m_statementOf.erase(found);
}

void FirebirdSession::forgetStatements()
{
    m_statementOf.clear();
    m_statements.clear();
}

void FirebirdSession::cancelOperation()
{
    m_database->cancelOperation();
}

FirebirdSession::~FirebirdSession()
{
    // The statements go before their attachment, the transactions before it too.
    forgetStatements();
    m_reading.reset();
    m_transaction.reset();
    m_database.reset();
}

} // namespace vek::server
