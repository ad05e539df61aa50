/*
 * Sends real key presses and clicks to a small window and follows each failure from the throw,
 * through vek::guarded, to the handler the window installed, which writes a log record and then
 * shows a box. The edit throws a conversion error and the button a database error or an abort, so
 * both kinds of event are covered. A recording seam takes the place of the box except in the one
 * test that looks at the real Qt box. The installed handler and the message seam are shared by the
 * whole process, so each test has to leave them as it found them.
 */
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/NumberConversions.h"
#include "platform/qt/dialogs/FocusTracker.h"
#include "platform/qt/dialogs/QtMessageSeam.h"
#include "platform/qt/text/QtText.h"
#include "screens/ErrorLog.h"
#include "support/RecordingMessageSeam.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Opened in binary mode so that the \r\n line ends arrive unchanged on every platform, since the
// tests compare the log byte for byte. A file that cannot be opened reads as an empty string.
std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An order field whose Enter converts its text, as the screen's look-up does.
class PedidoEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // The guard wraps the whole handler because an exception must not travel through Qt's event
    // dispatch. When the conversion throws, the base class never sees the key.
    void keyPressEvent(QKeyEvent* event) override
    {
        vek::guarded([&] {
            if (event->key() == Qt::Key_Return)
                vek::strToInt(vek::qt::toCp1252(text()));
            QLineEdit::keyPressEvent(event);
        });
    }
};

// A window wired to the hook the way a screen of the module is: its creation installs a
// handler that logs the failure with the window's own focused child and caption, then shows
// the box; its destruction removes the handler if it still is this window's.
class HookWindow : public QWidget
{
public:
    // The clock given to the log always answers 22/12/2026 14:05:09, which lets the tests spell
    // out whole records. The handler is installed last, when the tracker that handle() reads
    // already exists.
    explicit HookWindow(const QString& logFolder)
        : m_log(logFolder.toStdString(),
                [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
                vek::RegionalSettings::portugueseBrazil())
    {
        setWindowTitle(QStringLiteral("Relat\u00F3rio de Entregas"));
        auto* layout = new QVBoxLayout(this);
        pedido = new PedidoEdit(this);
        pedido->setObjectName(QStringLiteral("EPedido"));
        button = new QPushButton(QStringLiteral("Excluir"), this);
        button->setObjectName(QStringLiteral("BtExcluir"));
        // A flat tool button of the screen: clicking it leaves the focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(pedido);
        layout->addWidget(button);
        // The throw happens inside the guard, within the clicked signal, so it is caught before it
        // can unwind into Qt. abortOnClick is read at each click, so a test can set it after the
        // window is built.
        connect(button, &QPushButton::clicked, this, [this] {
            vek::guarded([this] {
                if (abortOnClick)
                    throw vek::EAbort();
                throw vek::EDatabaseError("CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta "
                                          "opera\xE7\xE3o em um arquivo vazio");
            });
        });
        m_tracker = new vek::qt::FocusTracker(this);
        // The token identifies this installation. The destructor hands it back, so a handler
        // installed later by another window is left alone.
        m_token = vek::installExceptionHandler(
            [this](const std::string&, const vek::Exception& failure) { handle(failure); });
    }
    // The handler captures this, so it has to be gone before the members it uses are destroyed.
    ~HookWindow() override { vek::removeExceptionHandler(m_token); }

    PedidoEdit* pedido = nullptr;
    QPushButton* button = nullptr;
    bool abortOnClick = false;

private:
    // Writes the record first and shows the box second: a modal box blocks until it is closed, and
    // the record must be on disk by then. The focused name comes from the tracker and not from
    // QApplication, because another window may have the focus at that moment.
    void handle(const vek::Exception& failure)
    {
        m_log.write(failure.what(), failure.className(),
                    vek::qt::toCp1252(m_tracker->lastFocusedName()),
                    vek::qt::toCp1252(windowTitle()));
        vek::showMessage(vek::MessageKind::Information, vek::applicationTitle(),
                         vek::errorBoxText(failure.what()));
    }

    vek::ErrorLog m_log;
    vek::qt::FocusTracker* m_tracker = nullptr;
    int m_token = 0;
};

// Split after \xF5 because the e of "es" would otherwise be read as part of the hex escape.
const std::string kAdvice = "Para mais informa\xE7\xF5"
                            "es fale com o Administrador do Sistema";

} // namespace

// Failures raised inside real key and mouse events of a window reach the installed handler
// through the guard, with the window's focused child named, and never escape.
class tst_ExceptionHook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyHandlerFailureIsLoggedAndShown();
    void buttonClickFailureNamesTheFocusedEdit();
    void realBoxShowsLineBreaksAfterTheRecordIsWritten();
    void unopenableLogStillShowsTheBox();
    void abortReachesNoOne();
    void destructionRemovesOnlyItsOwnHandler();

private:
    void focusPedido();
    // The path where the window's log is expected. One test puts a directory there to make opening
    // it fail.
    QString logPath() const { return m_folder->filePath(QStringLiteral("VEKError.log")); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<HookWindow> m_window;
};

void tst_ExceptionHook::init()
{
    // A new folder for each test means the log holds only that test's records, so whole files can
    // be compared.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_window = std::make_unique<HookWindow>(m_folder->path());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_ExceptionHook::cleanup()
{
    // The window, which owns the log, goes before the folder its file lies in. The check then
    // proves that its destructor took the handler away; after the last test the windows are
    // already gone and the reset does nothing.
    m_window.reset();
    m_folder.reset();
    QVERIFY(!vek::hasExceptionHandler());
}

// The log names the window's last focused child, so a test that expects EPedido in a record calls
// this first.
void tst_ExceptionHook::focusPedido()
{
    m_window->activateWindow();
    m_window->pedido->setFocus();
    QTRY_VERIFY(m_window->pedido->hasFocus());
}

void tst_ExceptionHook::keyHandlerFailureIsLoggedAndShown()
{
    // The recorder answers for the box only while it is in scope, so it is made before any key is
    // pressed. Otherwise a real modal box would stop the test.
    vek::test::RecordingMessageSeam boxes;
    focusPedido();
    QTest::keyClicks(m_window->pedido, QStringLiteral("12a"));
    QTest::keyClick(m_window->pedido, Qt::Key_Return);

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QCOMPARE(boxes.requests[0].kind, vek::MessageKind::Information);
    QCOMPARE(boxes.requests[0].buttons, int(vek::ButtonOk));
    QCOMPARE(boxes.requests[0].text, "'12a' is not a valid integer value\r\r" + kAdvice);
    // A new log begins with a line of 62 equals signs and a blank line. The record follows, with
    // its labels padded by dots to one width.
    QCOMPARE(readFile(logPath()),
             std::string(62, '=') + "\r\n"
                                    "\r\n"
                                    "DATA/HORA............: 22/12/2026 14:05:09\r\n"
                                    "Tipo de Erro.........: EConvertError\r\n"
                                    "Descri\xE7\xE3o............: '12a' is not a valid integer "
                                    "value\r\n"
                                    "Objeto com foco......: EPedido\r\n"
                                    "M\xF3"
                                    "dulo...............: Relat\xF3rio de Entregas\r\n"
                                    "\r\n");
}

// The button refuses the focus, so the record must name the edit and not the button that was
// clicked.
void tst_ExceptionHook::buttonClickFailureNamesTheFocusedEdit()
{
    vek::test::RecordingMessageSeam boxes;
    focusPedido();
    QTest::mouseClick(m_window->button, Qt::LeftButton);
    // The second click shows how records are joined: the line of equals signs comes once, and a
    // line of 62 hyphens separates the first record from the second.
    QTest::mouseClick(m_window->button, Qt::LeftButton);

    const std::string message =
        "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio";
    QCOMPARE(boxes.requests.size(), std::size_t(2));
    QCOMPARE(boxes.requests[1].text, message + "\r\r" + kAdvice);
    const std::string log = readFile(logPath());
    const std::string record = "DATA/HORA............: 22/12/2026 14:05:09\r\n"
                               "Tipo de Erro.........: EDatabaseError\r\n"
                               "Descri\xE7\xE3o............: " +
                               message +
                               "\r\n"
                               "Objeto com foco......: EPedido\r\n"
                               "M\xF3"
                               "dulo...............: Relat\xF3rio de Entregas\r\n"
                               "\r\n";
    QCOMPARE(log, std::string(62, '=') + "\r\n\r\n" + record + "\r\n" + std::string(62, '-') +
                      "\r\n\r\n" + record);
}

void tst_ExceptionHook::realBoxShowsLineBreaksAfterTheRecordIsWritten()
{
    vek::qt::QtMessageSeam seam;
    // The seam is a local object, so the previous one must be back before this function returns.
    // For that reason the findings are kept in variables and checked only after the restore, since
    // a failed check returns at once.
    vek::MessageSeam* previous = vek::setMessageSeam(&seam);
    focusPedido();

    QString shownText;
    bool recordWasThere = false;
    bool boxHadFocus = false;
    std::size_t nestedBoxes = 0;
    // The box is modal: look at it from inside its own event loop, then close it.
    QTimer poll;
    // Counts the polls that found no message box. At 10 ms each, 300 of them are about three
    // seconds, after which any other modal window is closed so that the test can end.
    int ticks = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Never wait on a modal window that is not the expected box.
            if (++ticks > 300 && QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
            return;
        }
        poll.stop();
        shownText = box->text();
        // Read while the box is still open, which proves that the record was written before the
        // box and not after it.
        recordWasThere = readFile(logPath()).find("Objeto com foco......: EPedido\r\n") !=
                         std::string::npos;
        boxHadFocus = box->isAncestorOf(QApplication::focusWidget());
        // A failure raised while the box has the focus still names the window's own child.
        {
            // The nested recorder takes over for this block, so the second failure does not open
            // another real box on top of the first.
            vek::test::RecordingMessageSeam nested;
            vek::guarded([] { throw vek::EConvertError("while the box is up"); });
            nestedBoxes = nested.requests.size();
        }
        // Ends the box's event loop, and with it the key press that has been waiting for it.
        box->button(QMessageBox::Ok)->click();
    });
    // Started before the key press, because that call does not return until the box is closed.
    poll.start(10);
    QTest::keyClicks(m_window->pedido, QStringLiteral("x"));
    QTest::keyClick(m_window->pedido, Qt::Key_Return);
    vek::setMessageSeam(previous);

    // The message text separates its parts with \r\r, and the Qt box must show them as two line
    // feeds.
    QCOMPARE(shownText, QStringLiteral("'x' is not a valid integer value\n\nPara mais "
                                       "informa\u00E7\u00F5es fale com o Administrador do "
                                       "Sistema"));
    QVERIFY(recordWasThere);
    QVERIFY(boxHadFocus);
    QCOMPARE(nestedBoxes, std::size_t(1));
    // The failure raised during the box was logged after the first one, so its record is at the
    // end of the file.
    QVERIFY(readFile(logPath()).ends_with("Descri\xE7\xE3o............: while the box is up\r\n"
                                          "Objeto com foco......: EPedido\r\n"
                                          "M\xF3"
                                          "dulo...............: Relat\xF3rio de Entregas\r\n"
                                          "\r\n"));
}

void tst_ExceptionHook::unopenableLogStillShowsTheBox()
{
    // A directory with the log's own name makes opening the file fail, whatever rights the user
    // has.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("VEKError.log")));
    vek::test::RecordingMessageSeam boxes;
    focusPedido();
    QTest::mouseClick(m_window->button, Qt::LeftButton);
    QCOMPARE(boxes.requests.size(), std::size_t(1));
    QVERIFY(QFileInfo(logPath()).isDir());
    QVERIFY(QDir(logPath()).isEmpty());
    // Exactly one entry, the directory itself, so the log did not fall back to a file of another
    // name.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

// An EAbort ends the action silently: the guard catches it, but neither the handler nor the seam
// hears of it.
void tst_ExceptionHook::abortReachesNoOne()
{
    vek::test::RecordingMessageSeam boxes;
    m_window->abortOnClick = true;
    QTest::mouseClick(m_window->button, Qt::LeftButton);
    QVERIFY(boxes.requests.empty());
    QVERIFY(!QFileInfo::exists(logPath()));
}

void tst_ExceptionHook::destructionRemovesOnlyItsOwnHandler()
{
    vek::test::RecordingMessageSeam boxes;
    QTemporaryDir otherFolder;
    auto newer = std::make_unique<HookWindow>(otherFolder.path());
    // The older window goes first: the hook still leads to the newer one.
    m_window.reset();
    // The newer window installed its handler last, so the older window's token no longer matches
    // and its destructor must change nothing.
    QVERIFY(vek::hasExceptionHandler());
    QTest::mouseClick(newer->button, Qt::LeftButton);
    QVERIFY(QFileInfo::exists(otherFolder.filePath(QStringLiteral("VEKError.log"))));
    newer.reset();
    QVERIFY(!vek::hasExceptionHandler());

    // With no handler, a failure shows its plain message and writes nothing.
    vek::guarded([] { throw vek::EConvertError("plain"); });
    // The first request came from the newer window's button. The second comes without a handler,
    // so its text has no advice added.
    QCOMPARE(boxes.requests.size(), std::size_t(2));
    QCOMPARE(boxes.requests[1].text, std::string("plain"));
}

QTEST_MAIN(tst_ExceptionHook)
#include "tst_ExceptionHook.moc"
