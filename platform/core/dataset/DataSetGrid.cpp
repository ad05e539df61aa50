/*
 * Turns what the user does in a grid into calls on a client data set, and maps grid rows to
 * records. The mapping hinges on newRecordIndex: while a record is being added it takes up a row
 * of its own, and the rows after it shift by one. Cell texts are read by switching the display
 * record for a moment, without moving the current one. Insert, append, delete and the start of
 * editing run inside guarded, while writeCell and moveToRow let exceptions through to the caller.
 */
#include "platform/core/dataset/DataSetGrid.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/NumericField.h"

namespace vek {

namespace {

/// Reads fields of one record while it lives, then returns to the current record.
class DisplayRecord
{
public:
    DisplayRecord(TClientDataSet& dataSet, int record)
        : m_dataSet(dataSet), m_previous(dataSet.displayRecord())
    {
        // The previous record is saved in the initializer list, before this call replaces it.
        m_dataSet.setDisplayRecord(record);
    }
    ~DisplayRecord() { m_dataSet.setDisplayRecord(m_previous); }
    // A copy would restore the display record a second time, possibly after another one had been
    // set.
    DisplayRecord(const DisplayRecord&) = delete;
    DisplayRecord& operator=(const DisplayRecord&) = delete;

private:
    TClientDataSet& m_dataSet;
    int m_previous;
};

} // namespace

bool DataSetGrid::active() const
{
    return m_dataSet && m_dataSet->active();
}

int DataSetGrid::rows() const
{
    if (!active())
        return 0;
    return m_dataSet->recordCount() + (m_dataSet->state() == TDataSetState::dsInsert ? 1 : 0);
}

int DataSetGrid::recordOfRow(int row) const
{
    const int newRecord = m_dataSet ? m_dataSet->newRecordIndex() : -1;
    // With the new record at row 2, row 1 shows record 1, row 2 gives -1, and row 3 shows record
    // 2.
    if (newRecord < 0 || row < newRecord)
        return row;
    return row == newRecord ? -1 : row - 1;
}

int DataSetGrid::rowOfCurrentRecord() const
{
    if (!active())
        return -1;
    if (m_dataSet->newRecordIndex() >= 0)
        return m_dataSet->newRecordIndex();
    // recNo counts from 1, rows from 0.
    return m_dataSet->recNo() - 1;
}

std::string DataSetGrid::cellText(const TField& field, int row, bool forEditing) const
{
    // The text is built before shown is destroyed, and the destructor restores the record even
    // when the field throws.
    DisplayRecord shown(field.dataSet(), recordOfRow(row));
    return forEditing ? field.asString() : field.displayText();
}

bool DataSetGrid::alignsRight(const TField& field)
{
    return dynamic_cast<const TNumericField*>(&field) != nullptr;
}

void DataSetGrid::writeCell(TField& field, const std::string& text, bool post)
{
    TClientDataSet& dataSet = field.dataSet();
    dataSet.edit();
    field.setAsString(text);
    if (post)
        dataSet.post();
}

void DataSetGrid::moveToRow(int row, const std::function<void()>& writePending)
{
    if (!m_dataSet)
        return;
    int record = recordOfRow(row);
    if (m_dataSet->state() == TDataSetState::dsInsert) {
        // Leaving the new record posts it, or drops it when nothing was typed into it.
        const int newRecord = m_dataSet->newRecordIndex();
        // Must come before modified() is asked: the pending input may be the only thing typed into
        // the record.
        if (writePending)
            writePending();
        const bool keep = m_dataSet->modified();
        if (keep)
            m_dataSet->post();
        else
            m_dataSet->cancel();
        // A posted record keeps its row, a dropped one lets the later rows move up. With the new
        // record at row 2, a move to row 4 leads to record 4 if kept and 3 if dropped.
        record = keep || row < newRecord ? row : row - 1;
    }
    // Skips a row without a record, such as -1 after dropping a new record at row 0.
    if (record >= 0 && record < m_dataSet->recordCount())
        m_dataSet->setRecNo(record + 1);
}

void DataSetGrid::deleteCurrentRecord(bool confirm)
{
    if (!m_dataSet)
        return;
    guarded([&] {
        // The return leaves only the lambda, so any answer but Ok skips the deletion.
        if (confirm && showMessage(MessageKind::Confirmation, applicationTitle(),
                                   "Excluir registro?", ButtonOk | ButtonCancel) != ButtonOk)
            return;
        m_dataSet->deleteRecord();
    });
}

bool DataSetGrid::key(GridKey key, bool onLastRow, bool editing, bool confirmDelete)
{
    // Folding active() in here lets the insert and down branches use m_dataSet without a null test
    // of their own.
    editing = editing && active();
    switch (key) {
    case GridKey::DeleteRecord:
        if (editing)
            deleteCurrentRecord(confirmDelete);
        return true;
    case GridKey::InsertRecord:
        if (!editing)
            return false;
        guarded([&] { m_dataSet->insert(); });
        return true;
    case GridKey::Down:
        // Down is handed back while a record is being added, so the grid can move off it instead
        // of appending another.
        if (!editing || m_dataSet->state() == TDataSetState::dsInsert || !onLastRow)
            return false;
        guarded([&] { m_dataSet->append(); });
        return true;
    case GridKey::Escape:
        // Tests active() rather than editing, so a pending change can be cancelled even when the
        // grid does not allow changes.
        if (!active() || m_dataSet->state() == TDataSetState::dsBrowse)
            return false;
        m_dataSet->cancel();
        return true;
    case GridKey::Other:
        break;
    }
    return false;
}

void DataSetGrid::focusLeft(bool cancelOnExit)
{
    if (cancelOnExit && m_dataSet && m_dataSet->state() == TDataSetState::dsInsert &&
        !m_dataSet->modified())
        m_dataSet->cancel();
}

void DataSetGrid::startEditing()
{
    if (m_dataSet)
        guarded([&] { m_dataSet->edit(); });
}

void DataSetGrid::editingReverted()
{
    // Limited to dsEdit: in a record being added, cancelling would also lose what was typed into
    // its other fields.
    if (m_dataSet && m_dataSet->state() == TDataSetState::dsEdit)
        m_dataSet->cancel();
}

} // namespace vek
