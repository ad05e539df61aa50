// The Firebird client's routines as the core calls them, on Windows: each forwards to the
// routine of the same name in the client library loaded at run time (FirebirdClientLibrary),
// through a pointer of its declaration's type, which carries the header's calling convention
// (ISC_EXPORT, stdcall). The first call of a routine loads the library, and fails with
// EDatabaseError naming the libraries tried when none loads.
#include "platform/core/firebird/FirebirdClientLibrary.h"

#include <ibase.h>

#include <cstdarg>
#include <vector>

namespace {

// The routine name of the loaded library as the pointer type Routine; looked up once.
template <typename Routine> Routine loadedRoutine(const char* name)
{
    // process() loads the library on its first use and throws when none loads. routine() gives
    // null for a name absent from FirebirdClientLibrary::routineNames(), so a forwarder added here
    // needs its name in that list too, or its first call goes through a null pointer.
    return reinterpret_cast<Routine>(vek::FirebirdClientLibrary::process().routine(name));
}

} // namespace

// A routine's pointer, of the type of its declaration in the header: a mismatch of a
// forwarder's parameters with the header fails to compile ("conflicting declaration").
#define VEK_CLIENT_ROUTINE(routine)                                                                \
    static const auto loaded = loadedRoutine<decltype(&::routine)>(#routine);                      \
    return loaded

extern "C" {

ISC_STATUS ISC_EXPORT fb_cancel_operation(ISC_STATUS* status, isc_db_handle* database,
                                          ISC_USHORT option)
{
    // The macro ends in "return loaded", so the parenthesised arguments after it complete the
    // call. Each forwarder has its own static pointer, set at its first call under C++'s
    // thread-safe initialisation; when loading throws, the static stays unset and the next call
    // tries again. decltype does not evaluate its operand, so naming the forwarder itself there is
    // no recursion.
    VEK_CLIENT_ROUTINE(fb_cancel_operation)(status, database, option);
}

ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** status)
{
    // The caller's pointer into the status vector goes on by address, because the client moves it
    // forward with each message; a caller loops until the result is 0.
    VEK_CLIENT_ROUTINE(fb_interpret)(buffer, size, status);
}

void ISC_EXPORT fb_sqlstate(char* state, const ISC_STATUS* status)
{
    // The client's routine returns nothing; returning a void expression from a void function is
    // legal C++, so the same macro serves here.
    VEK_CLIENT_ROUTINE(fb_sqlstate)(state, status);
}

ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short nameLength,
                                          const ISC_SCHAR* name, isc_db_handle* database,
                                          short blockLength, const ISC_SCHAR* block)
{
    VEK_CLIENT_ROUTINE(isc_attach_database)(status, nameLength, name, database, blockLength, block);
}

// WriteBlobHandle takes this forwarder as its Release, so a blob whose writing was broken off by
// an exception is discarded through here.
ISC_STATUS ISC_EXPORT isc_cancel_blob(ISC_STATUS* status, isc_blob_handle* blob)
{
    VEK_CLIENT_ROUTINE(isc_cancel_blob)(status, blob);
}

// Serves both ends of a blob: ReadBlobHandle releases through it, and writeBlob calls it to
// complete a blob. The client zeroes the handle on success, which keeps the owner from releasing
// it a second time.
ISC_STATUS ISC_EXPORT isc_close_blob(ISC_STATUS* status, isc_blob_handle* blob)
{
    VEK_CLIENT_ROUTINE(isc_close_blob)(status, blob);
}

ISC_STATUS ISC_EXPORT isc_commit_retaining(ISC_STATUS* status, isc_tr_handle* transaction)
{
    VEK_CLIENT_ROUTINE(isc_commit_retaining)(status, transaction);
}

ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* status, isc_tr_handle* transaction)
{
    VEK_CLIENT_ROUTINE(isc_commit_transaction)(status, transaction);
}

ISC_STATUS ISC_EXPORT isc_create_blob2(ISC_STATUS* status, isc_db_handle* database,
                                       isc_tr_handle* transaction, isc_blob_handle* blob,
                                       ISC_QUAD* id, short blockLength, const ISC_SCHAR* block)
{
    // The macro's "return loaded" goes on into the argument list on the next line; a semicolon
    // after the macro would return the pointer instead of calling it.
    VEK_CLIENT_ROUTINE(isc_create_blob2)
    (status, database, transaction, blob, id, blockLength, block);
}

// AttachmentHandle's Release: its destructor reaches the client through this forwarder and drops
// the status it gets.
ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle* database)
{
    VEK_CLIENT_ROUTINE(isc_detach_database)(status, database);
}

ISC_STATUS ISC_EXPORT isc_dsql_allocate_statement(ISC_STATUS* status, isc_db_handle* database,
                                                  isc_stmt_handle* statement)
{
    VEK_CLIENT_ROUTINE(isc_dsql_allocate_statement)(status, database, statement);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS* status, isc_stmt_handle* statement,
                                        unsigned short dialect, XSQLDA* area)
{
    VEK_CLIENT_ROUTINE(isc_dsql_describe)(status, statement, dialect, area);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe_bind(ISC_STATUS* status, isc_stmt_handle* statement,
                                             unsigned short dialect, XSQLDA* area)
{
    VEK_CLIENT_ROUTINE(isc_dsql_describe_bind)(status, statement, dialect, area);
}

// input and output are handed on as given; FirebirdStatement::run passes a null output for a
// cursor and for a statement without output columns.
ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS* status, isc_tr_handle* transaction,
                                        isc_stmt_handle* statement, unsigned short dialect,
                                        const XSQLDA* input, const XSQLDA* output)
{
    VEK_CLIENT_ROUTINE(isc_dsql_execute2)(status, transaction, statement, dialect, input, output);
}

// The result is passed on unchanged, since it carries more than success or failure:
// FirebirdStatement::fetch takes 100 as the end of the rows.
ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS* status, isc_stmt_handle* statement,
                                     unsigned short dialect, const XSQLDA* area)
{
    VEK_CLIENT_ROUTINE(isc_dsql_fetch)(status, statement, dialect, area);
}

// option decides what remains: DSQL_close ends the cursor and keeps the statement prepared,
// DSQL_drop frees the handle as well.
ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS* status, isc_stmt_handle* statement,
                                              unsigned short option)
{
    VEK_CLIENT_ROUTINE(isc_dsql_free_statement)(status, statement, option);
}

ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS* status, isc_tr_handle* transaction,
                                       isc_stmt_handle* statement, unsigned short length,
                                       const ISC_SCHAR* text, unsigned short dialect, XSQLDA* area)
{
    // A length of 0 tells the client that the text ends at its NUL, which is how
    // FirebirdStatement::prepare sends a text longer than 65535 bytes.
    VEK_CLIENT_ROUTINE(isc_dsql_prepare)
    (status, transaction, statement, length, text, dialect, area);
}

ISC_STATUS ISC_EXPORT isc_dsql_sql_info(ISC_STATUS* status, isc_stmt_handle* statement,
                                        short itemsLength, const ISC_SCHAR* items,
                                        short bufferLength, ISC_SCHAR* buffer)
{
    VEK_CLIENT_ROUTINE(isc_dsql_sql_info)
    (status, statement, itemsLength, items, bufferLength, buffer);
}

// readBlob tells a whole segment, a part of one (isc_segment) and the end (isc_segstr_eof) apart
// by the result, so it must arrive unchanged.
ISC_STATUS ISC_EXPORT isc_get_segment(ISC_STATUS* status, isc_blob_handle* blob,
                                      unsigned short* length, unsigned short bufferLength,
                                      ISC_SCHAR* buffer)
{
    VEK_CLIENT_ROUTINE(isc_get_segment)(status, blob, length, bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS* status, isc_db_handle* database,
                                     isc_tr_handle* transaction, isc_blob_handle* blob,
                                     ISC_QUAD* id, ISC_USHORT blockLength, const ISC_UCHAR* block)
{
    VEK_CLIENT_ROUTINE(isc_open_blob2)(status, database, transaction, blob, id, blockLength, block);
}

ISC_STATUS ISC_EXPORT isc_put_segment(ISC_STATUS* status, isc_blob_handle* blob,
                                      unsigned short length, const ISC_SCHAR* buffer)
{
    VEK_CLIENT_ROUTINE(isc_put_segment)(status, blob, length, buffer);
}

ISC_STATUS ISC_EXPORT isc_rollback_retaining(ISC_STATUS* status, isc_tr_handle* transaction)
{
    VEK_CLIENT_ROUTINE(isc_rollback_retaining)(status, transaction);
}

// TransactionHandle's Release: a transaction still open when its owner goes is rolled back through
// here.
ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* status, isc_tr_handle* transaction)
{
    VEK_CLIENT_ROUTINE(isc_rollback_transaction)(status, transaction);
}

// vector points at count elements laid out as TransactionElement below. Being void*, it gets no
// check of that layout from the compiler.
ISC_STATUS ISC_EXPORT isc_start_multiple(ISC_STATUS* status, isc_tr_handle* transaction,
                                         short count, void* vector)
{
    VEK_CLIENT_ROUTINE(isc_start_multiple)(status, transaction, count, vector);
}

// The one routine with a variable argument list (C convention), which cannot be passed on as
// it stands: its (database, block length, block) triples become the vector of
// isc_start_multiple, which the client's own isc_start_transaction fills the same way.
ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS* status, isc_tr_handle* transaction,
                                                   short count, ...)
{
    // The client reads these members by position through a void pointer, so their order and types
    // must stay as they are: database, length, block.
    struct TransactionElement
    {
        isc_db_handle* database;
        int blockLength;
        const ISC_SCHAR* block;
    };
    // A count of zero or less gives an empty vector, so the loop reads no arguments; count itself
    // still goes on as the caller gave it.
    std::vector<TransactionElement> elements(count > 0 ? static_cast<std::size_t>(count) : 0);
    std::va_list arguments;
    va_start(arguments, count);
    for (TransactionElement& element : elements) {
        element.database = va_arg(arguments, isc_db_handle*);
        // Read as int even when the caller passes a short, because a variable argument list
        // promotes short to int; va_arg with short would be undefined.
        element.blockLength = va_arg(arguments, int);
        element.block = va_arg(arguments, const ISC_SCHAR*);
    }
    va_end(arguments);
    // Goes through the forwarder above, so only isc_start_multiple is looked up in the library.
    // The vector outlives the call, which is as long as the client needs it.
    return isc_start_multiple(status, transaction, count, elements.data());
}

ISC_LONG ISC_EXPORT isc_vax_integer(const ISC_SCHAR* bytes, short length)
{
    VEK_CLIENT_ROUTINE(isc_vax_integer)(bytes, length);
}

} // extern "C"
