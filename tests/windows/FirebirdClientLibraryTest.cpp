#include "platform/core/firebird/FirebirdClientLibrary.h"
#include "platform/core/base/Exception.h"
#include "platform/core/firebird/TIBDatabase.h"

#include "support/HostPath.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// The Firebird client library found at run time, in a folder that holds no client: the library
// missing, a library that is not the client, a client found under its second name. The stand-in
// client (support/FirebirdClientStub.cpp) is loaded by its path.

namespace {

using vek::FirebirdClientLibrary;

const std::string kStub = vek::test::hostPath(VEK_FIREBIRD_STUB);
const std::string kPartialStub = vek::test::hostPath(VEK_FIREBIRD_PARTIAL_STUB);

// The failure's message, or "" when nothing failed.
template <typename Action> std::string failureOf(Action action)
{
    try {
        action();
    } catch (const vek::EDatabaseError& failure) {
        EXPECT_STREQ(failure.className(), "EDatabaseError");
        return failure.what();
    }
    return {};
}

TEST(FirebirdClientLoading, MissingLibrariesAreEachNamedWithTheSystemsReason)
{
    const std::string message = failureOf([] {
        FirebirdClientLibrary({"vek-no-client.dll", "vek-no-client-either.dll"});
    });
    EXPECT_EQ(message.rfind("The Firebird client library cannot be loaded: vek-no-client.dll "
                            "(",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("; vek-no-client-either.dll ("), std::string::npos) << message;
    EXPECT_NE(message.find("Install the Firebird client (fbclient.dll)"), std::string::npos)
        << message;
}

// The module's own connect: no fbclient.dll and no gds32.dll beside this program or in the
// system's folders, so the first call of the client fails, naming both, and nothing is attached.
TEST(FirebirdClientLoading, ConnectWithoutAClientNamesBothLibraries)
{
    vek::TIBDatabase database(nullptr);
    database.setDatabaseName("C:\\dados\\base.fdb");
    database.setParams({"user_name=SYSDBA", "password=x"});
    const std::string message = failureOf([&] { database.setConnected(true); });
    EXPECT_NE(message.find("fbclient.dll ("), std::string::npos) << message;
    EXPECT_NE(message.find("; gds32.dll ("), std::string::npos) << message;
    EXPECT_FALSE(database.connected());
    // A second attempt tries again and fails alike.
    EXPECT_EQ(failureOf([&] { database.setConnected(true); }), message);
}

// A library of the client's name in the current folder (a document's folder, a download
// folder) is never loaded: only the program's, the system's and PATH's absolute folders count.
TEST(FirebirdClientLoading, AClientInTheCurrentFolderIsNotLoaded)
{
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    const std::string stubFolder = kStub.substr(0, kStub.rfind('\\'));
    ASSERT_TRUE(SetCurrentDirectoryA(stubFolder.c_str())) << stubFolder;
    const std::string message = failureOf([] { FirebirdClientLibrary({"fbclient.dll"}); });
    SetCurrentDirectoryW(previous);
    EXPECT_NE(message.find("fbclient.dll ("), std::string::npos) << message;
}

TEST(FirebirdClientLoading, TheNextNameIsTriedWhenTheFirstIsMissing)
{
    const FirebirdClientLibrary library({"vek-no-client.dll", kStub});
    EXPECT_EQ(library.name(), kStub);
    for (const std::string_view routine : FirebirdClientLibrary::routineNames())
        EXPECT_NE(library.routine(routine), nullptr) << routine;
    EXPECT_EQ(library.routine("isc_dsql_exec_immed2"), nullptr);
}

TEST(FirebirdClientLoading, ALibraryWithoutTheClientsRoutinesIsRefusedNamingThem)
{
    const std::string message = failureOf([] { FirebirdClientLibrary({kPartialStub, kStub}); });
    EXPECT_EQ(message.rfind("The Firebird client library " + kPartialStub +
                                " lacks routines the module calls: fb_cancel_operation, "
                                "isc_cancel_blob, isc_close_blob, ",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("isc_attach_database"), std::string::npos) << message;
    EXPECT_NE(message.find("isc_start_multiple"), std::string::npos) << message;
}

} // namespace
