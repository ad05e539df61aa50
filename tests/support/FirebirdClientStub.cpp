// A stand-in for the Firebird client library in the Windows tests, built as fbclient.dll: it
// exports the routines the core looks up, by their plain names and in the client header's
// convention (stdcall), keeps a journal of the calls and their arguments, and answers with
// made-up handles. Built with VEK_STUB_PARTIAL it exports only a few of them, as a library
// that is not the client would.
#include <ibase.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string& journal()
{
    // Built on the first call and never cleared here, so the text keeps growing across all calls
    // for as long as the library stays loaded.
    static std::string text;
    return text;
}

void note(const std::string& call)
{
    journal() += call;
    journal() += '\n';
}

ISC_STATUS succeed(ISC_STATUS* status)
{
    // An error argument with code 0 followed by the end mark means success; fb_interpret tests
    // this same pair to know there is nothing to report.
    status[0] = isc_arg_gds;
    status[1] = 0;
    status[2] = isc_arg_end;
    return 0;
}

// The failure of a refused login, as the client reports it.
ISC_STATUS refuse(ISC_STATUS* status)
{
    // The code goes into the vector and is also the return value, so a caller may test either one.
    status[0] = isc_arg_gds;
    status[1] = isc_login;
    status[2] = isc_arg_end;
    return status[1];
}

std::string hex(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Fixed, nonzero handles: the journal can be compared between calls, and an open handle differs
// from the 0 that detach, commit and rollback leave behind.
const auto kDatabase = reinterpret_cast<isc_db_handle>(0x5ab1e);
const auto kTransaction = reinterpret_cast<isc_tr_handle>(0x7a5c);

} // namespace

#define VEK_STUB_EXPORT extern "C" __declspec(dllexport)

// The journal of the calls, one line each; the tests find it by name.
VEK_STUB_EXPORT const char* vekStubJournal()
{
    // The pointer goes into the live string, so the next noted call may invalidate it; copy the
    // text before calling any other routine. Unlike the client routines, this one has no
    // ISC_EXPORT, so it uses the compiler's default calling convention.
    return journal().c_str();
}

VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short nameLength,
                                                          const ISC_SCHAR* name,
                                                          isc_db_handle* database,
                                                          short blockLength, const ISC_SCHAR*)
{
    // Exactly nameLength bytes are taken, so the name needs no terminator, and a length of 0 gives
    // an empty name.
    const std::string file(name, static_cast<std::size_t>(nameLength));
    // Noted before the outcome is chosen, so refused attempts are journaled too. Only the length
    // of the parameter block is kept, not its bytes.
    note("isc_attach_database " + file + " " + std::to_string(blockLength));
    // The file name picks the outcome: a path such as "refused.fdb" fails, and then *database is
    // left as the caller had it.
    if (file.find("refused") != std::string::npos)
        return refuse(status);
    *database = kDatabase;
    return succeed(status);
}

VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status,
                                                          isc_db_handle* database)
{
    // Noted before the handle is zeroed, or the journal would lose which database was detached.
    note("isc_detach_database " + hex(*database));
    *database = 0;
    return succeed(status);
}

VEK_STUB_EXPORT ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size,
                                                 const ISC_STATUS** status)
{
    // Callers repeat this call until it returns 0. After one message the pointer has moved two
    // entries on, to isc_arg_end, so the second call stops here; a success vector stops at once,
    // with the buffer untouched.
    if ((*status)[0] != isc_arg_gds || (*status)[1] == 0)
        return 0;
    std::snprintf(buffer, size, "stub: login refused (%ld)", static_cast<long>((*status)[1]));
    *status += 2;
    // Measured from the buffer because snprintf returns the untruncated length, which could exceed
    // what fits in size.
    return static_cast<ISC_LONG>(std::strlen(buffer));
}

VEK_STUB_EXPORT void ISC_EXPORT fb_sqlstate(char* state, const ISC_STATUS*)
{
    // The same state whatever the vector holds; the caller's buffer needs 6 bytes, terminator
    // included.
    std::strcpy(state, "28000");
}

VEK_STUB_EXPORT ISC_LONG ISC_EXPORT isc_vax_integer(const ISC_SCHAR* bytes, short length)
{
    ISC_LONG value = 0;
    // Lowest byte first, so the loop runs from the last byte down: 34 12 (hex) gives 0x12, then
    // 0x1234 = 4660. The unsigned cast keeps a byte of 0x80 or more from spreading its sign over
    // the higher bits.
    for (short i = length - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

#ifndef VEK_STUB_PARTIAL

VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT isc_start_multiple(ISC_STATUS* status,
                                                         isc_tr_handle* transaction, short count,
                                                         void* vector)
{
    // Must match the memory layout of the array entries the caller passes, since vector arrives
    // untyped.
    struct Element
    {
        isc_db_handle* database;
        int blockLength;
        const ISC_SCHAR* block;
    };
    const auto* elements = static_cast<const Element*>(vector);
    std::string call = "isc_start_multiple " + std::to_string(count);
    // Adds one " handle/length" pair per database, in the caller's order; each database pointer is
    // dereferenced, so none may be null.
    for (short i = 0; i < count; ++i)
        call += " " + hex(*elements[i].database) + "/" + std::to_string(elements[i].blockLength);
    note(call);
    *transaction = kTransaction;
    return succeed(status);
}

VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT isc_commit_transaction(ISC_STATUS* status,
                                                             isc_tr_handle* transaction)
{
    // As in detach, the handle is noted while it still has its value.
    note("isc_commit_transaction " + hex(*transaction));
    *transaction = 0;
    return succeed(status);
}

VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT isc_rollback_transaction(ISC_STATUS* status,
                                                               isc_tr_handle* transaction)
{
    note("isc_rollback_transaction " + hex(*transaction));
    *transaction = 0;
    return succeed(status);
}

// The routines no test here calls: each is there to be found, and fails if called.
#define VEK_STUB_UNUSED(routine, ...)                                                              \
    VEK_STUB_EXPORT ISC_STATUS ISC_EXPORT routine(ISC_STATUS* status, __VA_ARGS__)                 \
    {                                                                                              \
        note(#routine);                                                                            \
        return refuse(status);                                                                     \
    }

// After the name come only the parameter types, since the status vector is supplied by the macro.
// A call leaves just the routine's name in the journal and reports isc_login.
VEK_STUB_UNUSED(fb_cancel_operation, isc_db_handle*, ISC_USHORT)
VEK_STUB_UNUSED(isc_cancel_blob, isc_blob_handle*)
VEK_STUB_UNUSED(isc_close_blob, isc_blob_handle*)
VEK_STUB_UNUSED(isc_commit_retaining, isc_tr_handle*)
VEK_STUB_UNUSED(isc_create_blob2, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*,
                short, const ISC_SCHAR*)
VEK_STUB_UNUSED(isc_dsql_allocate_statement, isc_db_handle*, isc_stmt_handle*)
VEK_STUB_UNUSED(isc_dsql_describe, isc_stmt_handle*, unsigned short, XSQLDA*)
VEK_STUB_UNUSED(isc_dsql_describe_bind, isc_stmt_handle*, unsigned short, XSQLDA*)
VEK_STUB_UNUSED(isc_dsql_execute2, isc_tr_handle*, isc_stmt_handle*, unsigned short, const XSQLDA*,
                const XSQLDA*)
VEK_STUB_UNUSED(isc_dsql_fetch, isc_stmt_handle*, unsigned short, const XSQLDA*)
VEK_STUB_UNUSED(isc_dsql_free_statement, isc_stmt_handle*, unsigned short)
VEK_STUB_UNUSED(isc_dsql_prepare, isc_tr_handle*, isc_stmt_handle*, unsigned short,
                const ISC_SCHAR*, unsigned short, XSQLDA*)
VEK_STUB_UNUSED(isc_dsql_sql_info, isc_stmt_handle*, short, const ISC_SCHAR*, short, ISC_SCHAR*)
VEK_STUB_UNUSED(isc_get_segment, isc_blob_handle*, unsigned short*, unsigned short, ISC_SCHAR*)
VEK_STUB_UNUSED(isc_open_blob2, isc_db_handle*, isc_tr_handle*, isc_blob_handle*, ISC_QUAD*,
                ISC_USHORT, const ISC_UCHAR*)
VEK_STUB_UNUSED(isc_put_segment, isc_blob_handle*, unsigned short, const ISC_SCHAR*)
VEK_STUB_UNUSED(isc_rollback_retaining, isc_tr_handle*)

#endif
