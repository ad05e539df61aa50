// The deliveries screen's handlers driven as a user drives them, with real key and mouse
// events: payment types from the keyboard, adding, deleting, clearing and printing the list,
// the order field's conversion failure, and a close that arrives while a box is up. Runs under
// Portuguese (Brazil) regional settings.

#include "screens/FormPrincipal.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/dataset/FloatField.h"
#include "platform/core/dataset/IntegerField.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/report/ReportPreview.h"
#include "platform/qt/report/TQuickRep.h"
#include "platform/qt/text/QtText.h"
#include "report/Relatorio.h"
#include "screens/ErrorLog.h"
#include "support/RecordingDialogSeam.h"
#include "support/RecordingMessageSeam.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using vek::TFormPrincipal;

namespace {

// One row for fill(). Texts are Windows-1252 bytes, as in "Jo\xE3o", not UTF-8. Cidade has no
// member here, so rows made with fill() leave that field unset.
struct Delivery
{
    int codigo;
    std::string cliente;
    double valor;
    std::string tipo;
    int pedido;
};

// Opens the file in binary mode so that the \r\n line ends the tests search for arrive unchanged.
// A file that cannot be opened gives an empty string, which makes the callers' find() checks fail.
std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The literal is split after \xF5 because a hex escape takes every hex digit that follows it:
// written as one piece, the "e" of "es" would become part of the escape.
const std::string kAdvice = "\r\rPara mais informa\xE7\xF5"
                            "es fale com o Administrador do Sistema";

// The five total captions of the report form the screen creates, read while its preview is up.
struct PrintedTotals
{
    // Filled in the order QRLabel9, 18, 19, 20, 21. In the tests the first follows the DN rows,
    // the second the CH rows, and the last is the sum of the typed rows.
    std::vector<std::string> captions;
    // Captions that the preview's text search did not find on the built page; empty when the
    // labels and the page agree.
    QStringList missingOnPage;
    // Counts how often a dialog was run, so a test can tell "printed zeros" from "no preview
    // opened at all".
    int previews = 0;
};

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every one gets a new
// form, log folder and message recorder. Only the demo database is shared by the whole run. fill()
// writes to the dataset directly, while the actions under test go through key and mouse events.
class tst_FormPrincipalBehaviour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enterOnCashAddsAndClearsTheOrderField();
    void paymentTypeFollowsTheKeyboardFocus();
    void arrowTable_data();
    void arrowTable();
    void keypadEnterAddsOncePerPress();
    void addWithoutLookUpAddsEmptyValues();
    void conversionFailure_data();
    void conversionFailure();
    void deleteRemovesTheSelectedRow();
    void deleteOnEmptyListReachesTheLog();
    void clearEmptiesAndFocusesTheOrderField();
    void printEmptyList();
    void printSampleList();
    void lowerCaseTipoTypedInTheGridCountsNowhere();
    void valueStillInTheCellEditorCounts();
    void closeDuringABoxWaitsForTheHandler();
    void actionsDuringABoxAreDropped();

private:
    void focus(QWidget* widget);
    void fill(const std::vector<Delivery>& rows);
    void print(PrintedTotals& printed);
    // Valid only between init() and cleanup(), while m_folder exists.
    QString logPath() const { return m_folder->filePath(QStringLiteral("VEKError.log")); }

    // Lives as long as the test object, so the database file outlasts each single form that
    // connects to it.
    QTemporaryDir m_databaseFolder;
    QString m_database;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<vek::test::RecordingMessageSeam> m_boxes;
    // A QPointer because one test lets the form delete itself on close; the pointer then turns
    // null instead of dangling.
    QPointer<TFormPrincipal> m_form;
    // Raised by the callback given to the form's constructor and set back to zero for each test.
    int m_closedNotifications = 0;
};

void tst_FormPrincipalBehaviour::initTestCase()
{
    // What the screen formats with: the system's regional settings, set by the test's run.
    QCOMPARE(QLocale::system().name(), QStringLiteral("pt_BR"));
    // A demo database of this run's own: the embedded engine opens a file for one process.
    m_database = m_databaseFolder.filePath(QStringLiteral("demo.fdb"));
    QProcess demoDb;
    demoDb.start(QStringLiteral(VEK_DEMO_DB_PROGRAM), {m_database});
    // The program has to be gone before a form connects, since the file can be open in one process
    // only. The wait ends after 60 seconds, and it also fails if the program could not be started.
    QVERIFY(demoDb.waitForFinished(60000));
    QCOMPARE(demoDb.exitCode(), 0);
}

void tst_FormPrincipalBehaviour::init()
{
    // Created before the form, because the error log below is given this folder's path.
    m_folder = std::make_unique<QTemporaryDir>();
    m_boxes = std::make_unique<vek::test::RecordingMessageSeam>();
    m_closedNotifications = 0;
    m_form = new TFormPrincipal(nullptr, [this] { ++m_closedNotifications; });
    m_form->setWindowTitle(QString::fromUtf8("Relatório de Entregas"));
    // The log gets a folder of its own and a clock fixed at 22 December 2026, 14:05:09, so what it
    // writes depends neither on earlier tests nor on the time of the run.
    m_form->setErrorLog(vek::ErrorLog(
        m_folder->path().toStdString(),
        [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
        vek::RegionalSettings::portugueseBrazil()));
    // Name and parameters are set before the connection is opened, as opening it uses them.
    m_form->AIBVEK.setDatabaseName(m_database.toStdString());
    m_form->AIBVEK.params() = {"user_name=SYSDBA", "password="};
    m_form->AIBVEK.setConnected(true);
    m_form->Grupo1->show();
    m_form->show();
    // Focus and simulated input need a window that is really on the screen, so nothing is sent
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // Every test starts with the focus in the order field; several send their first Tab or keys
    // relying on this.
    focus(m_form->EPedido);
}

void tst_FormPrincipalBehaviour::cleanup()
{
    // The form goes first, as its error log points into m_folder. After the test in which the form
    // deleted itself the pointer is null, and deleting null does nothing.
    delete m_form;
    m_boxes.reset();
    m_folder.reset();
}

void tst_FormPrincipalBehaviour::focus(QWidget* widget)
{
    // A widget only gets the keyboard focus in the active window, and activation may arrive later
    // through the event loop. That is why the check below polls instead of testing once.
    m_form->activateWindow();
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());
}

void tst_FormPrincipalBehaviour::fill(const std::vector<Delivery>& rows)
{
    for (const Delivery& row : rows) {
        // Each row is appended and posted on its own, which leaves the last row current. Tests
        // that need another row must move there themselves.
        m_form->CS_Dados.append();
        m_form->CS_DadosCodigo->setAsInteger(row.codigo);
        m_form->CS_DadosCliente->setAsString(row.cliente);
        m_form->CS_DadosValor->setAsFloat(row.valor);
        m_form->CS_DadosTipo->setAsString(row.tipo);
        m_form->CS_DadosPedido->setAsInteger(row.pedido);
        m_form->CS_Dados.post();
    }
}

void tst_FormPrincipalBehaviour::print(PrintedTotals& printed)
{
    vek::test::RecordingDialogSeam dialogs;
    // Runs inside the click on Imprimir, in place of the modal loop, while the report form still
    // exists. It captures by reference, so printed is complete once that click has returned.
    dialogs.onExec = [&](QDialog& dialog) {
        ++printed.previews;
        auto* report = m_form->findChild<vek::Tform_Relatorio*>();
        QVERIFY(report);
        // This order fixes the positions in the expected lists of the callers; changing it means
        // changing those lists too.
        for (vek::ReportComponent* label : {report->QRLabel9, report->QRLabel18, report->QRLabel19,
                                            report->QRLabel20, report->QRLabel21})
            printed.captions.push_back(label->caption);
        // What the user sees: each total on the built page.
        auto* preview = qobject_cast<vek::qt::ReportPreview*>(&dialog);
        QVERIFY(preview);
        // The page is built while events run, so the text search has to wait for the end of the
        // build.
        QTRY_VERIFY(preview->buildFinished());
        for (const std::string& caption : printed.captions) {
            // Going back to the first page before each search makes the order of the totals on the
            // page irrelevant. Equal captions, such as five times "0,00", may be found at the same
            // place, so this shows presence and not a number of occurrences.
            preview->firstPage();
            if (!preview->findNext(vek::qt::fromCp1252(caption)))
                printed.missingOnPage.append(vek::qt::fromCp1252(caption));
        }
        // Closes the preview as a user would, which lets the click handler go on and return.
        dialog.reject();
    };
    // Returns only after the print handler is done, the callback above included.
    QTest::mouseClick(m_form->BtImprimir, Qt::LeftButton);
    // The report form is closed and freed once control is back in the event loop.
    QTRY_VERIFY(m_form->findChild<vek::Tform_Relatorio*>() == nullptr);
}

void tst_FormPrincipalBehaviour::enterOnCashAddsAndClearsTheOrderField()
{
    QTest::keyClicks(m_form->EPedido, QStringLiteral("1001"));
    // Tab from the order field: the cash button takes the focus and is selected by it.
    QTest::keyClick(m_form->EPedido, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->RDinheiro);
    QVERIFY(m_form->RDinheiro->isChecked());
    // Return on a payment button adds the row, here with DN, then empties the order field and
    // moves the focus back to it.
    QTest::keyClick(m_form->RDinheiro, Qt::Key_Return);

    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string("DN"));
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QVERIFY(m_form->EPedido->text().isEmpty());
    // The payment type stays selected for the next order.
    QVERIFY(m_form->RDinheiro->isChecked());
    QVERIFY(m_boxes->requests.empty());
    // The grid's model must follow the dataset, not just the dataset hold the row.
    QCOMPARE(m_form->Grade1->model()->rowCount(), 1);
}

void tst_FormPrincipalBehaviour::paymentTypeFollowsTheKeyboardFocus()
{
    // Listed in Tab order; the loop expects the focus to reach them in this sequence.
    const QList<QRadioButton*> buttons = {m_form->RDinheiro, m_form->RCheque, m_form->RDuplicata,
                                          m_form->RPromissoria};
    for (QRadioButton* expected : buttons) {
        // The key goes to whatever has the focus: the order field on the first pass, then the
        // button reached on the pass before. One wrong stop therefore fails the test at that
        // button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
        // Comparing all four buttons each time shows that the one left behind is unchecked as
        // well.
        for (QRadioButton* button : buttons)
            QCOMPARE(button->isChecked(), button == expected);
    }
    // Enter on the promissory note adds with its code.
    QTest::keyClick(m_form->RPromissoria, Qt::Key_Return);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string("PR"));
}

void tst_FormPrincipalBehaviour::arrowTable_data()
{
    QTest::addColumn<QString>("from");
    // The key is stored as an int, since that type needs no metatype registration; the test casts
    // it back to Qt::Key.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // These are object names, by which the test looks the buttons up with findChild().
    const QString dn = QStringLiteral("RDinheiro"), ch = QStringLiteral("RCheque"),
                  dp = QStringLiteral("RDuplicata"), pr = QStringLiteral("RPromissoria");
    QTest::newRow("DinheiroRight") << dn << int(Qt::Key_Right) << ch;
    // The two ends do not wrap around: Left on the first button and Right on the last keep the
    // focus where it is.
    QTest::newRow("DinheiroLeftStays") << dn << int(Qt::Key_Left) << dn;
    QTest::newRow("ChequeLeft") << ch << int(Qt::Key_Left) << dn;
    QTest::newRow("ChequeRight") << ch << int(Qt::Key_Right) << dp;
    QTest::newRow("DuplicataLeft") << dp << int(Qt::Key_Left) << ch;
    QTest::newRow("DuplicataRight") << dp << int(Qt::Key_Right) << pr;
    QTest::newRow("PromissoriaLeft") << pr << int(Qt::Key_Left) << dp;
    QTest::newRow("PromissoriaRightStays") << pr << int(Qt::Key_Right) << pr;
    // Qt's own radio buttons also move within their group on Up and Down. These rows hold the
    // screen to Left and Right only.
    QTest::newRow("ChequeUpStays") << ch << int(Qt::Key_Up) << ch;
    QTest::newRow("ChequeDownStays") << ch << int(Qt::Key_Down) << ch;
    QTest::newRow("DinheiroUpStays") << dn << int(Qt::Key_Up) << dn;
    QTest::newRow("PromissoriaDownStays") << pr << int(Qt::Key_Down) << pr;
}

void tst_FormPrincipalBehaviour::arrowTable()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    auto* start = m_form->findChild<QRadioButton*>(from);
    auto* target = m_form->findChild<QRadioButton*>(to);
    // Focusing the start button also selects it, so in the "Stays" rows the checks below expect
    // that same button to be checked.
    focus(start);
    QTest::keyClick(start, Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), target);
    // The button the focus reached is the selected one, and only it.
    for (QRadioButton* button : m_form->G1->findChildren<QRadioButton*>())
        QCOMPARE(button->isChecked(), button == target);
    QVERIFY(!m_form->EPedido->text().isEmpty() || m_form->CS_Dados.recordCount() == 0);
    // Arrow keys change the selection only; they add no row.
    QCOMPARE(m_form->CS_Dados.recordCount(), 0);
}

void tst_FormPrincipalBehaviour::keypadEnterAddsOncePerPress()
{
    focus(m_form->RCheque);
    // Key_Enter with the keypad modifier is the numeric pad's key, while Key_Return is the main
    // one; both must add. keyClick sends a press and a release, so a handler acting on both would
    // give two rows here.
    QTest::keyClick(m_form->RCheque, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string("CH"));
    // Needed again because adding a row moves the focus to the order field.
    focus(m_form->RDuplicata);
    QTest::keyClick(m_form->RDuplicata, Qt::Key_Return);
    QCOMPARE(m_form->CS_Dados.recordCount(), 2);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string("DP"));
}

void tst_FormPrincipalBehaviour::addWithoutLookUpAddsEmptyValues()
{
    // No look-up yet and no payment type: Adicionar makes no check of its own. Clicked while
    // the order field has the focus, it keeps the field's text.
    QTest::keyClicks(m_form->EPedido, QStringLiteral("77"));
    QTest::mouseClick(m_form->BtAdicionar, Qt::LeftButton);
    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
    QCOMPARE(m_form->CS_DadosCodigo->asInteger(), 0);
    QCOMPARE(m_form->CS_DadosCliente->asString(), std::string());
    QCOMPARE(m_form->CS_DadosCidade->asString(), std::string());
    QCOMPARE(m_form->CS_DadosValor->asFloat(), 0.0);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string());
    // The typed 77 does not reach the row: without a look-up, Pedido is 0.
    QCOMPARE(m_form->CS_DadosPedido->asInteger(), 0);
    // Typed copies: zeros and empty texts, not nulls.
    QVERIFY(!m_form->CS_DadosValor->isNull());
    QCOMPARE(m_form->EPedido->text(), QStringLiteral("77"));
    QVERIFY(m_boxes->requests.empty());
}

void tst_FormPrincipalBehaviour::conversionFailure_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("LetterInTheNumber") << QStringLiteral("12a");
    QTest::newRow("Empty") << QString();
    // One more than 2147483647, the largest signed 32-bit integer, so the digits are fine but the
    // value does not fit.
    QTest::newRow("TooLarge") << QStringLiteral("2147483648");
    // A blank after the number is refused as well; the text is not trimmed first.
    QTest::newRow("TrailingBlank") << QStringLiteral("123 ");
}

void tst_FormPrincipalBehaviour::conversionFailure()
{
    QFETCH(QString, typed);
    // One row already in the list lets the count at the end show that the failure neither added
    // nor removed anything.
    fill({{1, "Um", 10, "DN", 1001}});
    QTest::keyClicks(m_form->EPedido, typed);
    QTest::keyClick(m_form->EPedido, Qt::Key_Return);

    // For the row "12a" this gives '12a' is not a valid integer value. The typed text is converted
    // to Windows-1252, the encoding of the box text and the log.
    const std::string message = "'" + vek::qt::toCp1252(typed) + "' is not a valid integer value";
    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    QCOMPARE(m_boxes->requests[0].kind, vek::MessageKind::Information);
    QCOMPARE(vek::qt::fromCp1252(m_boxes->requests[0].text),
             vek::qt::fromCp1252(message + kAdvice));
    const std::string log = readFile(logPath());
    QVERIFY(log.find("Tipo de Erro.........: EConvertError\r\n") != std::string::npos);
    // The line end is part of the search, so the log must hold the bare message; the advice text
    // appears in the box only.
    QVERIFY(log.find("Descri\xE7\xE3o............: " + message + "\r\n") != std::string::npos);
    QVERIFY(log.find("Objeto com foco......: EPedido\r\n") != std::string::npos);
    // The focus and the typed text stay in the order field; no payment type got selected.
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QCOMPARE(m_form->EPedido->text(), typed);
    for (QRadioButton* button : m_form->G1->findChildren<QRadioButton*>())
        QVERIFY(!button->isChecked());
    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
    // The conversion fails before the look-up, so the orders query is never opened.
    QVERIFY(!m_form->Qry_Pedidos.active());
}

void tst_FormPrincipalBehaviour::deleteRemovesTheSelectedRow()
{
    fill({{1, "Um", 10, "DN", 1001}, {2, "Dois", 20, "CH", 1002}, {3, "Tres", 30, "DP", 1003}});
    // The user selects the second row in the grid, then clicks "Exclui Item": no question.
    const QModelIndex second = m_form->Grade1->model()->index(1, 0);
    // Rows are hit through the viewport, the child widget that receives an item view's mouse
    // events; visualRect() is in its coordinates too.
    QTest::mouseClick(m_form->Grade1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_form->Grade1->visualRect(second).center());
    // Model rows count from 0 and recNo() from 1, so row index 1 is record 2.
    QCOMPARE(m_form->CS_Dados.recNo(), 2);
    QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
    QVERIFY(m_boxes->requests.empty());
    QCOMPARE(m_form->CS_Dados.recordCount(), 2);
    // Walking the list shows which row went: 1001 and 1003 remain, 1002 is gone.
    m_form->CS_Dados.first();
    QCOMPARE(m_form->CS_DadosPedido->asInteger(), 1001);
    m_form->CS_Dados.next();
    QCOMPARE(m_form->CS_DadosPedido->asInteger(), 1003);
    QCOMPARE(m_form->Grade1->model()->rowCount(), 2);
}

void tst_FormPrincipalBehaviour::deleteOnEmptyListReachesTheLog()
{
    // The form is new and nothing was filled in, so there is no record to delete.
    QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
    const std::string message =
        "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio";
    QCOMPARE(m_boxes->requests.size(), std::size_t(1));
    QCOMPARE(m_boxes->requests[0].text, message + kAdvice);
    const std::string log = readFile(logPath());
    QVERIFY(log.find("Tipo de Erro.........: EDatabaseError\r\n") != std::string::npos);
    QVERIFY(log.find("Descri\xE7\xE3o............: " + message + "\r\n") != std::string::npos);
    QCOMPARE(m_form->CS_Dados.recordCount(), 0);
    // The failed delete leaves the dataset open, so the screen can go on being used.
    QVERIFY(m_form->CS_Dados.active());
}

void tst_FormPrincipalBehaviour::clearEmptiesAndFocusesTheOrderField()
{
    fill({{1, "Um", 10, "DN", 1001}, {2, "Dois", 20, "CH", 1002}});
    // Moves the focus away from the order field first; otherwise the focus check below would hold
    // even if clearing did not set it.
    focus(m_form->RCheque);
    QTest::mouseClick(m_form->BtLimpar, Qt::LeftButton);
    QCOMPARE(m_form->CS_Dados.recordCount(), 0);
    QCOMPARE(m_form->Grade1->model()->rowCount(), 0);
    QCOMPARE(QApplication::focusWidget(), m_form->EPedido);
    QVERIFY(m_boxes->requests.empty());
}

void tst_FormPrincipalBehaviour::printEmptyList()
{
    PrintedTotals printed;
    print(printed);
    // An empty list still opens the preview, with all five totals at zero.
    QCOMPARE(printed.previews, 1);
    QCOMPARE(printed.captions, (std::vector<std::string>{"0,00", "0,00", "0,00", "0,00", "0,00"}));
    QVERIFY(printed.missingOnPage.empty());
    QVERIFY(m_boxes->requests.empty());
}

void tst_FormPrincipalBehaviour::printSampleList()
{
    // The third row has no payment type, so its 99 counts in no total: 1500.50 + 20.00 gives
    // 1.520,50, not 1.619,50.
    fill({{42, "Jo\xE3o", 1500.5, "DN", 1001},
          {7, "Ana", 20, "CH", 1002},
          {9, "Sem tipo", 99, "", 1003}});
    PrintedTotals printed;
    print(printed);
    QCOMPARE(printed.captions,
             (std::vector<std::string>{"1.500,50", "20,00", "0,00", "0,00", "1.520,50"}));
    QVERIFY2(printed.missingOnPage.empty(), qPrintable(printed.missingOnPage.value(0)));
    // Printing changes no record and leaves the list on its last one.
    QCOMPARE(m_form->CS_Dados.recordCount(), 3);
    QCOMPARE(m_form->CS_Dados.recNo(), 3);
    m_form->CS_Dados.first();
    QCOMPARE(m_form->CS_DadosValor->asFloat(), 1500.5);
    QCOMPARE(m_form->CS_DadosTipo->asString(), std::string("DN"));
}

void tst_FormPrincipalBehaviour::lowerCaseTipoTypedInTheGridCountsNowhere()
{
    fill({{42, "Jo\xE3o", 1500.5, "DN", 1001}, {7, "Ana", 20, "CH", 1002}});
    // The Tipo cell of the first row, edited in place: "dn".
    focus(m_form->Grade1);
    // Columns count from 0: Tipo is 5, and Valor, used in the next test, is 4.
    m_form->Grade1->setCurrentIndex(m_form->Grade1->model()->index(0, 5));
    // The first key opens the cell's editor, which takes the next ones.
    QTest::keyClick(QApplication::focusWidget(), 'd');
    // The focus widget is asked for anew with each key, because after the first key it is the cell
    // editor and no longer the grid.
    QTest::keyClick(QApplication::focusWidget(), 'n');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return stores the text and closes the editor, after which the focus comes back to the grid.
    // The cast gives both sides of the comparison the same type.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_form->Grade1));
    m_form->CS_Dados.first();
    QCOMPARE(vek::qt::fromCp1252(m_form->CS_DadosTipo->asString()), QStringLiteral("dn"));

    PrintedTotals printed;
    print(printed);
    // Payment codes are matched with their case: "dn" is not DN, so the 1500.50 drops out of both
    // the first total and the sum, leaving 20,00.
    QCOMPARE(printed.captions,
             (std::vector<std::string>{"0,00", "20,00", "0,00", "0,00", "20,00"}));
}

void tst_FormPrincipalBehaviour::valueStillInTheCellEditorCounts()
{
    fill({{42, "Jo\xE3o", 1500.5, "DN", 1001}});
    // 2500 typed into the Valor cell, the editor still open, then a click on Imprimir.
    focus(m_form->Grade1);
    m_form->Grade1->setCurrentIndex(m_form->Grade1->model()->index(0, 4));
    for (const char key : {'2', '5', '0', '0'})
        QTest::keyClick(QApplication::focusWidget(), key);
    // Makes sure the case is the intended one: the focus is still in the editor, so 2500 has not
    // been confirmed with Return.
    QVERIFY(QApplication::focusWidget() != m_form->Grade1);

    PrintedTotals printed;
    print(printed);
    // The print uses the typed 2500 and not the stored 1500.50, so the open edit is written to the
    // record before the totals are taken.
    QCOMPARE(printed.captions,
             (std::vector<std::string>{"2.500,00", "0,00", "0,00", "0,00", "2.500,00"}));
    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
    QCOMPARE(m_form->CS_DadosValor->asFloat(), 2500.0);
}

void tst_FormPrincipalBehaviour::closeDuringABoxWaitsForTheHandler()
{
    // The host closes the screen while the box of a failed delete is up: the close is carried
    // out once the handler has returned, exactly once.
    struct ClosingSeam : vek::MessageSeam
    {
        QPointer<TFormPrincipal> form;
        // Holds what close() answered during the box; it must stay false, meaning the close was
        // put off.
        bool closedMeanwhile = false;
        // Called where a real box would block, so this code runs in the middle of the delete
        // handler.
        int show(const vek::MessageRequest&) override
        {
            closedMeanwhile = form->close();
            // Carries out pending deferred deletions at once. If the close had gone through, the
            // form would be destroyed here, under its own running handler.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return vek::ButtonOk;
        }
    } seam;
    seam.form = m_form;
    // Replaces the recorder from init() for this click only. The previous seam is put back before
    // the checks, because a failing check leaves the function and the global pointer would then
    // outlive the local seam.
    vek::MessageSeam* previous = vek::setMessageSeam(&seam);
    // With this attribute an accepted close also deletes the form, which is what the last check
    // waits for.
    m_form->setAttribute(Qt::WA_DeleteOnClose, true);
    QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
    vek::setMessageSeam(previous);

    QVERIFY(!seam.closedMeanwhile);
    QCOMPARE(m_closedNotifications, 1);
    // The deletion is delivered by the event loop, so the check keeps polling until the pointer is
    // null.
    QTRY_VERIFY(m_form.isNull());
}

void tst_FormPrincipalBehaviour::actionsDuringABoxAreDropped()
{
    // While the box of a failed delete is up (its event loop runs), clicks on Adicionar and
    // Limpa Lista reach the screen: neither may act on the list under the running handler.
    struct ClickingSeam : vek::MessageSeam
    {
        QPointer<TFormPrincipal> form;
        int boxes = 0;
        int show(const vek::MessageRequest&) override
        {
            ++boxes;
            // Each click would leave its own trace if it were handled: Adicionar a row in the
            // list, Imprimir a dialog in dialogs.execs, and Excluir, on the empty list, a second
            // box in seam.boxes.
            QTest::mouseClick(form->BtAdicionar, Qt::LeftButton);
            QTest::mouseClick(form->BtImprimir, Qt::LeftButton);
            QTest::mouseClick(form->BtExcluir, Qt::LeftButton);
            return vek::ButtonOk;
        }
    } seam;
    seam.form = m_form;
    vek::MessageSeam* previous = vek::setMessageSeam(&seam);
    // Catches a preview, should one open, so that it is counted and does not block the test.
    vek::test::RecordingDialogSeam dialogs;
    QTest::mouseClick(m_form->BtExcluir, Qt::LeftButton);
    vek::setMessageSeam(previous);

    QCOMPARE(seam.boxes, 1);
    QCOMPARE(dialogs.execs, 0);
    QCOMPARE(m_form->CS_Dados.recordCount(), 0);
    // Once the handler has returned, the screen acts again.
    QTest::mouseClick(m_form->BtAdicionar, Qt::LeftButton);
    // The same click that was dropped during the box now adds a row, so the block ends with the
    // handler.
    QCOMPARE(m_form->CS_Dados.recordCount(), 1);
}

// Provides main() with a QApplication and runs the slots. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_FormPrincipalBehaviour)
#include "tst_FormPrincipalBehaviour.moc"
