#pragma once

#include "platform/qt/widgets/GridColumn.h"

#include <QPointer>
#include <QTableView>

#include <vector>

namespace vek {

class DataSetGrid;
class TDataSource;
class TField;

namespace detail {
class DataSetTableModel;
class GridTitleHeader;
} // namespace detail

/// A grid over the records of a data source's data set, one row per record and one column per
/// TColumn. The grid's current row is the data set's current record, both ways. Failures of the
/// data set while the user works in the grid (a value the field refuses, say) go to the
/// application's exception handler. Only whole rows show: the space below the last row that
/// fits whole is the grid's background, and rows scroll one at a time. GUI thread only.
class TDBGrid : public QTableView
{
    Q_OBJECT

public:
    enum Option {
        dgEditing = 0x001,       ///< cells can be edited in place; Insert and Down past the end add a record
        dgTitles = 0x002,        ///< the title row is shown
        dgColumnResize = 0x004,  ///< the user can resize columns
        dgColLines = 0x008,      ///< lines between columns
        dgRowLines = 0x010,      ///< lines between rows
        dgTabs = 0x020,          ///< Tab and Shift+Tab move between cells
        dgConfirmDelete = 0x040, ///< Ctrl+Delete asks before deleting the current record
        dgCancelOnExit = 0x080,  ///< leaving the grid drops a new record nobody typed into
    };

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* dataSource() const { return m_dataSource; }
    /// Not owned.
    void setDataSource(TDataSource* source);

    int options() const { return m_options; }
    void setOptions(int options);

    /// The font of titles whose column sets none.
    const QFont& titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);

    int columnCount() const { return static_cast<int>(m_columns.size()); }
    /// Change a column through it, then call columnsChanged.
    TColumn& column(int index) { return m_columns.at(static_cast<std::size_t>(index)); }
    const TColumn& column(int index) const { return m_columns.at(static_cast<std::size_t>(index)); }
    TColumn& addColumn(const QString& fieldName);
    void clearColumns();
    /// Applies changed columns (titles, widths, visibility).
    void columnsChanged();

    /// The field of column index, or nullptr when it is not bound.
    TField* columnField(int index) const;
    /// The title text shown for column index.
    QString titleText(int index) const;

    /// Asks (when dgConfirmDelete is set) and deletes the current record.
    void deleteCurrentRecord();

    void doItemsLayout() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class detail::DataSetTableModel;

    /// The rules of the records the grid shows now, apart from the toolkit.
    DataSetGrid records() const;
    void dataSetChanged();
    void writePendingInput();
    void syncCurrentRow();
    void applyOptions();
    int defaultColumnWidth(int index) const;
    bool leavingGrid(bool next) const;
    /// The bottom of the last row shown whole, in viewport pixels (the viewport's height when
    /// no row is cut).
    int wholeRowsBottom() const;
    void keepTopRowWhole();

    QPointer<TDataSource> m_dataSource;
    std::vector<TColumn> m_columns;
    QFont m_titleFont;
    int m_options = dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines
                    | dgConfirmDelete | dgCancelOnExit;
    detail::DataSetTableModel* m_model;
    detail::GridTitleHeader* m_header;
    bool m_syncing = false;
    bool m_writingPendingInput = false;
    bool m_enteringEdit = false;
    int m_lastColumn = 0;
    QWidget* m_openEditor = nullptr;
};

} // namespace vek
