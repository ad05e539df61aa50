/*
 * Shows the records of a data set in a Qt table view and carries the user's moves, edits and keys
 * back to it. The table model holds only row and column counts; cell texts are read from the data
 * set on request. Signals of the data source refresh the model first and then move the current
 * cell to the data set's current record, while a move of the current cell to another row moves the
 * data set. The flags m_syncing, m_enteringEdit and m_writingPendingInput stop one direction from
 * setting off the other, so code that adds a new path between grid and data set has to respect
 * them.
 */
#include "platform/qt/widgets/DBGrid.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/DataSetGrid.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/widgets/DBGrid_p.h"
#include "platform/qt/widgets/DataSource.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vek {

namespace detail {

DataSetTableModel::DataSetTableModel(TDBGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}

// Returns the count taken at the last refresh, not the live one: Qt must see the count change only
// inside a model reset. A valid parent has no rows, because cells of a table have no children.
int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

int DataSetTableModel::dataSetRows() const
{
    return m_grid.records().rows();
}

int DataSetTableModel::rowOfCurrentRecord() const
{
    return m_grid.records().rowOfCurrentRecord();
}

// The row is checked against the cached count, the column by columnField, which gives null outside
// its range. The edit role is passed on to cellText, so the text offered to an editor can differ
// from the one displayed.
QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    TField* field = m_grid.columnField(index.column());
    if (!field)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment((DataSetGrid::alignsRight(*field) ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    try {
        return qt::fromCp1252(m_grid.records().cellText(*field, index.row(), role == Qt::EditRole));
    } catch (const std::exception&) {
        // A cell whose text cannot be read shows empty; an exception must not travel through Qt's
        // painting code.
        return {};
    }
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TField* field = m_grid.columnField(index.column());
    if (role != Qt::EditRole || !field)
        return false;
    bool written = false;
    guarded([&] {
        // Inside an UpdateRecord notice the data set posts by itself.
        DataSetGrid::writeCell(*field, qt::toCp1252(value.toString()),
                               !m_grid.m_writingPendingInput);
        // Reached only when writeCell has returned, so a write cut short by an exception is not
        // reported as done.
        written = true;
    });
    return written;
}

// A column without a field, or with a read-only one, can still be selected but opens no editor.
Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TField* field = m_grid.columnField(index.column());
    if ((m_grid.options() & TDBGrid::dgEditing) && field && !field->readOnly())
        result |= Qt::ItemIsEditable;
    return result;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns)
        return m_grid.titleText(section);
    return {};
}

// A changed row count needs a model reset, which drops the current cell; callers then restore it
// with syncCurrentRow. With the count unchanged, 5 rows before and after, dataChanged covers rows
// 0 to 4 and the current cell stays. An empty table emits nothing, since it has no valid corner
// cells to name.
void DataSetTableModel::refresh()
{
    const int rows = dataSetRows();
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (m_rows > 0 && m_columns > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
    }
}

// Both counts change between the begin and end of the reset, so the view does not see new columns
// with old rows.
void DataSetTableModel::refreshColumns()
{
    beginResetModel();
    m_columns = m_grid.columnCount();
    m_rows = dataSetRows();
    endResetModel();
}

GridTitleHeader::GridTitleHeader(TDBGrid& grid) : QHeaderView(Qt::Horizontal, &grid), m_grid(grid) {}

// The height is that of the tallest title font plus 4 pixels. Each column's font is resolved
// against the grid's title font, which supplies whatever the column leaves unset.
QSize GridTitleHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    int height = QFontMetrics(m_grid.titleFont()).height();
    for (int i = 0; i < m_grid.columnCount(); ++i)
        height = std::max(height, QFontMetrics(m_grid.column(i).title.font.resolve(m_grid.titleFont())).height());
    size.setHeight(height + 4);
    return size;
}

// Draws the whole section without the base class: light lines at the top and left, dark ones at
// the bottom and right, give a raised edge. An invalid title colour means the palette's.
void GridTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= m_grid.columnCount())
        return;
    const TColumnTitle& title = m_grid.column(logicalIndex).title;
    painter->save();
    painter->fillRect(rect, title.color.isValid() ? title.color : palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Light));
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setFont(title.font.resolve(m_grid.titleFont()));
    painter->setPen(title.fontColor.isValid() ? title.fontColor : palette().color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      m_grid.titleText(logicalIndex));
    painter->restore();
}

} // namespace detail

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), m_model(new detail::DataSetTableModel(*this)),
      m_header(new detail::GridTitleHeader(*this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setFocusPolicy(Qt::StrongFocus);
    // Rows scroll whole, so that the last one can always be brought up whole.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_header->setHighlightSections(false);
    m_header->setSectionsClickable(false);
    // A copy: a later change of the grid's own font leaves the titles as they are until
    // setTitleFont is called.
    m_titleFont = font();
    applyOptions();
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::setDataSource(TDataSource* source)
{
    if (m_dataSource == source)
        return;
    // Drops every connection from the old source to this grid, so that it no longer refreshes the
    // grid or asks it for input.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (m_dataSource) {
        connect(m_dataSource, &TDataSource::dataChanged, this, &TDBGrid::dataSetChanged);
        connect(m_dataSource, &TDataSource::stateChanged, this, &TDBGrid::dataSetChanged);
        connect(m_dataSource, &TDataSource::fieldChanged, this, &TDBGrid::dataSetChanged);
        connect(m_dataSource, &TDataSource::layoutChanged, this, &TDBGrid::columnsChanged);
        // An open cell editor holds text the data set has not received; this hands it over when
        // the source announces the update.
        connect(m_dataSource, &TDataSource::updateRecord, this, &TDBGrid::writePendingInput);
    }
    columnsChanged();
}

// Built anew on each call, so it follows a source whose data set is exchanged. Without a source it
// wraps nullptr, and callers such as keyPressEvent do not check for that first.
DataSetGrid TDBGrid::records() const
{
    return DataSetGrid(m_dataSource ? m_dataSource->dataSet() : nullptr);
}

void TDBGrid::setOptions(int options)
{
    m_options = options;
    applyOptions();
}

void TDBGrid::applyOptions()
{
    horizontalHeader()->setVisible(m_options & dgTitles);
    horizontalHeader()->setSectionResizeMode((m_options & dgColumnResize) ? QHeaderView::Interactive
                                                                          : QHeaderView::Fixed);
    // Qt has a single switch for grid lines, so either option alone shows both the column and the
    // row lines.
    setShowGrid(m_options & (dgColLines | dgRowLines));
    setTabKeyNavigation(m_options & dgTabs);
    if (!(m_options & dgEditing))
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    else
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                        | QAbstractItemView::AnyKeyPressed);
}

void TDBGrid::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    columnsChanged();
}

// The model's column count is not updated here; the column appears at the next columnsChanged().
// Its settings can be filled in through the returned reference before that.
TColumn& TDBGrid::addColumn(const QString& fieldName)
{
    TColumn column;
    column.fieldName = fieldName;
    m_columns.push_back(column);
    return m_columns.back();
}

void TDBGrid::clearColumns()
{
    m_columns.clear();
    columnsChanged();
}

// The model is reset first so that the header has a section for each column before widths and
// visibility are set. The reset also forgets the current cell, hence the sync at the end.
void TDBGrid::columnsChanged()
{
    m_model->refreshColumns();
    for (int i = 0; i < columnCount(); ++i) {
        setColumnHidden(i, !column(i).visible);
        // A width of zero or less stands for the computed default.
        setColumnWidth(i, column(i).width > 0 ? column(i).width : defaultColumnWidth(i));
    }
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_header->setFixedHeight(m_header->sizeHint().height());
    m_header->viewport()->update();
    syncCurrentRow();
}

// Looks the field up by name on each call instead of keeping a pointer, so a data set that
// rebuilds its fields leaves nothing stale here. Callers must expect null.
TField* TDBGrid::columnField(int index) const
{
    if (index < 0 || index >= columnCount() || !m_dataSource || !m_dataSource->dataSet())
        return nullptr;
    return m_dataSource->dataSet()->findField(qt::toCp1252(column(index).fieldName));
}

// The column's own caption wins, then the field's display label, then the bare field name when
// there is no field.
QString TDBGrid::titleText(int index) const
{
    const TColumn& c = column(index);
    if (!c.title.caption.isEmpty())
        return c.title.caption;
    if (const TField* field = columnField(index))
        return qt::fromCp1252(field->displayLabel());
    return c.fieldName;
}

// The wider of contents and title, plus 4 pixels. Without a field 10 characters are assumed: with
// digits 7 pixels wide that is 70, and a title of 85 pixels makes the column 89 wide.
int TDBGrid::defaultColumnWidth(int index) const
{
    const TField* field = columnField(index);
    const int characters = field ? field->displayWidth() : 10;
    const int textWidth = characters * fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics titleMetrics(column(index).title.font.resolve(m_titleFont));
    return std::max(textWidth, titleMetrics.horizontalAdvance(titleText(index))) + 4;
}

void TDBGrid::dataSetChanged()
{
    // Entering edit state changes no value; a refresh now would reset the cell editor that just
    // opened and drop the key that opened it.
    if (m_enteringEdit)
        return;
    // Must come before the sync, which ignores a record row beyond the model's cached count, such
    // as that of a record just added.
    m_model->refresh();
    syncCurrentRow();
}

void TDBGrid::syncCurrentRow()
{
    const int row = m_model->rowOfCurrentRecord();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    if (currentIndex().row() == row)
        return;
    // Tells currentChanged that this move comes from the data set and must not be sent back to it.
    m_syncing = true;
    // A reset of the model (a record added or removed) forgets the current cell, not its column.
    const int column = currentIndex().isValid()
                           ? currentIndex().column()
                           : std::min(m_lastColumn, m_model->columnCount() - 1);
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Remembered during a sync too, so that the column survives a model reset. If it was 4 and
    // only 3 columns remain, syncCurrentRow picks column 2.
    if (current.isValid())
        m_lastColumn = current.column();
    if (m_syncing || !current.isValid() || !m_dataSource || !m_dataSource->dataSet())
        return;
    // Moving sideways within the record leaves the data set alone.
    if (current.row() == m_model->rowOfCurrentRecord())
        return;
    guarded([&] {
        // The open editor's text is handed over through the callback as part of the move. The
        // refresh afterwards lines the view up with the record the data set actually ended on.
        records().moveToRow(current.row(), [this] { writePendingInput(); });
        dataSetChanged();
    });
}

// Committing reaches setData, and the write there can raise another update notice; the flag ends
// that recursion. setData also reads it to tell writeCell which kind of write this is.
void TDBGrid::writePendingInput()
{
    if (!m_openEditor || m_writingPendingInput)
        return;
    m_writingPendingInput = true;
    commitData(m_openEditor);
    m_writingPendingInput = false;
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event))
        return false;
    // The editor is looked up as the cell's widget, or else as the window's focus widget, unless
    // that is the grid itself. writePendingInput needs this pointer to commit the input.
    m_openEditor = indexWidget(index);
    if (!m_openEditor)
        m_openEditor = focusWidget() != this ? focusWidget() : nullptr;
    // Typing puts the data set into edit state, so that a post elsewhere writes the input.
    m_enteringEdit = true;
    records().startEditing();
    m_enteringEdit = false;
    return true;
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Forgotten before the base class disposes of the editor, so writePendingInput cannot commit
    // one that is closing.
    if (editor == m_openEditor)
        m_openEditor = nullptr;
    QTableView::closeEditor(editor, hint);
    // Qt's delegates send this hint when Escape abandons the input, so the data set side is told
    // as well.
    if (hint == QAbstractItemDelegate::RevertModelCache)
        records().editingReverted();
}

void TDBGrid::deleteCurrentRecord()
{
    records().deleteCurrentRecord(m_options & dgConfirmDelete);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier;
    GridKey key = GridKey::Other;
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier))
        key = GridKey::DeleteRecord;
    else if (event->key() == Qt::Key_Insert && plain)
        key = GridKey::InsertRecord;
    else if (event->key() == Qt::Key_Down && plain)
        key = GridKey::Down;
    else if (event->key() == Qt::Key_Escape)
        key = GridKey::Escape;
    // In an empty grid both sides are -1, so it counts as being on the last row.
    const bool onLastRow = currentIndex().row() == m_model->rowCount() - 1;
    // The record keys get the first say; only what they do not handle goes on to Qt's own
    // navigation and editing.
    if (records().key(key, onLastRow, m_options & dgEditing, m_options & dgConfirmDelete)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // Focus that moves into the grid's own cell editor has not left the grid.
    QWidget* now = QApplication::focusWidget();
    // A null focus widget counts as having left the grid.
    if (now && isAncestorOf(now))
        return;
    records().focusLeft(m_options & dgCancelOnExit);
}

void TDBGrid::keepTopRowWhole()
{
    // Scrolled to the end, Qt lines the last row up with the bottom edge and cuts the top row;
    // here the top row stays whole and the space left is below the last one.
    const QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || bar->maximum() <= 0 || bar->value() != bar->maximum())
        return;
    // When scrolling by item, the bar's value is the position of the top row. With ten rows of 20
    // pixels in a view 110 high, Qt's end offset is 90, which cuts row 4 in half; here it becomes
    // 100, so rows 5 to 9 show whole with 10 pixels free below.
    const int offset = verticalHeader()->sectionPosition(verticalHeader()->logicalIndex(bar->value()));
    if (verticalHeader()->offset() == offset)
        return;
    verticalHeader()->setOffset(offset);
    // Open editors are child widgets placed by the old offset and have to follow the rows.
    updateEditorGeometries();
    viewport()->update();
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        keepTopRowWhole();
}

// The base class sets the vertical offset anew here, as it does on scrolling and on layout, so the
// correction has to be repeated after each of them.
void TDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    keepTopRowWhole();
}

void TDBGrid::doItemsLayout()
{
    QTableView::doItemsLayout();
    keepTopRowWhole();
}

// The height at which whole rows end, shared by painting and mouse handling so that both agree on
// what is visible. With 20-pixel rows in a view 110 high, the row starting at 100 would end at
// 120, so the result is 100. When the rows end above the bottom edge, it is the full height.
int TDBGrid::wholeRowsBottom() const
{
    const int height = viewport()->height();
    const int row = rowAt(height - 1);
    if (row < 0)
        return height;
    const int top = rowViewportPosition(row);
    // A row taller than the whole view stays, cut as it must be.
    if (top <= 0 || top + rowHeight(row) <= height)
        return height;
    return top;
}

void TDBGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // Only whole rows show: a row cut by the bottom edge leaves the grid's background in its
    // place, and scrolling brings it up whole.
    const int bottom = wholeRowsBottom();
    if (bottom >= viewport()->height())
        return;
    QPainter painter(viewport());
    painter.fillRect(QRect(0, bottom, viewport()->width(), viewport()->height() - bottom),
                     viewport()->palette().brush(viewport()->backgroundRole()));
}

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    // The place of a row that is not shown is no row to click.
    if (event->position().y() >= wholeRowsBottom()) {
        // The click still gives the grid the focus, but selects nothing.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Passed on, the double click could open an editor in a row that is painted over.
    if (event->position().y() >= wholeRowsBottom()) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// With 3 rows and 4 columns, Tab leaves from row 2, column 3, and Shift+Tab from row 0, column 0.
// Having no current cell counts as leaving, so an empty grid does not trap the focus.
bool TDBGrid::leavingGrid(bool next) const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return true;
    const int lastColumn = m_model->columnCount() - 1;
    if (next)
        return current.row() >= m_model->rowCount() - 1 && current.column() >= lastColumn;
    return current.row() <= 0 && current.column() <= 0;
}

bool TDBGrid::focusNextPrevChild(bool next)
{
    // Tab moves between cells and leaves the grid after its last cell (before its first).
    if ((m_options & dgTabs) && hasFocus() && !leavingGrid(next))
        return QTableView::focusNextPrevChild(next);
    // Calls QWidget's version directly, because the table view's would turn Tab into a cell move
    // again.
    return QWidget::focusNextPrevChild(next);
}

// Qt would wrap from the last cell to the first; an invalid index means no move. This also covers
// a Tab that closes a cell editor and asks for the next cell.
QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if ((cursorAction == MoveNext || cursorAction == MovePrevious)
        && leavingGrid(cursorAction == MoveNext))
        return {};
    return QTableView::moveCursor(cursorAction, modifiers);
}

} // namespace vek
