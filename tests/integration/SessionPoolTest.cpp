#include "server/SessionPool.h"
#include "platform/core/base/Exception.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "server/FirebirdSession.h"

#include "support/DatabaseFile.h"
#include "support/ServerAccount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

// The web server's kept attachments, against the Firebird server on loopback, which checks
// passwords: a kept attachment serves only the same database, user and password.

namespace {

using vek::server::FirebirdSession;
using vek::server::SessionPool;
using vek::test::DatabaseFile;

TEST(SessionPool, KeepsAnAttachmentForTheSameCredentialsOnly)
{
    DatabaseFile file("pool");
    const auto account = vek::test::serverAccount();
    SessionPool pool;
    FirebirdSession* first = nullptr;
    {
        SessionPool::Lease lease = pool.acquire(file.serverName(), account.user, account.password);
        first = &lease.session();
        lease.keep();
    }
    EXPECT_EQ(pool.idleCount(), 1u);
    // Another password is checked by the server, not answered by the kept attachment.
    EXPECT_THROW(pool.acquire(file.serverName(), account.user, account.password + "x"),
                 vek::EIBError);
    EXPECT_EQ(pool.idleCount(), 1u);
    {
        SessionPool::Lease lease = pool.acquire(file.serverName(), account.user, account.password);
        EXPECT_EQ(&lease.session(), first);
        EXPECT_EQ(pool.idleCount(), 0u);
        // Not kept: a request that failed gives its attachment up.
    }
    EXPECT_EQ(pool.idleCount(), 0u);
}

TEST(SessionPool, TransactionLeftOpenOrIdleTooLongIsNotKept)
{
    DatabaseFile file("pool-idle");
    SessionPool pool(std::chrono::seconds(0));
    {
        SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", "");
        lease.session().transaction().startTransaction();
        lease.keep();
    }
    EXPECT_EQ(pool.idleCount(), 0u);
    {
        SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", "");
        lease.keep();
    }
    EXPECT_EQ(pool.idleCount(), 1u);
    // Unused beyond the limit, it is detached when the pool is next used.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", "another");
        EXPECT_EQ(pool.idleCount(), 0u);
    }
}

TEST(SessionPool, KeepsNoMoreThanItsLimits)
{
    DatabaseFile file("pool-limits");
    SessionPool pool(std::chrono::seconds(60), 2, 3);
    {
        std::vector<SessionPool::Lease> leases;
        for (int i = 0; i < 3; ++i)
            leases.push_back(pool.acquire(file.path(), "SYSDBA", "a"));
        for (auto& lease : leases)
            lease.keep();
    }
    EXPECT_EQ(pool.idleCount(), 2u); // two for one set of credentials
    for (const char* password : {"b", "c"}) {
        SessionPool::Lease lease = pool.acquire(file.path(), "SYSDBA", password);
        lease.keep();
    }
    EXPECT_EQ(pool.idleCount(), 3u); // three in all
}

} // namespace
