#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdClientLibrary.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include "support/ExpectThrowKind.h"

#include <windows.h>

#include <ibase.h>

#include <gtest/gtest.h>

#include <string>

// The core's calls of the Firebird client reaching the library loaded at run time: this program
// lies beside the stand-in client (support/FirebirdClientStub.cpp) under the name fbclient.dll,
// which keeps a journal of the calls it gets.

namespace {

std::string journal()
{
    const HMODULE client = GetModuleHandleW(L"fbclient.dll");
    if (!client)
        return "(fbclient.dll not loaded)";
    const auto read = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(client, "vekStubJournal")));
    return read ? read() : "(no journal)";
}

TEST(FirebirdClientBeside, IsTheProcesssLibrary)
{
    EXPECT_EQ(vek::FirebirdClientLibrary::process().name(), "fbclient.dll");
}

// Connect, a transaction and its commit, disconnect: each call reaches the client with its
// arguments and the handles the client gave come back to it. isc_start_transaction, the one
// routine of a variable argument list, arrives as isc_start_multiple with its one database.
TEST(FirebirdClientBeside, ConnectTransactionAndDisconnectReachTheClient)
{
    vek::FirebirdClientLibrary::process();
    const std::string before = journal();
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName("C:\\dados\\base.fdb");
    database.setParams({"user_name=SYSDBA", "password=x"});
    vek::TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    database.setConnected(true);
    ASSERT_TRUE(database.connected());
    transaction.startTransaction();
    EXPECT_TRUE(transaction.inTransaction());
    transaction.commit();
    database.setConnected(false);
    const std::string calls = journal().substr(before.size());
    const std::size_t attach = calls.find("isc_attach_database C:\\dados\\base.fdb ");
    const std::size_t start = calls.find("isc_start_multiple 1 ");
    const std::size_t commit = calls.find("isc_commit_transaction ");
    const std::size_t detach = calls.find("isc_detach_database ");
    ASSERT_NE(attach, std::string::npos) << calls;
    ASSERT_NE(start, std::string::npos) << calls;
    ASSERT_NE(commit, std::string::npos) << calls;
    ASSERT_NE(detach, std::string::npos) << calls;
    EXPECT_LT(attach, start);
    EXPECT_LT(start, commit);
    EXPECT_LT(commit, detach);
    // The database handle the client gave at attach is the one of the transaction and of the
    // detach; the transaction's handle is the one committed.
    const std::string databaseHandle =
        calls.substr(detach + 20, calls.find('\n', detach) - detach - 20);
    EXPECT_NE(calls.find("isc_start_multiple 1 " + databaseHandle + "/"), std::string::npos)
        << calls;
    EXPECT_EQ(calls.find("isc_rollback_transaction"), std::string::npos) << calls;
}

// A failure the client reports comes back through its status vector and its interpreter:
// EIBError with the client's words, code and SQLSTATE.
TEST(FirebirdClientBeside, TheClientsRefusalBecomesEIBError)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName("C:\\dados\\refused.fdb");
    database.setParams({"user_name=SYSDBA", "password=wrong"});
    EXPECT_THROW_KIND(database.setConnected(true), vek::EIBError,
                      "stub: login refused (" + std::to_string(isc_login) + ")",
                      [](const vek::EIBError& failure) {
                          EXPECT_EQ(failure.iscCode(), isc_login);
                          EXPECT_EQ(failure.sqlState(), "28000");
                      });
    EXPECT_FALSE(database.connected());
}

// A run of calls through a forwarder, arguments and result checked each time. (The convention
// itself is the type of the header's declaration, fixed when the forwarder compiles.)
TEST(FirebirdClientBeside, RoutinesPassTheirArgumentsAndResults)
{
    long long sum = 0;
    for (int i = 0; i < 100000; ++i) {
        const char bytes[4] = {static_cast<char>(i & 0xFF), static_cast<char>((i >> 8) & 0xFF),
                               static_cast<char>((i >> 16) & 0xFF), 0};
        const ISC_LONG value = isc_vax_integer(bytes, 4);
        ASSERT_EQ(value, i);
        sum += value;
    }
    EXPECT_EQ(sum, 99999LL * 100000 / 2);
}

} // namespace
