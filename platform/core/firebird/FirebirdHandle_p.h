#pragma once

#include <ibase.h>

namespace vek::detail {

/// Owns one handle of the Firebird client: a handle still open when the owner goes is released
/// by Release (detach, roll back, drop, close, cancel), whose failure is not reported. Zero is
/// no handle. Release has the client's calling convention (ISC_EXPORT: stdcall on Windows).
template <typename Handle, ISC_STATUS(ISC_EXPORT* Release)(ISC_STATUS*, Handle*)>
class FirebirdHandle
{
public:
    FirebirdHandle() = default;
    ~FirebirdHandle()
    {
        if (m_handle) {
            ISC_STATUS_ARRAY status;
            Release(status, &m_handle);
        }
    }
    FirebirdHandle(const FirebirdHandle&) = delete;
    FirebirdHandle& operator=(const FirebirdHandle&) = delete;

    Handle get() const { return m_handle; }
    /// Releases the handle now, if there is one.
    void reset()
    {
        if (m_handle) {
            ISC_STATUS_ARRAY status;
            Release(status, &m_handle);
            m_handle = 0;
        }
    }
    /// Lets go of a handle that is no longer valid (its attachment went) without releasing it.
    void forget() { m_handle = 0; }
    /// The handle's place, for the client's calls that set or clear it.
    Handle* address() { return &m_handle; }
    explicit operator bool() const { return m_handle != 0; }

private:
    Handle m_handle = 0;
};

inline ISC_STATUS ISC_EXPORT dropStatement(ISC_STATUS* status, isc_stmt_handle* handle)
{
    return isc_dsql_free_statement(status, handle, DSQL_drop);
}

using AttachmentHandle = FirebirdHandle<isc_db_handle, isc_detach_database>;
using TransactionHandle = FirebirdHandle<isc_tr_handle, isc_rollback_transaction>;
using StatementHandle = FirebirdHandle<isc_stmt_handle, dropStatement>;
/// A blob being read: closed when the owner goes.
using ReadBlobHandle = FirebirdHandle<isc_blob_handle, isc_close_blob>;
/// A blob being written: cancelled unless it was closed.
using WriteBlobHandle = FirebirdHandle<isc_blob_handle, isc_cancel_blob>;

} // namespace vek::detail
