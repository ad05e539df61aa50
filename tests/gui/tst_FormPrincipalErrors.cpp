/*
 * Makes the deliveries screen fail through clicks, key presses and guarded calls, then checks the
 * message box caught by a recording seam and the text written to VEKError.log. Each test starts
 * with a fresh screen from init, whose log goes to a temporary folder and takes its time from a
 * fixed clock, so whole files can be compared byte for byte. A test puts its recording seam in
 * place before it causes a failure, and usually focuses EPedido first because the record names the
 * focused child. The exception handler is shared by the whole process, so cleanup frees the screen
 * and verifies that no handler stays behind.
 */
#include "screens/FormPrincipal.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/StateFolder.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/DataSetListener.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/dataset/StringField.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/qt/text/QtText.h"
#include "screens/ErrorLog.h"
#include "support/RecordingDialogSeam.h"
#include "support/RecordingMessageSeam.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <iterator>
#include <memory>

using vek::TFormPrincipal;

namespace {

// Binary mode keeps the CR LF pairs that the expected texts spell out. A file that cannot be
// opened gives an empty string, so a missing log fails the comparison in the caller.
std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of code page 1252, one for each accented letter. The literal is split after \xF5 because a
// hex escape swallows every hex digit that follows, and the "e" of "es" is one.
const std::string kAdvice = "Para mais informa\xE7\xF5"
                            "es fale com o Administrador do Sistema";
const std::string kEmptyListMessage =
    "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio";

// Builds one log entry with its closing blank line. The rulers are left to the caller: 62 "="
// ahead of the first record of a file, 62 "-" between two records.
std::string record(const std::string& errorType, const std::string& description,
                   const std::string& focusedObject, const std::string& module)
{
    // The time must match the clock that openScreen hands to the log. "M\xF3" is cut off from
    // "dulo" because "d" is a hex digit too.
    return "DATA/HORA............: 22/12/2026 14:05:09\r\n"
           "Tipo de Erro.........: " + errorType + "\r\n"
           "Descri\xE7\xE3o............: " + description + "\r\n"
           "Objeto com foco......: " + focusedObject + "\r\n"
           "M\xF3" "dulo...............: " + module + "\r\n"
           "\r\n";
}

} // namespace

// The deliveries screen as the application-wide exception hook: failures of its events are
// logged with its focused child and caption, then shown.
class tst_FormPrincipalErrors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logLiesBesideTheExecutable();
    void clickFailureIsLoggedThenShown();
    void keyFailuresAppendFirstAndSecondRecords();
    void failureInAnotherWindowNamesTheScreensChild();
    void unopenableLogStillShowsTheBox();
    void noFocusedChildLeavesTheObjectEmpty();
    void hookBelongsToTheNewestScreen();
    void failedAddPostsNoHalfRecord_data();
    void failedAddPostsNoHalfRecord();

private:
    std::unique_ptr<TFormPrincipal> openScreen(const QString& caption, const QString& folder);
    void focusPedido(TFormPrincipal& screen);
    QString logPath() const { return m_folder->filePath(QStringLiteral("VEKError.log")); }

    // Declared before m_screen, so the screen is destroyed first and its log folder outlives it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TFormPrincipal> m_screen;
};

std::unique_ptr<TFormPrincipal> tst_FormPrincipalErrors::openScreen(const QString& caption,
                                                                   const QString& folder)
{
    auto screen = std::make_unique<TFormPrincipal>();
    // The unique_ptr owns the screen; if closing deleted it as well, it would be freed twice.
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->setWindowTitle(caption);
    // Date and time are added into one value, 22/12/2026 14:05:09, the moment that record()
    // prints.
    screen->setErrorLog(vek::ErrorLog(
        folder.toStdString(),
        [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
        vek::RegionalSettings::portugueseBrazil()));
    screen->Grupo1->show();
    screen->show();
    return screen;
}

void tst_FormPrincipalErrors::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_screen = openScreen(QString::fromUtf8("Relatório de Entregas"), m_folder->path());
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    // The test installs no handler itself, so finding one shows that opening the screen did.
    QVERIFY(vek::hasExceptionHandler());
}

void tst_FormPrincipalErrors::cleanup()
{
    // The screen goes before the folder that holds its log, and the handler must go with it.
    m_screen.reset();
    m_folder.reset();
    QVERIFY(!vek::hasExceptionHandler());
}

void tst_FormPrincipalErrors::focusPedido(TFormPrincipal& screen)
{
    // A widget has keyboard focus only in the active window, and activation arrives through the
    // event loop, hence the polling check.
    screen.activateWindow();
    screen.EPedido->setFocus();
    QTRY_VERIFY(screen.EPedido->hasFocus());
}

void tst_FormPrincipalErrors::logLiesBesideTheExecutable()
{
    // A screen of its own, because init has already replaced the error log of m_screen.
    TFormPrincipal screen;
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(screen.errorLog().path(), vek::executableFolder() + "VEKError.log");
    // Where the journal goes too when the executable's folder cannot be written.
    QVERIFY(!vek::userStateFolder("vek").empty());
    QCOMPARE(screen.errorLog().fallbackPath(), vek::userStateFolder("vek") + "VEKError.log");
}

void tst_FormPrincipalErrors::clickFailureIsLoggedThenShown()
{
    vek::test::RecordingMessageSeam boxes;
    bool recordBeforeBox = false;
    // Stands in front of the recorder and reads the log at the moment the box is requested, so the
    // flag turns true only if the record was already on disk. The request is then passed on and
    // still gets counted.
    struct LogChecker : vek::MessageSeam
    {
        vek::MessageSeam* next;
        QString path;
        bool* seen;
        int show(const vek::MessageRequest& request) override
        {
            *seen = readFile(path).find(kEmptyListMessage) != std::string::npos;
            return next->show(request);
        }
    } checker;
    checker.next = &boxes;
    checker.path = logPath();
    checker.seen = &recordBeforeBox;
    vek::MessageSeam* previous = vek::setMessageSeam(&checker);

    focusPedido(*m_screen);
    // A real click on "Exclui Item", whose handler deletes from the empty list.
    QTest::mouseClick(m_screen->BtExcluir, Qt::LeftButton);
    // Restored ahead of the checks: a failing QCOMPARE returns at once and would leave the seam
    // pointing at a dead local.
    vek::setMessageSeam(previous);

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QCOMPARE(boxes.requests[0].kind, vek::MessageKind::Information);
    QCOMPARE(boxes.requests[0].buttons, int(vek::ButtonOk));
    QCOMPARE(boxes.requests[0].text, kEmptyListMessage + "\r\r" + kAdvice);
    QVERIFY(recordBeforeBox);
    // The record carries the bare message, without the advice added in the box, and names EPedido
    // although the button was clicked.
    QCOMPARE(readFile(logPath()),
             std::string(62, '=') + "\r\n\r\n" +
                 record("EDatabaseError", kEmptyListMessage, "EPedido",
                        "Relat\xF3rio de Entregas"));
}

void tst_FormPrincipalErrors::keyFailuresAppendFirstAndSecondRecords()
{
    vek::test::RecordingMessageSeam boxes;
    focusPedido(*m_screen);
    // The order field's key-down handler converts the typed order number on Enter.
    m_screen->EPedido->setOnKeyDown([this](QObject*, vek::TKey& key, vek::TShiftState) {
        // Key 13 is Enter; typing "1", "2" and "a" passes through without a conversion.
        if (key == 13)
            vek::strToInt(vek::qt::toCp1252(m_screen->EPedido->text()));
    });
    QTest::keyClicks(m_screen->EPedido, QStringLiteral("12a"));
    QTest::keyClick(m_screen->EPedido, Qt::Key_Return);
    focusPedido(*m_screen);
    m_screen->EPedido->clear();
    QTest::keyClick(m_screen->EPedido, Qt::Key_Return);

    QCOMPARE(boxes.requests.size(), std::size_t(2));
    QCOMPARE(boxes.requests[0].text, "'12a' is not a valid integer value\r\r" + kAdvice);
    QCOMPARE(boxes.requests[1].text, "'' is not a valid integer value\r\r" + kAdvice);
    // The "=" ruler appears once. The second record follows an extra line break, the "-" ruler and
    // a blank line.
    QCOMPARE(readFile(logPath()),
             std::string(62, '=') + "\r\n\r\n" +
                 record("EConvertError", "'12a' is not a valid integer value", "EPedido",
                        "Relat\xF3rio de Entregas") +
                 "\r\n" + std::string(62, '-') + "\r\n\r\n" +
                 record("EConvertError", "'' is not a valid integer value", "EPedido",
                        "Relat\xF3rio de Entregas"));
}

void tst_FormPrincipalErrors::failureInAnotherWindowNamesTheScreensChild()
{
    vek::test::RecordingMessageSeam boxes;
    focusPedido(*m_screen);
    // A window of the module owned by the screen, as the report preview is, with the focus.
    QDialog dialog(m_screen.get());
    auto* button = new QPushButton(QStringLiteral("Fechar"), &dialog);
    button->setObjectName(QStringLiteral("BtFechar"));
    // The throw happens inside guarded, so it reaches the handler and does not escape into Qt's
    // event delivery.
    connect(button, &QPushButton::clicked, &dialog,
            [] { vek::guarded([] { throw vek::EHttpError("Couldn't connect to server", 7); }); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    // BtFechar holds the focus at the time of the failure, yet object and module are still the
    // screen's own: EPedido and its caption.
    QCOMPARE(readFile(logPath()),
             std::string(62, '=') + "\r\n\r\n" +
                 record("EHttpError", "Couldn't connect to server", "EPedido",
                        "Relat\xF3rio de Entregas"));
}

void tst_FormPrincipalErrors::unopenableLogStillShowsTheBox()
{
    // A directory with the log's name cannot be opened as a file, whatever rights the test runs
    // with.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("VEKError.log")));
    vek::test::RecordingMessageSeam boxes;
    focusPedido(*m_screen);
    vek::guarded([] { throw vek::EConvertError("'12a' is not a valid integer value"); });
    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QCOMPARE(boxes.requests[0].text, "'12a' is not a valid integer value\r\r" + kAdvice);
    // The directory is still there, empty and alone in the folder, so nothing was written under
    // another name either.
    QVERIFY(QFileInfo(logPath()).isDir());
    QVERIFY(QDir(logPath()).isEmpty());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

void tst_FormPrincipalErrors::noFocusedChildLeavesTheObjectEmpty()
{
    vek::test::RecordingMessageSeam boxes;
    focusPedido(*m_screen);
    // A newer screen none of whose children has had the focus: the older one's does not count.
    QTemporaryDir newerFolder;
    // Never shown, so none of its children can have taken the focus.
    TFormPrincipal newer;
    newer.setAttribute(Qt::WA_DeleteOnClose, false);
    newer.setWindowTitle(QStringLiteral("Entregas"));
    newer.setErrorLog(vek::ErrorLog(
        newerFolder.path().toStdString(),
        [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
        vek::RegionalSettings::portugueseBrazil()));
    vek::guarded([] { throw vek::EZlibError("", -3); });

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    // With an empty message the box text starts directly with the two carriage returns.
    QCOMPARE(boxes.requests[0].text, "\r\r" + kAdvice);
    QCOMPARE(readFile(newerFolder.filePath(QStringLiteral("VEKError.log"))),
             std::string(62, '=') + "\r\n\r\n" + record("EZlibError", "", "", "Entregas"));
}

void tst_FormPrincipalErrors::hookBelongsToTheNewestScreen()
{
    vek::test::RecordingMessageSeam boxes;
    QTemporaryDir newerFolder;
    auto newer = openScreen(QStringLiteral("Segunda"), newerFolder.path());
    QVERIFY(QTest::qWaitForWindowExposed(newer.get()));
    const QString newerLog = newerFolder.filePath(QStringLiteral("VEKError.log"));

    vek::guarded([] { throw vek::Exception("primeira"); });
    // The older screen is still open, but its log must not even be created.
    QVERIFY(!QFileInfo::exists(logPath()));
    QVERIFY(readFile(newerLog).find("M\xF3"
                                    "dulo...............: Segunda\r\n") != std::string::npos);

    // Closing the older screen leaves the hook with the newer one.
    m_screen.reset();
    QVERIFY(vek::hasExceptionHandler());
    vek::guarded([] { throw vek::Exception("segunda"); });
    QCOMPARE(boxes.requests.size(), std::size_t(2));
    QVERIFY(readFile(newerLog).find("segunda") != std::string::npos);

    // The older screen is already gone, so no handler may remain after this one.
    newer.reset();
    QVERIFY(!vek::hasExceptionHandler());
}

// Tests defined below this line run too, since Qt Test finds them through the class's meta-object.
QTEST_MAIN(tst_FormPrincipalErrors)
void tst_FormPrincipalErrors::failedAddPostsNoHalfRecord_data()
{
    QTest::addColumn<QString>("field");
    // One row per field, each with its own init and cleanup, so the copy is interrupted at each of
    // the six in turn.
    for (const char* field : {"Codigo", "Cliente", "Cidade", "Valor", "Pedido", "Tipo"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

// A copy into the list that fails during Add: the failure is shown, and the append is
// cancelled, so that Imprimir's walk through the list (its First) posts no half record.
void tst_FormPrincipalErrors::failedAddPostsNoHalfRecord()
{
    QFETCH(QString, field);
    vek::test::RecordingMessageSeam boxes;
    vek::TClientDataSet& list = m_screen->CS_Dados;
    focusPedido(*m_screen);
    // Posts one good record of type "CH", which must survive the failed add unchanged.
    QTest::mouseClick(m_screen->RCheque, Qt::LeftButton);
    QTest::mouseClick(m_screen->BtAdicionar, Qt::LeftButton);
    QCOMPARE(list.recordCount(), 1);

    // Refuses the one field's copy while a record is being appended.
    struct Refusal : vek::DataSetListener
    {
        std::string field;
        void dataSetEvent(vek::TClientDataSet& dataSet, vek::DataEvent event,
                          const vek::TField* changed) override
        {
            // The state test limits the refusal to a record being appended. For the row "Valor"
            // the box must then read "Field 'Valor' refused", followed by the advice.
            if (event == vek::DataEvent::FieldChange && changed &&
                changed->fieldName() == field && dataSet.state() == vek::TDataSetState::dsInsert)
                throw vek::EDatabaseError("Field '" + field + "' refused");
        }
    } refusal;
    refusal.field = field.toStdString();
    list.addListener(&refusal);
    QTest::mouseClick(m_screen->BtAdicionar, Qt::LeftButton);
    // Removed before the checks, because a failing one returns early and the list would keep a
    // pointer to a destroyed listener.
    list.removeListener(&refusal);

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QCOMPARE(boxes.requests[0].text, "Field '" + refusal.field + "' refused\r\r" + kAdvice);
    // Back in browse state with one record: the append was cancelled, not left pending.
    QCOMPARE(list.state(), vek::TDataSetState::dsBrowse);
    QCOMPARE(list.recordCount(), 1);

    // Stays at -1 if the dialog never runs, which no record count can equal.
    int printed = -1;
    vek::test::RecordingDialogSeam dialogs;
    // Counts the records while the print dialog is up, then rejects it so that the click can
    // return.
    dialogs.onExec = [&](QDialog& dialog) {
        printed = list.recordCount();
        dialog.reject();
    };
    QTest::mouseClick(m_screen->BtImprimir, Qt::LeftButton);
    QCOMPARE(dialogs.execs, 1);
    QCOMPARE(printed, 1);
    QCOMPARE(list.recordCount(), 1);
    list.first();
    QCOMPARE(m_screen->CS_DadosTipo->asString(), std::string("CH"));
    // Still the single box from the failed add, so printing raised no failure.
    QCOMPARE(boxes.requests.size(), std::size_t(1));
}

#include "tst_FormPrincipalErrors.moc"
