/*
 * Makes the Firebird file a test works on and deletes it with its guard object. The constructor
 * clears any old file, then either has the embedded engine create a bare database or runs the demo
 * program in a child process and opens its tables to all users. Failures in these steps arrive as
 * exceptions, which the constructor reports to GoogleTest and passes on.
 */
#include "support/DatabaseFile.h"

#include "platform/core/firebird/EmbeddedEngine.h"
#include "platform/core/firebird/FirebirdError.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"
#include "support/ServerAccount.h"
#include "support/SqlRows.h"
#include "support/TestEnvironment.h"

#include <ibase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vek::test {
namespace {

void createEmpty(const std::string& path)
{
    const std::string sql = "CREATE DATABASE '" + path
                            + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
    prepareEmbeddedEngine();
    // Both handles start at zero because no attachment exists yet; CREATE DATABASE fills in the
    // first.
    isc_db_handle handle = 0;
    isc_tr_handle transaction = 0;
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, &handle, &transaction, 0, sql.c_str(), SQL_DIALECT_V6,
                               nullptr);
    checkIBStatus(status);
    // Creating a database leaves it attached, so it is detached here before a test opens it by its
    // own means.
    isc_detach_database(status, &handle);
    checkIBStatus(status);
}

void runDemoDb(const std::string& path, long orders)
{
    const std::string program = demoDbProgram();
    const std::string count = std::to_string(orders);
    // The child writes to a file, not a pipe, so it cannot block on a full pipe while the parent
    // only waits.
    const std::string errors = path + ".errors";
    const pid_t child = ::fork();
    if (child == 0) {
        const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        // A helper, not the code under test: under LeakSanitizer its exit races the embedded
        // engine's threads and the leak tracer itself crashes now and then.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            // The last setting of an option wins, so appending overrides an earlier one:
            // "detect_leaks=1" becomes "detect_leaks=1:detect_leaks=0". Only the child's
            // environment changes.
            const std::string options = std::string(asan) + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
        // execl returns only when it fails; _exit(127) then ends the child without running the
        // exit handlers it copied from the test process.
        if (orders > 0)
            ::execl(program.c_str(), program.c_str(), path.c_str(), "--orders", count.c_str(),
                    static_cast<char*>(nullptr));
        else
            ::execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // A failed fork, a death by signal and a nonzero exit, 127 included, all count as failure.
    const bool done = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
                      && WEXITSTATUS(status) == 0;
    std::ifstream in(errors);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(errors);
    if (!done)
        throw std::runtime_error("vek-demo-db failed for " + path + ": " + output);
}

void grantToEveryone(const std::string& path)
{
    TIBDatabase database(nullptr);
    database.setDatabaseName(path);
    database.setParams({"user_name=SYSDBA"});
    database.setConnected(true);
    TIBTransaction transaction(nullptr);
    transaction.setDefaultDatabase(&database);
    transaction.startTransaction();
    // The grants take effect for other connections only with the commit below.
    for (const char* table : {"clientes", "pedidos_mestre", "pedidos_produtos"})
        executeSql(database, transaction, std::string("GRANT ALL ON ") + table + " TO PUBLIC");
    transaction.commit();
}

} // namespace

std::string demoDbProgram()
{
    return VEK_DEMO_DB_PROGRAM;
}

DatabaseFile::DatabaseFile(const std::string& stem, Content content, long orders)
    : m_path((std::filesystem::path(tempDir()) / (stem + ".fdb")).string())
{
    try {
        std::filesystem::remove(m_path);
        if (content == Demo) {
            runDemoDb(m_path, orders);
            grantToEveryone(m_path);
        } else {
            createEmpty(m_path);
        }
    } catch (const std::exception& failure) {
        // Recorded as a test failure first, then rethrown so that no test goes on without its
        // database.
        ADD_FAILURE() << "cannot create the database " << m_path << ": " << failure.what();
        throw;
    }
}

std::string DatabaseFile::serverName() const
{
    const std::string port = serverPort();
    if (port != "3050")
        return "127.0.0.1/" + port + ":" + m_path;
    return "127.0.0.1:" + m_path;
}

DatabaseFile::~DatabaseFile()
{
    // The error_code overload does not throw on a failed removal, which in a destructor would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

} // namespace vek::test
