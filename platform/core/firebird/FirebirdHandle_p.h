#pragma once

#include <ibase.h>

namespace vek::detail {

/// Owns one handle of the Firebird client: a handle still open when the owner goes is released
/// by Release (detach, roll back, drop), whose failure is not reported. Zero is no handle.
template <typename Handle, ISC_STATUS (*Release)(ISC_STATUS*, Handle*)>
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
    /// The handle's place, for the client's calls that set or clear it.
    Handle* address() { return &m_handle; }
    explicit operator bool() const { return m_handle != 0; }

private:
    Handle m_handle = 0;
};

using AttachmentHandle = FirebirdHandle<isc_db_handle, isc_detach_database>;
using TransactionHandle = FirebirdHandle<isc_tr_handle, isc_rollback_transaction>;

} // namespace vek::detail
