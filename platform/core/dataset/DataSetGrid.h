#pragma once

#include <functional>
#include <string>

namespace vek {

class TClientDataSet;
class TField;

/// The keys by which a data-aware grid acts on its records.
enum class GridKey {
    DeleteRecord, ///< Ctrl+Delete
    InsertRecord, ///< Insert without modifiers
    Down,         ///< the down arrow without modifiers
    Escape,
    Other,
};

/// What a data-aware grid does with its data set, apart from any toolkit: which record each
/// row shows, the row of the current record, what a cell shows and takes, and what the grid's
/// keys and its losing the focus do to the records. The data set is not owned and may be
/// nullptr (a grid without data); a grid makes one of these for the data set it shows at the
/// moment. User-interface thread only.
class DataSetGrid
{
public:
    explicit DataSetGrid(TClientDataSet* dataSet) : m_dataSet(dataSet) {}

    TClientDataSet* dataSet() const { return m_dataSet; }

    /// The rows the data set has now: its records plus the one being appended or inserted; 0
    /// while it is closed.
    int rows() const;
    /// The record index (from 0) that row shows, or -1 for the new record being added.
    int recordOfRow(int row) const;
    /// The row of the current record (of the new one while adding); -1 while the data set is
    /// closed.
    int rowOfCurrentRecord() const;

    /// The text of field in row: as the field displays it, or as the text to edit. Throws what
    /// the field throws for a value it cannot give.
    std::string cellText(const TField& field, int row, bool forEditing) const;
    /// Numbers stand at the right of their cells, other fields at the left.
    static bool alignsRight(const TField& field);
    /// Writes the text typed into a cell of field, in the current record: the data set goes
    /// into edit state and posts, unless post is false (the data set is posting already and
    /// asked for the pending input). Throws what the data set or the field throws.
    static void writeCell(TField& field, const std::string& text, bool post);

    /// The user moved the current cell to row. Leaving the new record being added posts it
    /// when something was typed into it, after writePending has written the cell editor's
    /// input, and drops it otherwise; row's record then becomes the current one. Throws what
    /// the data set throws.
    void moveToRow(int row, const std::function<void()>& writePending);

    /// A key pressed on the grid; onLastRow tells whether its current cell is in the last row
    /// it shows, editing whether the grid lets the user change its records. Ctrl+Delete
    /// deletes the current record as deleteCurrentRecord does; Insert inserts a record; Down
    /// on the last row appends one; Esc cancels a change being made. Failures go to the
    /// exception hook. Returns whether the key was used up (Ctrl+Delete always is).
    bool key(GridKey key, bool onLastRow, bool editing, bool confirmDelete);
    /// Deletes the current record, after the question "Excluir registro?" (Ok deletes) when
    /// confirm. Failures go to the exception hook.
    void deleteCurrentRecord(bool confirm);
    /// The focus left the grid: with cancelOnExit a new record into which nothing was typed is
    /// dropped.
    void focusLeft(bool cancelOnExit);
    /// The user starts editing a cell: the data set goes into edit state, so that a post
    /// elsewhere writes the input. Failures go to the exception hook.
    void startEditing();
    /// The cell editor was closed with its input reverted: a record being edited drops its
    /// changes.
    void editingReverted();

private:
    bool active() const;

    TClientDataSet* m_dataSet = nullptr;
};

} // namespace vek
