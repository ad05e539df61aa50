#include "platform/core/firebird/TIBDatabase.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/FileHolders.h"
#include "platform/core/firebird/EmbeddedEngine.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/FirebirdHandle_p.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "platform/core/text/Cp1252.h"
#include "platform/core/text/AsciiCase.h"

#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vek {
namespace {

// A database parameter block under construction.
class ParameterBlock
{
public:
    ParameterBlock() : m_bytes{isc_dpb_version1} {}

    void addText(char tag, std::string_view name, const std::string& value)
    {
        if (value.size() > 255)
            throw EDatabaseError(formatMessage("Database parameter %s is too long", {name}));
        m_bytes.push_back(tag);
        m_bytes.push_back(static_cast<char>(value.size()));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    }

    void addFlag(char tag)
    {
        m_bytes.push_back(tag);
        m_bytes.push_back(0);
    }

    void addByte(char tag, int value)
    {
        m_bytes.push_back(tag);
        m_bytes.push_back(1);
        m_bytes.push_back(static_cast<char>(value));
    }

    const char* data() const { return m_bytes.data(); }
    short size() const { return static_cast<short>(m_bytes.size()); }

private:
    std::vector<char> m_bytes;
};

} // namespace

// The attachment: a handle still open when the object goes is detached. The handle changes
// under handleMutex only, so that a cancel from another thread sees it whole.
struct TIBDatabase::Impl
{
    detail::AttachmentHandle handle;
    std::uint64_t serial = 0;
    std::mutex handleMutex;
};

TIBDatabase::TIBDatabase(TComponent* owner) : TCustomConnection(owner), m_impl(std::make_unique<Impl>())
{
}

TIBDatabase::~TIBDatabase()
{
    try {
        if (attached())
            TIBDatabase::doDisconnect();
    } catch (const std::exception&) {
        // The attachment's owner releases the handle below; a destructor reports nothing.
    }
    for (TIBTransaction* transaction : std::vector<TIBTransaction*>(m_transactions))
        transaction->databaseDestroyed();
}

void TIBDatabase::setDatabaseName(std::string name)
{
    if (attached())
        throw EDatabaseError("Cannot change the database name while connected");
    m_databaseName = std::move(name);
}

bool TIBDatabase::attached() const
{
    return static_cast<bool>(m_impl->handle);
}

std::uint64_t TIBDatabase::attachmentSerial() const
{
    return attached() ? m_impl->serial : 0;
}

std::string TIBDatabase::paramValue(const std::vector<std::string>& lines, std::string_view name)
{
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos && equalsNoCase(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return {};
}

void* TIBDatabase::nativeHandle()
{
    return m_impl->handle.address();
}

void TIBDatabase::cancelOperation()
{
    std::lock_guard lock(m_impl->handleMutex);
    isc_db_handle handle = m_impl->handle.get();
    if (!handle)
        return;
    // A failure (an old server that cannot cancel, nothing of ours running) changes nothing
    // for the caller, who stops waiting for the operation either way.
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &handle, fb_cancel_raise);
}

void TIBDatabase::addTransaction(TIBTransaction* transaction)
{
    if (std::find(m_transactions.begin(), m_transactions.end(), transaction) == m_transactions.end())
        m_transactions.push_back(transaction);
}

void TIBDatabase::removeTransaction(TIBTransaction* transaction)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), transaction),
                         m_transactions.end());
    if (m_defaultTransaction == transaction)
        m_defaultTransaction = nullptr;
}

void TIBDatabase::doConnect()
{
    if (attached())
        return;
    prepareEmbeddedEngine();
    // The client reads the names and secrets of a parameter block in the system's character
    // set unless told they are UTF-8, and refuses bytes that set cannot hold; ours are
    // Windows-1252, so they go as UTF-8, the database name too.
    ParameterBlock dpb;
    dpb.addFlag(isc_dpb_utf8_filename);
    bool characterSetGiven = false;
    for (const std::string& line : m_params) {
        const std::size_t equals = line.find('=');
        const std::string_view name = std::string_view(line).substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (name.empty())
            continue;
        if (equalsNoCase(name, "user_name")) {
            dpb.addText(isc_dpb_user_name, "user_name", cp1252ToUtf8(value));
        } else if (equalsNoCase(name, "password")) {
            dpb.addText(isc_dpb_password, "password", cp1252ToUtf8(value));
        } else if (equalsNoCase(name, "lc_ctype")) {
            dpb.addText(isc_dpb_lc_ctype, "lc_ctype", value);
            characterSetGiven = true;
        } else if (equalsNoCase(name, "sql_role_name")) {
            dpb.addText(isc_dpb_sql_role_name, "sql_role_name", cp1252ToUtf8(value));
        } else {
            throw EDatabaseError(
                formatMessage("'%s' is not a valid database parameter", {name}));
        }
    }
    if (!characterSetGiven)
        dpb.addText(isc_dpb_lc_ctype, "lc_ctype", "WIN1252");
    dpb.addByte(isc_dpb_sql_dialect, m_sqlDialect);

    const std::string databaseName = cp1252ToUtf8(m_databaseName);
    if (databaseName.size() > 32767)
        throw EDatabaseError("Database name is too long");
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    {
        static std::mutex attaching;
        std::lock_guard attachLock(attaching);
        isc_attach_database(status, static_cast<short>(databaseName.size()), databaseName.c_str(),
                            &handle, dpb.size(), dpb.data());
    }
    if (handle) {
        std::lock_guard lock(m_impl->handleMutex);
        *m_impl->handle.address() = handle;
    }
    // A file held by an engine that does not share it: the message says who holds it.
    if (status[0] == isc_arg_gds && status[1] != 0 && statusHoldsCode(status, isc_already_opened)) {
        const EIBError failure = ibError(status);
        const std::string holders = describeFileHolders(databaseName);
        if (holders.empty())
            throw failure;
        throw EIBError(std::string(failure.what()) + "\n" + holders, failure.iscCode(),
                       failure.sqlState());
    }
    checkIBStatus(status);
    static std::atomic<std::uint64_t> lastSerial{0};
    m_impl->serial = ++lastSerial;
}

void TIBDatabase::doDisconnect()
{
    if (!attached())
        return;
    for (TIBTransaction* transaction : std::vector<TIBTransaction*>(m_transactions)) {
        if (transaction->inTransaction())
            transaction->rollback();
    }
    ISC_STATUS_ARRAY status;
    {
        std::lock_guard lock(m_impl->handleMutex);
        isc_detach_database(status, m_impl->handle.address());
    }
    checkIBStatus(status);
}

bool TIBDatabase::getConnected() const
{
    return attached();
}

} // namespace vek
