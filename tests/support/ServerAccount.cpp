/*
 * Reads the test server's accounts and port from environment variables, and from the files some of
 * them name. Each function gathers what it finds and checks for gaps only at the end, so a missing
 * variable and an unreadable file end in the same message. ADD_FAILURE marks the test as failed
 * without leaving the function, so callers still get a value back.
 */
#include "support/ServerAccount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vek::test {

ServerAccount serverAccount()
{
    ServerAccount account;
    if (const char* user = std::getenv("VEK_TEST_FB_USER"))
        account.user = user;
    // An empty variable counts as unset, so the file is still consulted.
    if (const char* password = std::getenv("VEK_TEST_FB_PASSWORD"); password && *password) {
        account.password = password;
    } else if (const char* file = std::getenv("VEK_TEST_FB_PASSWORD_FILE")) {
        std::ifstream in(file);
        // Takes the first line without its newline; if the file cannot be opened the password
        // stays empty and the check below reports it.
        std::getline(in, account.password);
    }
    if (account.user.empty() || account.password.empty())
        ADD_FAILURE() << "the Firebird server test account is not set up"
                         " (VEK_TEST_FB_USER, VEK_TEST_FB_PASSWORD_FILE)";
    return account;
}

std::string serverPort()
{
    if (const char* port = std::getenv("VEK_TEST_FB_PORT"); port && *port)
        return port;
    std::string port;
    // With a state folder of /tmp/fb this reads the first line of /tmp/fb/port.
    if (const char* state = std::getenv("VEK_TEST_FB_STATE"))
        std::getline(std::ifstream(std::string(state) + "/port"), port);
    if (port.empty()) {
        ADD_FAILURE() << "the Firebird server fixture's port is not known"
                         " (VEK_TEST_FB_PORT, or the file port of VEK_TEST_FB_STATE)";
        return "3050";
    }
    return port;
}

ServerAccount accentedServerAccount()
{
    ServerAccount account;
    if (const char* user = std::getenv("VEK_TEST_FB_ACCENTED_USER"))
        account.user = user;
    if (const char* file = std::getenv("VEK_TEST_FB_ACCENTED_PASSWORD_FILE")) {
        std::ifstream in(file, std::ios::binary);
        // The bytes are kept unconverted: in Windows-1252 the é is the single byte E9, not the two
        // bytes of UTF-8.
        std::getline(in, account.password);
    }
    if (account.user.empty() || account.password.empty())
        ADD_FAILURE() << "the Firebird server's accented account is not set up"
                         " (VEK_TEST_FB_ACCENTED_USER, VEK_TEST_FB_ACCENTED_PASSWORD_FILE);"
                         " a server started by an older fixture lacks it: run again once it"
                         " has stopped";
    return account;
}

} // namespace vek::test
