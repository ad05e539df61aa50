#pragma once

#include <cstdint>

namespace vek {

/// Throws EIBError for a client library call that failed: the message is Firebird's own text of
/// the status vector (its lines joined by "\n"), the code the vector's first error code and the
/// SQLSTATE the library's. status is the call's status vector (ISC_STATUS is intptr_t).
[[noreturn]] void throwIBError(const std::intptr_t* status);

/// Throws as throwIBError when status reports a failure; otherwise does nothing.
void checkIBStatus(const std::intptr_t* status);

/// Whether a failure's code (EIBError::iscCode) says that the connection to the server is gone:
/// the network failed, the server closed it or shut the database or the attachment down. Such
/// an attachment can do nothing any more; TIBDatabase::dropAttachment forgets it.
bool isLostConnection(long iscCode);

} // namespace vek
