#pragma once

#include "platform/core/dataset/packet/DataPacket.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vek::server {

class Cancellation;
class FirebirdSession;

/// Runs sql on session. A select answers its rows as a data packet, typed as FirebirdStatement
/// types them (columns named by their aliases); any other statement answers nothing. A select
/// that only reads (not FOR UPDATE, as the engine tells once it is prepared) runs in the
/// session's kept read-only read-committed transaction; every other statement in a transaction
/// of its own, begun and committed round it, and so does a select that turns out to write (a
/// selectable procedure or block that changes data, refused by the read-only transaction
/// before it wrote anything). The prepared statement is kept by the session for the next time
/// the same text comes; a statement that changes metadata is never kept, and before it runs
/// every session lets go of its kept statements (this one at once, the others when next used),
/// this session's read transaction ends (a transaction that read a table holds it against a
/// change till it ends) and beforeDefinition is called (to do the same for the sessions not in
/// use).
///
/// Firebird's failures are EIBError; a column of a type no packet carries is EDatabaseError.
/// sql holds no NUL byte: the web form that carries it refuses one. After a failure the failed
/// text's statement is let go, and what is left of the transaction it ran in
/// (session.transaction()) is rolled back when the session goes or ended as the session's next
/// statement begins, which then reads in a read transaction begun afresh. With answerLimit (0 for
/// none), rows that would take more memory than that as they are fetched (each row's place and
/// values, the text held apart) fail EAnswerTooLarge before they do, and nothing of them is kept.
/// With cancellation, the fetch stops between rows once it is cancelled (EDatabaseError with its
/// message): the client library drops a cancel of the attachment that comes while nothing runs in
/// the engine, as between two rows.
std::optional<DataPacket> runStatement(FirebirdSession& session, const std::string& sql,
                                       std::size_t answerLimit = 0,
                                       const Cancellation* cancellation = nullptr,
                                       const std::function<void()>& beforeDefinition = {});

} // namespace vek::server
