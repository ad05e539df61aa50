// vek-test-fbaccount [--create-security PATH] USER PASSWORD_FILE SCRATCH_DIR [USER PASSWORD_FILE ...]
//
// Creates the Firebird server's test accounts, or sets their passwords, through the embedded
// engine while no server runs: a scratch database in SCRATCH_DIR gives the attachment that
// the user management needs. Each password is read from its file (Windows-1252 text, as the
// module holds it) so that it never shows on a command line. --create-security first makes an
// empty security database at PATH (the one the configuration of FIREBIRD names); the user
// management makes its tables there with the first account.

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "support/SqlRows.h"

#include <ibase.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string sqlQuoted(const std::string& text, char quote)
{
    std::string out(1, quote);
    for (const char c : text) {
        out.push_back(c);
        if (c == quote)
            out.push_back(quote);
    }
    return out + quote;
}

void createDatabase(const std::string& path)
{
    const std::string create = "CREATE DATABASE " + sqlQuoted(path, '\'') + " USER 'SYSDBA'";
    isc_db_handle handle = 0;
    isc_tr_handle none = 0;
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, &handle, &none, 0, create.c_str(), SQL_DIALECT_V6, nullptr);
    vek::checkIBStatus(status);
    isc_detach_database(status, &handle);
    vek::checkIBStatus(status);
}

} // namespace

int main(int argc, char** argv)
{
    std::string security;
    if (argc > 2 && std::string(argv[1]) == "--create-security") {
        security = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: vek-test-fbaccount [--create-security PATH] USER"
                             " PASSWORD_FILE SCRATCH_DIR [USER PASSWORD_FILE ...]\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> accounts;
    for (int i = 1; i < argc; i += (i == 1 ? 3 : 2)) {
        std::string password;
        std::getline(std::ifstream(argv[i + 1]), password);
        accounts.emplace_back(argv[i], password);
        if (accounts.back().first.empty() || password.empty()) {
            std::fprintf(stderr, "vek-test-fbaccount: empty user or password\n");
            return 2;
        }
    }
    const std::string scratch = (std::filesystem::path(argv[3]) / "account-scratch.fdb").string();
    try {
        if (!security.empty() && !std::filesystem::exists(security))
            createDatabase(security);
        std::filesystem::remove(scratch);
        createDatabase(scratch);
        {
            vek::TIBDatabase database(nullptr);
            database.setDatabaseName(scratch);
            database.setParams({"user_name=SYSDBA"});
            database.setConnected(true);
            vek::TIBTransaction transaction(nullptr);
            transaction.setDefaultDatabase(&database);
            transaction.startTransaction();
            for (const auto& [user, password] : accounts)
                vek::test::executeSql(database, transaction,
                                      "CREATE OR ALTER USER " + sqlQuoted(user, '"') + " PASSWORD "
                                          + sqlQuoted(password, '\'') + " USING PLUGIN Srp");
            transaction.commit();
        }
        std::filesystem::remove(scratch);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-test-fbaccount: %s\n", failure.what());
        return 1;
    }
    return 0;
}
