#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <optional>
#include <string>

namespace vek::server {

class FirebirdSession;

/// Runs sql in one transaction of session and commits it. A select answers its rows as a data
/// packet: SMALLINT, INTEGER and BIGINT as ftSmallint, ftInteger and ftLargeint, NUMERIC and
/// DECIMAL as ftBCD (exact), FLOAT and DOUBLE PRECISION as ftFloat, DATE, TIME and TIMESTAMP
/// as ftDate, ftTime and ftDateTime, CHAR as ftFixedChar, VARCHAR as ftString, text blobs as
/// ftMemo, other blobs as ftBlob, BOOLEAN as ftBoolean; columns named by their aliases. Any
/// other statement answers nothing. Firebird's failures are EIBError (what is left of the
/// transaction is rolled back when the session goes); a statement that holds a NUL byte, or a
/// column of a type no packet carries, is EDatabaseError.
std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql);

} // namespace vek::server
