#pragma once

#include "platform/core/firebird/TCustomConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class TIBTransaction;

/// A connection to a Firebird database through the client library. DatabaseName is what the
/// client understands: a file path (the embedded engine) or "host:/path". Params are
/// "name=value" lines: user_name, password, lc_ctype (default WIN1252) and sql_role_name.
/// Failures of the client are raised as EIBError with Firebird's text; no text raised carries
/// the password.
class TIBDatabase : public TCustomConnection
{
public:
    explicit TIBDatabase(TComponent* owner);
    /// Disconnects (errors are dropped) and leaves every transaction without database.
    ~TIBDatabase() override;

    const char* className() const override { return "TIBDatabase"; }

    const std::string& databaseName() const { return m_databaseName; }
    /// Throws EDatabaseError while attached.
    void setDatabaseName(std::string name);
    const std::vector<std::string>& params() const { return m_params; }
    std::vector<std::string>& params() { return m_params; }
    void setParams(std::vector<std::string> lines) { m_params = std::move(lines); }
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool value) { m_loginPrompt = value; }
    TIBTransaction* defaultTransaction() const { return m_defaultTransaction; }
    /// Not owned; a transaction destroyed first clears this.
    void setDefaultTransaction(TIBTransaction* transaction) { m_defaultTransaction = transaction; }
    int idleTimer() const { return m_idleTimer; }
    void setIdleTimer(int milliseconds) { m_idleTimer = milliseconds; }
    int sqlDialect() const { return m_sqlDialect; }
    void setSQLDialect(int dialect) { m_sqlDialect = dialect; }
    int traceFlags() const { return m_traceFlags; }
    void setTraceFlags(int flags) { m_traceFlags = flags; }

    /// Whether an attachment to the database exists, whatever getConnected answers.
    bool attached() const;
    /// A number of the current attachment, unique in the process (0 while detached): whoever
    /// keeps a statement of one attachment tells by it that the database attached again since.
    std::uint64_t attachmentSerial() const;

    /// The value of the first of lines whose name (the text before its first "=") equals name
    /// without regard to ASCII case: the text after that "=". Empty text when there is none.
    static std::string paramValue(const std::vector<std::string>& lines, std::string_view name);

    /// The client library's attachment handle, an isc_db_handle*, for code that runs
    /// statements through the client API. Valid for the life of this object.
    void* nativeHandle();

    /// Asks the client library to stop the operation that runs on the attachment now (a
    /// prepare, execute, fetch or commit), which then fails with EIBError (isc_cancelled). The
    /// one member that another thread may call while the attachment is in use; it never waits
    /// for the operation and never throws, and does nothing while detached. The engine drops a
    /// cancel that comes while none of the client's calls runs on the attachment: to stop work
    /// of several calls, repeat it until the work ends, or check between the calls.
    void cancelOperation();

    /// The transactions whose default database this is (kept by TIBTransaction).
    const std::vector<TIBTransaction*>& transactions() const { return m_transactions; }
    void addTransaction(TIBTransaction* transaction);
    void removeTransaction(TIBTransaction* transaction);

protected:
    /// Attaches with dialect 3 (or sqlDialect) and the Params. Throws EIBError on failure,
    /// EDatabaseError for a Params line the client does not know.
    void doConnect() override;
    /// Rolls back the transactions in progress on this database, then detaches.
    void doDisconnect() override;
    /// Whether attached.
    bool getConnected() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_databaseName;
    std::vector<std::string> m_params;
    bool m_loginPrompt = true;
    TIBTransaction* m_defaultTransaction = nullptr;
    int m_idleTimer = 0;
    int m_sqlDialect = 3;
    int m_traceFlags = 0;
    std::vector<TIBTransaction*> m_transactions;
};

} // namespace vek
