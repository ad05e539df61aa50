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
    if (const char* password = std::getenv("VEK_TEST_FB_PASSWORD"); password && *password) {
        account.password = password;
    } else if (const char* file = std::getenv("VEK_TEST_FB_PASSWORD_FILE")) {
        std::ifstream in(file);
        std::getline(in, account.password);
    }
    if (account.user.empty() || account.password.empty())
        ADD_FAILURE() << "the Firebird server test account is not set up"
                         " (VEK_TEST_FB_USER, VEK_TEST_FB_PASSWORD_FILE)";
    return account;
}

} // namespace vek::test
