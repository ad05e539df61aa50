#pragma once

#include <string>

namespace vek::test {

/// The test account of the Firebird server on loopback, made by the FirebirdServer ctest
/// fixture. The user comes from VEK_TEST_FB_USER, the password from VEK_TEST_FB_PASSWORD or,
/// when that is unset, from the file named by VEK_TEST_FB_PASSWORD_FILE.
struct ServerAccount
{
    std::string user;
    std::string password;
};

/// The account; fails the test (ADD_FAILURE) and returns empty texts when it is not set up.
ServerAccount serverAccount();

/// The second account, whose password (Windows-1252) holds "é": VEK_TEST_FB_ACCENTED_USER and
/// the file named by VEK_TEST_FB_ACCENTED_PASSWORD_FILE. Fails the test as serverAccount does.
ServerAccount accentedServerAccount();

/// The loopback port of the fixture's server: VEK_TEST_FB_PORT when set, else the one the
/// fixture chose, from the file "port" of its state folder (VEK_TEST_FB_STATE). Fails the test
/// and returns "3050" when neither is there.
std::string serverPort();

} // namespace vek::test
