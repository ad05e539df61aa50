#pragma once

#include "platform/core/dataset/TParams.h"
#include "platform/core/firebird/TIBDatabase.h"

#include <memory>
#include <string>

namespace vek {

class PacketSink;
class TIBTransaction;
struct DataPacket;

/// Runs one SQL command through a real Firebird prepared statement on a given database and
/// transaction and hands over every row it answers as one data packet. The command text names
/// its parameters as placeholders (a colon and the name, findSqlPlaceholders); each is bound, by
/// name, to the value of the first parameter of Params with that name, as a real parameter of
/// the statement, never written into the text. Each open prepares the statement and frees it
/// before it returns, unless keepPrepared is set: then the statement stays prepared from one
/// run to the next while the command text, paramCheck and the database's attachment stay the
/// same (a failed run frees it).
///
/// The result's fields take the columns' alias names and these types: SMALLINT ftSmallint,
/// INTEGER ftInteger, BIGINT ftLargeint; NUMERIC and DECIMAL (a scaled integer) ftBCD with up
/// to four decimals, ftFMTBcd with more, their values kept exact; FLOAT and DOUBLE PRECISION
/// ftFloat; CHAR ftFixedChar and VARCHAR ftString (size in characters, Windows-1252); DATE
/// ftDate, TIME ftTime, TIMESTAMP ftDateTime; BOOLEAN ftBoolean; text blobs ftMemo, other blobs
/// ftBlob. Failures of the client are EIBError with Firebird's text; the others EDatabaseError
/// starting with the runner's name. Not thread-safe.
class StatementRunner
{
public:
    explicit StatementRunner(std::string name = {});
    ~StatementRunner();
    StatementRunner(const StatementRunner&) = delete;
    StatementRunner& operator=(const StatementRunner&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    TIBDatabase* database() const { return m_database; }
    /// Not owned; whoever sets it keeps it alive while the runner may run. Only while closed.
    void setDatabase(TIBDatabase* database);
    TIBTransaction* transaction() const { return m_transaction; }
    /// Not owned; whoever sets it keeps it alive while the runner may run.
    void setTransaction(TIBTransaction* transaction) { m_transaction = transaction; }

    const std::string& commandText() const { return m_commandText; }
    /// A changed text empties Params.
    void setCommandText(std::string text);
    TParams& params() { return m_params; }
    const TParams& params() const { return m_params; }
    /// True (the default): the command's placeholders are its parameters. False: the text goes
    /// to Firebird as it stands and Params is not used, for a text of outside origin whose
    /// colons belong to Firebird (the variables of an EXECUTE BLOCK).
    bool paramCheck() const { return m_paramCheck; }
    void setParamCheck(bool check) { m_paramCheck = check; }

    /// Runs the command in the transaction, starting it when none is in progress, fetches every
    /// row and keeps them as the packet. Throws EDatabaseError without database, transaction
    /// or attachment, for a parameter that Params lacks, a value the statement cannot take or a
    /// command without result columns; EIBError when Firebird refuses. A failure leaves the
    /// runner closed with no packet.
    void open();
    /// As open for a select; any other command (also EXECUTE PROCEDURE) is prepared only, not
    /// run, and leaves the runner closed. True when the select was run.
    bool openCursor();
    /// As open, but the rows go to sink as they are fetched (fields first, then one rowValues
    /// per row) and the runner keeps none: it stays closed. Everything that fails before the
    /// first row fails before sink hears anything.
    void openInto(PacketSink& sink);
    /// Drops the packet.
    void close();

    /// Whether the statement stays prepared between runs (false by default).
    bool keepPrepared() const { return m_keepPrepared; }
    void setKeepPrepared(bool keep);
    /// Whether a statement is prepared now (only between runs with keepPrepared).
    bool prepared() const;
    bool active() const { return m_active; }

    /// The rows of the last open, as a binary data packet.
    std::string data() const;
    /// The same rows, not encoded.
    const DataPacket& packet() const;
    /// Hands the rows over without a copy; the runner keeps an empty packet.
    DataPacket takePacket();

private:
    [[noreturn]] void fail(const std::string& message) const;
    /// Checks database, transaction and attachment and starts the transaction if needed.
    void checkReady();
    /// Prepares the command unless the statement kept is of the same text and attachment.
    void prepareStatement();
    /// The checks of a statement whose rows are read: its parameters and its result columns.
    void checkForRows();
    void bindParameters();
    /// Runs the statement and hands its rows to sink.
    void fetchInto(PacketSink& sink);
    /// The run of open and openCursor: into the packet, or into sink when given.
    bool run(bool cursorOnly, PacketSink* sink);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_name;
    TIBDatabase* m_database = nullptr;
    TIBTransaction* m_transaction = nullptr;
    std::string m_commandText;
    TParams m_params;
    bool m_active = false;
    bool m_paramCheck = true;
    bool m_keepPrepared = false;
};

} // namespace vek
