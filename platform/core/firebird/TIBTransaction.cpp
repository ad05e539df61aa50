/*
 * Starts and ends a Firebird transaction through the client library, with the handle in Impl as
 * the sole record of whether one is in progress. The client writes that handle when a transaction
 * starts and clears it when one ends, so inTransaction() needs no flag of its own. A start needs
 * an attached default database and turns the parameter lines into the byte block the client
 * expects. Transaction and database point at each other without owning, and the database walks its
 * list to roll back before it detaches.
 */
#include "platform/core/firebird/TIBTransaction.h"

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/FirebirdHandle_p.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/text/AsciiCase.h"

#include <ibase.h>

#include <utility>

namespace vek {
namespace {

// Trims spaces at both ends but a carriage return only at the end, where a CRLF text leaves it: "
// NoWait \r" becomes "nowait". Tabs stay, so a word with one is refused later.
std::string lowered(std::string_view text)
{
    std::string result = asciiLower(text);
    while (!result.empty() && (result.back() == ' ' || result.back() == '\r'))
        result.pop_back();
    while (!result.empty() && result.front() == ' ')
        result.erase(result.begin());
    return result;
}

// Gives the version byte followed by one tag per word, in the order of the lines: "read", "",
// "nowait" make three bytes. A repeated word repeats its tag.
std::vector<char> transactionBlock(const std::vector<std::string>& params)
{
    static const std::pair<const char*, char> kWords[] = {
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},
    };
    std::vector<char> block;
    for (const std::string& line : params) {
        const std::string word = lowered(line);
        if (word.empty())
            continue;
        bool known = false;
        for (const auto& [name, tag] : kWords) {
            if (word == name) {
                // Added with the first tag only, so that blank lines alone leave the block empty
                // and the client's defaults apply.
                if (block.empty())
                    block.push_back(isc_tpb_version3);
                block.push_back(tag);
                known = true;
            }
        }
        if (!known)
            throw EDatabaseError(formatMessage("'%s' is not a valid transaction parameter", {line}));
    }
    return block;
}

} // namespace

// The transaction: one still open when the object goes is rolled back.
struct TIBTransaction::Impl
{
    detail::TransactionHandle handle;
};

TIBTransaction::TIBTransaction(TComponent* owner) : TComponent(owner), m_impl(std::make_unique<Impl>())
{
}

TIBTransaction::~TIBTransaction()
{
    try {
        if (inTransaction())
            rollback();
    } catch (const std::exception&) {
        // The handle's owner tries once more; a destructor reports nothing.
    }
    if (m_database)
        m_database->removeTransaction(this);
}

void TIBTransaction::setDefaultDatabase(TIBDatabase* database)
{
    // Comes before the progress check, so setting the same database again is allowed during a
    // transaction.
    if (database == m_database)
        return;
    if (inTransaction())
        throw EDatabaseError("Cannot change the database of a transaction in progress");
    if (m_database)
        m_database->removeTransaction(this);
    m_database = database;
    if (m_database)
        m_database->addTransaction(this);
}

bool TIBTransaction::inTransaction() const
{
    return static_cast<bool>(m_impl->handle);
}

void TIBTransaction::setActive(bool value)
{
    if (loading()) {
        m_streamedActive = value;
        return;
    }
    if (value && !inTransaction())
        startTransaction();
    else if (!value && inTransaction())
        rollback();
}

void TIBTransaction::loaded()
{
    if (m_streamedActive) {
        // Cleared first, so a start that throws leaves no request behind for a later call.
        m_streamedActive = false;
        setActive(true);
    }
}

void TIBTransaction::startTransaction()
{
    if (inTransaction())
        throw EDatabaseError("A transaction is already in progress");
    if (!m_database)
        throw EDatabaseError("The transaction has no database");
    if (!m_database->attached())
        throw EDatabaseError("Cannot start a transaction: the database is not connected");
    // Built before the client is called: an unknown word throws with nothing started.
    const std::vector<char> block = transactionBlock(m_params);
    ISC_STATUS_ARRAY status;
    // The 1 is the number of databases; the three arguments after it describe that one.
    isc_start_transaction(status, m_impl->handle.address(), 1,
                          static_cast<isc_db_handle*>(m_database->nativeHandle()),
                          static_cast<unsigned short>(block.size()),
                          block.empty() ? nullptr : block.data());
    checkIBStatus(status);
}

void TIBTransaction::requireInTransaction() const
{
    if (!inTransaction())
        throw EDatabaseError("No transaction is in progress");
}

void TIBTransaction::commit()
{
    requireInTransaction();
    ISC_STATUS_ARRAY status;
    // Success zeroes the handle; after a failure it stays set, so the caller can still roll back.
    isc_commit_transaction(status, m_impl->handle.address());
    checkIBStatus(status);
}

void TIBTransaction::rollback()
{
    requireInTransaction();
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, m_impl->handle.address());
    checkIBStatus(status);
}

void TIBTransaction::commitRetaining()
{
    requireInTransaction();
    ISC_STATUS_ARRAY status;
    // Unlike commit(), keeps the handle, so inTransaction() stays true and work can go on.
    isc_commit_retaining(status, m_impl->handle.address());
    checkIBStatus(status);
}

void TIBTransaction::rollbackRetaining()
{
    requireInTransaction();
    ISC_STATUS_ARRAY status;
    isc_rollback_retaining(status, m_impl->handle.address());
    checkIBStatus(status);
}

void* TIBTransaction::nativeHandle()
{
    return m_impl->handle.address();
}

} // namespace vek
