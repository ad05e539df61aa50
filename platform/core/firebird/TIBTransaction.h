#pragma once

#include "platform/core/base/TComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace vek {

class TIBDatabase;

/// A Firebird transaction on its default database. Params are transaction options, one word a
/// line (read, write, concurrency, consistency, read_committed, rec_version, no_rec_version,
/// wait, nowait); none gives the client's default (concurrency, write, wait).
class TIBTransaction : public TComponent
{
public:
    explicit TIBTransaction(TComponent* owner);
    /// Rolls back a transaction in progress (errors are dropped) and leaves its database.
    ~TIBTransaction() override;

    const char* className() const override { return "TIBTransaction"; }

    TIBDatabase* defaultDatabase() const { return m_database; }
    /// Not owned. Throws EDatabaseError while a transaction is in progress.
    void setDefaultDatabase(TIBDatabase* database);
    const std::vector<std::string>& params() const { return m_params; }
    void setParams(std::vector<std::string> lines) { m_params = std::move(lines); }

    bool inTransaction() const;
    bool active() const { return inTransaction(); }
    /// While loading only remembers the value. Otherwise true starts a transaction when none is
    /// in progress, false rolls back the one in progress, if any.
    void setActive(bool value);

    /// Throws EDatabaseError when one is in progress, when there is no database or when it is
    /// not attached; EIBError when the client refuses.
    void startTransaction();
    /// Each throws EDatabaseError when no transaction is in progress, EIBError on failure.
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();

    /// The client library's transaction handle, an isc_tr_handle*, for code that runs
    /// statements through the client API. Valid for the life of this object.
    void* nativeHandle();

    /// Called by the database when it is destroyed.
    void databaseDestroyed() { m_database = nullptr; }

protected:
    void loaded() override;

private:
    void requireInTransaction() const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    TIBDatabase* m_database = nullptr;
    std::vector<std::string> m_params;
    bool m_streamedActive = false;
};

} // namespace vek
