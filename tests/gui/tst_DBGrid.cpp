// The data grid over a client data set with the options of the delivery list: editing in
// place, titles, Tab between cells, delete with confirmation, new records nobody typed into
// dropped on leaving.

#include "platform/qt/widgets/DBGrid.h"

#include "support/RecordingMessageSeam.h"

#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/widgets/DataSource.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using vek::TDBGrid;

// Every test starts from the same two records, which init() builds and cleanup() tears down, so a
// test may edit, delete or append without regard to the others. The grid sits between two line
// edits, which give the focus a place to go on either side.
class tst_DBGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titles();
    void editInPlace();
    void escapeRevertsTheCell();
    void tabMovesBetweenCells();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void untouchedNewRecordDroppedOnLeaving();
    void typedNewRecordKeptOnLeaving();

private:
    void focusCell(int row, int column);
    QString cell(int row, int column) const;

    // The objects build on one another: the grid in the window reads the source, and the source
    // reads the data set. Members are destroyed in reverse order of declaration, so the users go
    // before what they use, as in cleanup().
    std::unique_ptr<vek::test::RecordingMessageSeam> m_boxes;
    std::unique_ptr<vek::TClientDataSet> m_dataSet;
    std::unique_ptr<vek::TDataSource> m_source;
    std::unique_ptr<QWidget> m_window;
    // The three plain pointers are children of m_window, which deletes them. They dangle after
    // cleanup() until the next init() sets them again.
    QLineEdit* m_before = nullptr;
    TDBGrid* m_grid = nullptr;
    QLineEdit* m_after = nullptr;
};

void tst_DBGrid::init()
{
    m_boxes = std::make_unique<vek::test::RecordingMessageSeam>();
    m_dataSet = std::make_unique<vek::TClientDataSet>("CS_Lista");
    // The literal is split after \xF3 because a hex escape takes in every hex digit that follows,
    // and the d of "digo" is one.
    m_dataSet->addIntegerField("Codigo").setDisplayLabel("C\xF3" "digo");
    m_dataSet->addStringField("Cliente", 20);
    m_dataSet->addIntegerField("Pedido");
    m_dataSet->createDataSet();
    for (const auto& [codigo, cliente, pedido] :
         {std::tuple{1, "Ana", 101}, std::tuple{2, "Jo\xE3o", 102}}) {
        m_dataSet->append();
        m_dataSet->fieldByName("Codigo").setAsInteger(codigo);
        m_dataSet->fieldByName("Cliente").setAsString(cliente);
        m_dataSet->fieldByName("Pedido").setAsInteger(pedido);
        m_dataSet->post();
    }
    // Puts the cursor back on Ana, so that a test which needs João has to move there itself.
    m_dataSet->first();
    m_source = std::make_unique<vek::TDataSource>();
    m_source->setDataSet(m_dataSet.get());

    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_before = new QLineEdit(m_window.get());
    m_grid = new TDBGrid(m_window.get());
    m_after = new QLineEdit(m_window.get());
    layout->addWidget(m_before);
    layout->addWidget(m_grid);
    layout->addWidget(m_after);
    // The later tests lean on these flags: dgTabs for Tab between cells, dgConfirmDelete for the
    // question before a delete, dgCancelOnExit for dropping an untouched new record.
    m_grid->setOptions(TDBGrid::dgEditing | TDBGrid::dgTitles | TDBGrid::dgColumnResize
                       | TDBGrid::dgColLines | TDBGrid::dgRowLines | TDBGrid::dgTabs
                       | TDBGrid::dgConfirmDelete | TDBGrid::dgCancelOnExit);
    // The columns know only their field names here, before there is a data source. titles() checks
    // that column 0 still shows its field's display label.
    for (const char* name : {"Codigo", "Cliente", "Pedido"})
        m_grid->addColumn(QString::fromLatin1(name));
    m_grid->setDataSource(m_source.get());
    m_window->resize(400, 300);
    m_window->show();
    m_window->activateWindow();
    // A failure here makes Qt Test skip the test function, so no test types into a window that
    // never appeared.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_DBGrid::cleanup()
{
    // The window goes first, because its grid still refers to the source and, through it, to the
    // data set.
    m_window.reset();
    m_source.reset();
    m_dataSet.reset();
    m_boxes.reset();
}

// Gives the grid the focus and then makes the cell current, which also moves the data set to that
// row's record. A failed wait returns from this helper only: the test is marked as failed, but its
// caller runs on.
void tst_DBGrid::focusCell(int row, int column)
{
    m_grid->setFocus();
    QTRY_VERIFY(m_grid->hasFocus());
    m_grid->setCurrentIndex(m_grid->model()->index(row, column));
}

// Reads what the grid displays rather than the field, so a test can compare the two and notice a
// grid that was not refreshed.
QString tst_DBGrid::cell(int row, int column) const
{
    return m_grid->model()->index(row, column).data().toString();
}

void tst_DBGrid::titles()
{
    QHeaderView* header = m_grid->horizontalHeader();
    QVERIFY(header->isVisible());
    QCOMPARE(m_grid->titleText(0), QString::fromUtf8("Código")); // the display label
    QCOMPARE(m_grid->titleText(1), QStringLiteral("Cliente"));   // else the field's name
    QCOMPARE(m_grid->model()->headerData(0, Qt::Horizontal).toString(),
             QString::fromUtf8("Código"));
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(m_grid->showGrid());
    QCOMPARE(cell(1, 1), QString::fromUtf8("João"));

    // Clears one flag and keeps the rest, which shows that the options also take effect on a grid
    // already on screen.
    m_grid->setOptions(m_grid->options() & ~TDBGrid::dgTitles);
    QVERIFY(!header->isVisible());
}

void tst_DBGrid::editInPlace()
{
    focusCell(1, 1);
    // Rows count from 0 and recNo() from 1, so row 1 is record 2.
    QCOMPARE(m_dataSet->recNo(), 2);
    // Keys go to whichever widget has the focus, since the first one opens an editor that takes
    // the focus from the grid.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z"));
    QVERIFY(QApplication::focusWidget() != m_grid); // the cell editor took the keys
    // The event carries its own text, so the editor receives é as U+00E9. The field must then hold
    // the single byte \xE9.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_Eacute,
                        QStringLiteral("\u00E9"), Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The focus is back on the grid only once the editor has closed, so the wait comes before the
    // checks on the data set.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_grid));
    QVERIFY(m_dataSet->state() == vek::TDataSetState::dsBrowse);
    QCOMPARE(m_dataSet->recordCount(), 2);
    // The key that opened the cell replaced its text.
    QCOMPARE(m_dataSet->fieldByName("Cliente").asString(), std::string("Z\xE9"));
    QCOMPARE(cell(1, 1), QString::fromUtf8("Zé"));
    QCOMPARE(cell(0, 1), QStringLiteral("Ana"));
}

// One Escape must undo all five typed letters and also take the data set out of editing.
void tst_DBGrid::escapeRevertsTheCell()
{
    focusCell(0, 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Outro"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_grid));
    QVERIFY(m_dataSet->state() == vek::TDataSetState::dsBrowse);
    QCOMPARE(m_dataSet->fieldByName("Cliente").asString(), std::string("Ana"));
    QCOMPARE(cell(0, 1), QStringLiteral("Ana"));
}

void tst_DBGrid::tabMovesBetweenCells()
{
    // With three columns the Tabs go from (0,0) to (0,1), (0,2) and then (1,0).
    focusCell(0, 0);
    QTest::keyClick(m_grid, Qt::Key_Tab);
    QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(0, 1));
    QTest::keyClick(m_grid, Qt::Key_Tab);
    QTest::keyClick(m_grid, Qt::Key_Tab);
    // Past the end of a row into the next one, which becomes the current record.
    QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(1, 0));
    QCOMPARE(m_dataSet->recNo(), 2);
    QTest::keyClick(m_grid, Qt::Key_Backtab);
    QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(0, 2));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_grid));

    // After the last cell Tab leaves the grid; before the first Shift+Tab does.
    m_grid->setCurrentIndex(m_grid->model()->index(1, 2));
    QTest::keyClick(m_grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_after));
    focusCell(0, 0);
    QTest::keyClick(m_grid, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_before));
    // Tab on the last cell must not have appended a record on its way out.
    QCOMPARE(m_dataSet->recordCount(), 2);
}

// The column "remaining" lists the Pedido values left afterwards. The test stands on row 1, so a
// confirmed delete removes 102 and leaves 101.
void tst_DBGrid::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("remaining");
    QTest::newRow("Yes") << int(vek::ButtonOk) << QList<int>{101};
    QTest::newRow("No") << int(vek::ButtonCancel) << QList<int>{101, 102};
}

void tst_DBGrid::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QList<int>, remaining);
    // Set before the key press, because the question is asked and answered while the key is being
    // handled.
    m_boxes->answer = answer;
    focusCell(1, 0);
    QTest::keyClick(m_grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_boxes->requests.size(), std::size_t{1});
    const vek::MessageRequest& box = m_boxes->requests.front();
    QVERIFY(box.kind == vek::MessageKind::Confirmation);
    QVERIFY(!box.text.empty());
    QCOMPARE(box.buttons, int(vek::ButtonOk | vek::ButtonCancel));

    QList<int> pedidos;
    // Walks the data set itself, and the row count is compared afterwards, so the records and the
    // grid must agree on the result.
    for (m_dataSet->first(); !m_dataSet->eof(); m_dataSet->next())
        pedidos.append(m_dataSet->fieldByName("Pedido").asInteger());
    QCOMPARE(pedidos, remaining);
    QCOMPARE(m_grid->model()->rowCount(), static_cast<int>(remaining.size()));
}

void tst_DBGrid::untouchedNewRecordDroppedOnLeaving()
{
    focusCell(1, 0);
    QTest::keyClick(m_grid, Qt::Key_Down); // past the last record: a new one
    QVERIFY(m_dataSet->state() == vek::TDataSetState::dsInsert);
    // The record being inserted already has a row: two posted records and the new one make 3.
    QCOMPARE(m_grid->model()->rowCount(), 3);
    m_after->setFocus();
    QTRY_VERIFY(m_after->hasFocus());
    QVERIFY(m_dataSet->state() == vek::TDataSetState::dsBrowse);
    QCOMPARE(m_dataSet->recordCount(), 2);
    QCOMPARE(m_grid->model()->rowCount(), 2);
    // Dropping the untouched record is not a delete, so dgConfirmDelete must not raise its
    // question.
    QVERIFY(m_boxes->requests.empty());
}

void tst_DBGrid::typedNewRecordKeptOnLeaving()
{
    focusCell(1, 1);
    QTest::keyClick(m_grid, Qt::Key_Down);
    QVERIFY(m_dataSet->state() == vek::TDataSetState::dsInsert);
    // The new record's row, in the column the cursor was in.
    QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(2, 1));
    // The first letter goes to the grid and opens the editor. The others go to the focused editor,
    // so N and ova add up to Nova.
    QTest::keyClicks(m_grid, QStringLiteral("N"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ova"));
    // Leaving with the cell still open writes what was typed, and the record stays.
    QTest::mouseClick(m_after, Qt::LeftButton);
    QTRY_VERIFY(m_after->hasFocus());
    QVERIFY(m_boxes->requests.empty());
    QCOMPARE(m_dataSet->recordCount(), 3);
    // The new record was appended after the other two, so it is the last one, shown in row 2.
    m_dataSet->last();
    QCOMPARE(m_dataSet->fieldByName("Cliente").asString(), std::string("Nova"));
    QCOMPARE(cell(2, 1), QStringLiteral("Nova"));
}

QTEST_MAIN(tst_DBGrid)
#include "tst_DBGrid.moc"
