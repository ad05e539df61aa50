/*
 * Creates a Firebird database by building a CREATE DATABASE statement from a TIBDatabase's name
 * and parameters, running it through the client library and detaching again.
 */
#include "platform/core/firebird/DatabaseCreation.h"

#include "platform/core/base/Exception.h"
#include "platform/core/firebird/EmbeddedEngine.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/text/Cp1252.h"

#include <ibase.h>

#include <vector>

namespace vek {
namespace {

// An SQL string literal of Windows-1252 text, in UTF-8 as the client reads names.
std::string sqlLiteral(const std::string& text)
{
    // Quotes inside the text are doubled so that they do not end the literal: O'Neil becomes
    // 'O''Neil'.
    std::string out = "'";
    for (const char c : cp1252ToUtf8(text)) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

} // namespace

void createDatabase(TIBDatabase& database, const std::string& options)
{
    if (database.attached())
        throw EDatabaseError("Cannot create the database " + database.databaseName() +
                             " while attached");
    // Comes before the first client call, because it sets the environment variables that the
    // engine finds its folders by.
    prepareEmbeddedEngine();
    std::string sql = "CREATE DATABASE " + sqlLiteral(database.databaseName());
    const std::vector<std::string>& params = database.params();
    if (const std::string user = TIBDatabase::paramValue(params, "user_name"); !user.empty())
        sql += " USER " + sqlLiteral(user);
    if (const std::string password = TIBDatabase::paramValue(params, "password"); !password.empty())
        sql += " PASSWORD " + sqlLiteral(password);
    // Added as plain SQL, not as a literal, so it must consist of complete clauses.
    if (!options.empty())
        sql += " " + options;
    isc_db_handle handle = 0;
    isc_tr_handle transaction = 0;
    ISC_STATUS_ARRAY status;
    // Both handles start at zero as no attachment exists yet; the statement itself opens one and
    // stores it in handle.
    isc_dsql_execute_immediate(status, &handle, &transaction, 0, sql.c_str(),
                               static_cast<unsigned short>(database.sqlDialect()), nullptr);
    checkIBStatus(status);
    isc_detach_database(status, &handle);
    checkIBStatus(status);
}

} // namespace vek
