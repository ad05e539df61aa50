#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace vek {
class FirebirdStatement;
class TIBDatabase;
class TIBTransaction;
} // namespace vek

namespace vek::server {

/// One attachment to a Firebird database, with the credentials a request gave, kept between
/// requests by the pool. It holds two transactions: a read-only read-committed one kept from
/// one statement to the next for the statements that only read (it sees what others commit as
/// they commit it; being read-only and read committed it holds no garbage collection back, and
/// it is committed and begun again once older than its age bound all the same), and one for
/// each statement that writes, begun and committed round it. It also keeps the statements it
/// prepared, by their text, the least recently used let go past a bound, so that a text seen
/// again is not prepared again. The password is not kept once attached. Detaches (rolling back
/// what is left) when it goes.
class FirebirdSession
{
public:
    struct Settings
    {
        /// The read transaction is committed and begun again once this old.
        std::chrono::milliseconds readAge{2000};
        /// The most prepared statements kept (at least the one last kept).
        std::size_t statements = 32;
    };

    /// Attaches; throws EIBError with Firebird's text when the client refuses.
    FirebirdSession(const std::string& database, const std::string& user,
                    const std::string& password);
    FirebirdSession(const std::string& database, const std::string& user,
                    const std::string& password, Settings settings);
    ~FirebirdSession();
    FirebirdSession(const FirebirdSession&) = delete;
    FirebirdSession& operator=(const FirebirdSession&) = delete;

    TIBDatabase& database() { return *m_database; }
    /// The transaction the last statement ran in: the read transaction or the write
    /// transaction (this one before any statement ran). What a failed statement left in it
    /// stays until the next statement begins (statementFailed).
    TIBTransaction& transaction() { return *m_current; }
    /// The transaction of a statement that writes: begun and committed round it, never left
    /// open by a request that ended well.
    TIBTransaction& writeTransaction() { return *m_transaction; }
    /// Begins the write transaction (it is transaction() from now on); EIBError when the
    /// client refuses.
    TIBTransaction& beginWriting();

    /// The read-only read-committed transaction, in progress (it is transaction() from now
    /// on): begun now when none is, or when the one in progress is older than the age bound
    /// (committed first, and the kept statements let go with it, so that none outlives a
    /// change of the tables it reads by more than that bound). After statementFailed, the
    /// write transaction is rolled back and the read transaction ended first, so that the
    /// next statement reads afresh. EIBError when the client refuses.
    TIBTransaction& readTransaction();
    /// A statement failed: what it left is ended when the next one begins (readTransaction),
    /// not now, as the attachment may be one being cancelled or let go.
    void statementFailed() { m_failed = true; }
    /// Ends the read transaction, if one is in progress (committed, or rolled back when the
    /// commit fails); never throws. After a failure, so that the next statement reads afresh.
    void endReadTransaction();
    /// When the read transaction in progress began (a default time point when none is).
    std::chrono::steady_clock::time_point readBegun() const { return m_readBegun; }
    /// How many read transactions were begun so far.
    std::uint64_t readTransactionsBegun() const { return m_readsBegun; }

    /// The kept statement prepared of sql, now the most recently used, or nullptr.
    FirebirdStatement* statement(const std::string& sql);
    /// Keeps statement (prepared of sql) and answers it; the least recently used goes when
    /// more than the bound would be kept. With a bound of 0 it is kept until the next keep.
    FirebirdStatement& keep(const std::string& sql, std::unique_ptr<FirebirdStatement> statement);
    /// Lets go of the statement kept for sql, if any; never throws.
    void forget(const std::string& sql);
    /// Lets go of every kept statement; never throws.
    void forgetStatements();
    std::size_t statementCount() const { return m_statements.size(); }
    /// Tells every session that the metadata changed: each lets go of its kept statements
    /// before it next looks one up. Any thread.
    static void metadataChanged();

    /// Stops the operation that runs on the attachment now (TIBDatabase::cancelOperation): the
    /// one member another thread may call while the session is in use.
    void cancelOperation();

private:
    using Entry = std::pair<std::string, std::unique_ptr<FirebirdStatement>>;

    Settings m_settings;
    std::unique_ptr<TIBDatabase> m_database;
    std::unique_ptr<TIBTransaction> m_transaction;
    std::unique_ptr<TIBTransaction> m_reading;
    TIBTransaction* m_current = nullptr;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_readBegun{};
    std::uint64_t m_readsBegun = 0;
    std::list<Entry> m_statements; // the most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_statementOf;
    std::uint64_t m_metadataSeen = 0;
};

} // namespace vek::server
