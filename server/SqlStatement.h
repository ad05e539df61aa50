#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <optional>
#include <string>

namespace vek::server {

class FirebirdSession;

/// Runs sql in one transaction of session and commits it. A select answers its rows as a data
/// packet, typed as FirebirdStatement types them (columns named by their aliases); any other
/// statement answers nothing; either is prepared once. Firebird's failures are EIBError (what
/// is left of the transaction is rolled back when the session goes); a statement that holds a
/// NUL byte, or a column of a type no packet carries, is EDatabaseError.
std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql);

} // namespace vek::server
