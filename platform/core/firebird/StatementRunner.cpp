/*
 * Runs a command text with named placeholders through one FirebirdStatement and collects its rows,
 * either in a packet kept here or in a sink the caller gives. Each way of opening goes through
 * run, which checks the connection, drops the old result, prepares, checks the statement, binds
 * and fetches. That order matters: binding walks the names that preparing records, and the
 * statement's kind and columns are known only once it is prepared. The binary form of the packet
 * is made when first asked for and dropped whenever the packet is.
 */
#include "platform/core/firebird/StatementRunner.h"

#include "platform/core/base/Exception.h"
#include "platform/core/dataset/SqlPlaceholders.h"
#include "platform/core/dataset/packet/DataPacket.h"
#include "platform/core/dataset/packet/PacketReader.h"
#include "platform/core/dataset/packet/PacketWriter.h"
#include "platform/core/firebird/FirebirdStatement.h"
#include "platform/core/firebird/TIBTransaction.h"

#include <optional>

namespace vek {

struct StatementRunner::Impl
{
    FirebirdStatement statement;
    /// The command text and paramCheck the statement was prepared from.
    std::string preparedCommand;
    // Part of the key beside the text: the same text is prepared differently with placeholders
    // replaced than as it stands.
    bool preparedParamCheck = true;
    /// The parameter names of the placeholders, in the statement's order.
    std::vector<std::string> inputNames;
    DataPacket packet;
    // The binary form of packet, empty until data builds it; it must be reset whenever packet is
    // replaced.
    mutable std::optional<std::string> encoded;
};

StatementRunner::StatementRunner(std::string name)
    : m_impl(std::make_unique<Impl>()), m_name(std::move(name))
{}

StatementRunner::~StatementRunner() = default;

void StatementRunner::fail(const std::string& message) const
{
    throw EDatabaseError(m_name.empty() ? message : m_name + ": " + message);
}

void StatementRunner::setDatabase(TIBDatabase* database)
{
    if (database == m_database)
        return;
    if (m_active)
        fail("Cannot perform this operation on an open dataset");
    // The statement was prepared on the old database's attachment, so the next run has to prepare
    // on the new one.
    m_impl->statement.release();
    m_database = database;
}

void StatementRunner::setCommandText(std::string text)
{
    // Setting the same text again keeps Params and their values. A kept statement is not freed
    // here; prepareStatement compares the texts at the next run.
    if (text == m_commandText)
        return;
    m_commandText = std::move(text);
    m_params.clear();
}

void StatementRunner::setKeepPrepared(bool keep)
{
    m_keepPrepared = keep;
    if (!keep)
        m_impl->statement.release();
}

bool StatementRunner::prepared() const
{
    return m_impl->statement.prepared();
}

void StatementRunner::close()
{
    // Drops the result only: a statement kept by keepPrepared survives, ready for the next run.
    m_active = false;
    m_impl->packet = DataPacket{};
    m_impl->encoded.reset();
}

const DataPacket& StatementRunner::packet() const
{
    return m_impl->packet;
}

DataPacket StatementRunner::takePacket()
{
    // Without this, data would go on answering the rows that were handed away.
    m_impl->encoded.reset();
    DataPacket packet = std::move(m_impl->packet);
    m_impl->packet = DataPacket{};
    return packet;
}

std::string StatementRunner::data() const
{
    if (!m_impl->encoded)
        m_impl->encoded = writeBinaryPacket(m_impl->packet);
    return *m_impl->encoded;
}

void StatementRunner::open()
{
    run(false, nullptr);
}

bool StatementRunner::openCursor()
{
    return run(true, nullptr);
}

void StatementRunner::openInto(PacketSink& sink)
{
    run(false, &sink);
}

void StatementRunner::checkReady()
{
    if (!m_database)
        fail("Database not assigned");
    if (!m_transaction)
        fail("Transaction not assigned");
    if (!m_database->attached())
        fail("Cannot run the statement: the database is not connected");
    // A transaction started here stays in progress after the run; nothing in the runner commits it
    // or rolls it back.
    if (!m_transaction->inTransaction())
        m_transaction->startTransaction();
}

void StatementRunner::prepareStatement()
{
    Impl& impl = *m_impl;
    impl.statement.setName(m_name);
    // A statement is reused only if text, paramCheck and attachment all match; prepared turns
    // false by itself once the database was detached and attached again.
    if (impl.statement.prepared() && impl.preparedCommand == m_commandText &&
        impl.preparedParamCheck == m_paramCheck)
        return;
    impl.statement.release();
    const std::vector<SqlPlaceholder> placeholders =
        m_paramCheck ? findSqlPlaceholders(m_commandText) : std::vector<SqlPlaceholder>{};
    impl.inputNames.clear();
    // One entry per placeholder found, repeats included: names A, B, A become parameters 0, 1 and
    // 2, and both A entries later take the same value.
    for (const SqlPlaceholder& placeholder : placeholders)
        impl.inputNames.push_back(placeholder.name);
    impl.statement.prepare(*m_database, *m_transaction,
                           m_paramCheck ? positionalSql(m_commandText, placeholders)
                                        : m_commandText);
    // Recorded only after prepare succeeded, so the key describes a statement that exists.
    impl.preparedCommand = m_commandText;
    impl.preparedParamCheck = m_paramCheck;
}

void StatementRunner::checkForRows()
{
    FirebirdStatement& statement = m_impl->statement;
    // With paramCheck off no names are collected, so a text with one "?" stops here with 1
    // parameter against 0 names.
    if (statement.parameterCount() != m_impl->inputNames.size())
        fail(formatMessage("The statement has %s parameters, its text names %s",
                           {std::to_string(statement.parameterCount()),
                            std::to_string(m_impl->inputNames.size())}));
    // A procedure without output values passes the test of its kind but has no fields, so it is
    // refused here, before it runs.
    if (statement.kind() == FirebirdStatement::Kind::Other || statement.fields().empty())
        fail("CommandText does not return a result set");
}

void StatementRunner::bindParameters()
{
    Impl& impl = *m_impl;
    for (std::size_t i = 0; i < impl.inputNames.size(); ++i) {
        const TParam* param = m_params.findParam(impl.inputNames[i]);
        if (!param)
            fail(formatMessage("Parameter '%s' not found", {impl.inputNames[i]}));
        impl.statement.bind(*m_transaction, i, param->value(), param->dataType(), param->name());
    }
}

void StatementRunner::fetchInto(PacketSink& sink)
{
    FirebirdStatement& statement = m_impl->statement;
    // A procedure opens no cursor: execute answers its values at once and they make up exactly one
    // row.
    if (statement.kind() == FirebirdStatement::Kind::ExecuteProcedure) {
        statement.execute(*m_transaction);
        sink.fields(statement.fields());
        statement.putRow(sink);
        return;
    }
    // Nothing reaches the sink before the statement runs: a failure to open the cursor leaves
    // it untouched.
    statement.openCursor(*m_transaction);
    // The cursor is closed on every way out, so that the next run may open it again.
    struct CursorCloser
    {
        FirebirdStatement& statement;
        ~CursorCloser() { statement.closeCursor(); }
    } closer{statement};
    sink.fields(statement.fields());
    while (statement.fetch(sink)) {
    }
}

bool StatementRunner::run(bool cursorOnly, PacketSink* sink)
{
    checkReady();
    close();
    FirebirdStatement& statement = m_impl->statement;
    try {
        prepareStatement();
        // Leaves before the checks and the binding, so such a command needs neither matching
        // parameters nor result columns.
        if (cursorOnly && statement.kind() != FirebirdStatement::Kind::Select) {
            if (!m_keepPrepared)
                statement.release();
            return false;
        }
        checkForRows();
        bindParameters();
        if (sink) {
            fetchInto(*sink);
        } else {
            // Rows gather in a local sink first, so a fetch that fails halfway leaves the packet
            // empty and the runner closed.
            DataPacketSink rows;
            fetchInto(rows);
            m_impl->packet = rows.take();
            m_active = true;
        }
    } catch (...) {
        // A failed run may leave the attachment or the statement unusable: prepare anew.
        statement.release();
        throw;
    }
    if (!m_keepPrepared)
        statement.release();
    return true;
}

} // namespace vek
