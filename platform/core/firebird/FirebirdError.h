#pragma once

#include <cstdint>

namespace vek {

class EIBError;

/// Throws EIBError for a client library call that failed: the message is Firebird's own text of
/// the status vector (its lines joined by "\n"), the code the vector's first error code and the
/// SQLSTATE the library's. status is the call's status vector (ISC_STATUS is intptr_t).
[[noreturn]] void throwIBError(const std::intptr_t* status);

/// The EIBError that throwIBError throws, for a caller that adds to its message first.
EIBError ibError(const std::intptr_t* status);

/// Throws as throwIBError when status reports a failure; otherwise does nothing.
void checkIBStatus(const std::intptr_t* status);

/// Whether the failed call's status vector holds the error code anywhere, not only first.
bool statusHoldsCode(const std::intptr_t* status, long code);

/// Whether an EIBError's code says that the attachment itself is gone (the database shut down,
/// the connection killed or broken, the server unreachable): the connection can only be let go
/// and made again.
bool isLostAttachment(long iscCode);

} // namespace vek
