#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vek::server {

class Cancellation;
class FirebirdSession;

/// Runs sql in one transaction of session and commits it. A select answers its rows as a data
/// packet, typed as FirebirdStatement types them (columns named by their aliases); any other
/// statement answers nothing; either is prepared once. Firebird's failures are EIBError (what
/// is left of the transaction is rolled back when the session goes); a column of a type no
/// packet carries is EDatabaseError. sql holds no NUL byte: the web form that carries it
/// refuses one. With answerLimit (0 for none), rows that would take more memory than that as
/// they are fetched (each row's place and values, the text held apart) fail EAnswerTooLarge
/// before they do, and nothing of them is kept. With cancellation, the fetch stops between
/// rows once it is cancelled (EDatabaseError with its message): the client library drops a
/// cancel of the attachment that comes while nothing runs in the engine, as between two rows.
std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql,
                                       std::size_t answerLimit = 0,
                                       const Cancellation* cancellation = nullptr);

} // namespace vek::server
