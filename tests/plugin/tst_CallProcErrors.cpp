// Failures in the deliveries screen as CallProc opens it, in-process: they reach the error log
// with the caption the host passed and the field CallProc focused, then the box.

#include "support/RecordingMessageSeam.h"

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/text/DateTime.h"
#include "platform/core/text/RegionalSettings.h"
#include "plugin/USarvel.h"
#include "screens/ErrorLog.h"
#include "screens/FormPrincipal.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <iterator>
#include <memory>

using vek::TFormPrincipal;

extern "C" {
// Empty because no test here looks at the tokens. Default visibility keeps the symbol exportable
// even in a build that hides symbols by default.
__attribute__((visibility("default"))) void SetLibOpen(std::int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(std::int32_t) {}
}

namespace {

// Returns the raw bytes of the file. A file that cannot be opened gives an empty string, so a
// missing log shows up as a failed comparison. Binary mode keeps each CR LF pair as written.
std::string readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In Latin-1 bytes, as the screen's messages are. The box adds a suffix to this text, the log does
// not.
const std::string kEmptyListMessage =
    "CS_Dados: N\xE3o \xE9 poss\xEDvel realizar esta opera\xE7\xE3o em um arquivo vazio";

} // namespace

class tst_CallProcErrors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void failureInTheOpenedScreen();
    void newestScreenOwnsTheHookUntilItCloses();

private:
    TFormPrincipal* openScreen(const char* caption, const QString& logFolder);

    QByteArray m_database;
    // Owns the host windows in the order they were opened, so back() is the newest. The screens
    // are their children and are destroyed with them.
    std::vector<std::unique_ptr<QWidget>> m_hosts;
};

void tst_CallProcErrors::initTestCase()
{
    m_database = qgetenv("VEK_TEST_DATABASE");
    // A failure here makes Qt Test skip every test function, so the others can use the path
    // unchecked.
    QVERIFY2(!m_database.isEmpty(), "VEK_TEST_DATABASE names the demo database");
}

void tst_CallProcErrors::cleanup()
{
    // Also runs after a failed test. The hosts go first, taking screens left open with them; only
    // then can the last check demand that no screen left its handler installed for the next test.
    m_hosts.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!vek::hasExceptionHandler());
}

TFormPrincipal* tst_CallProcErrors::openScreen(const char* caption, const QString& logFolder)
{
    auto host = std::make_unique<QWidget>();
    host->resize(800, 600);
    host->show();
    // Taken before the move, which leaves host null; the widget itself stays at the same address.
    QWidget* window = host.get();
    m_hosts.push_back(std::move(host));
    CallProc(caption, static_cast<std::uintptr_t>(window->winId()), 1, 0, m_database.constData(),
             "SYSDBA", "", nullptr);
    auto* screen = window->findChild<TFormPrincipal*>(QString(), Qt::FindDirectChildrenOnly);
    // The log is replaced once CallProc has returned, so a failure during the opening would not
    // land in logFolder. The fixed clock makes the whole record predictable. A null screen is
    // returned as it is, for the caller to check.
    if (screen)
        screen->setErrorLog(vek::ErrorLog(
            logFolder.toStdString(),
            [] { return vek::encodeDate(2026, 12, 22) + vek::encodeTime(14, 5, 9, 0); },
            vek::RegionalSettings::portugueseBrazil()));
    return screen;
}

void tst_CallProcErrors::failureInTheOpenedScreen()
{
    vek::test::RecordingMessageSeam boxes;
    QTemporaryDir folder;
    TFormPrincipal* screen = openScreen("Relat\xF3rio de Entregas", folder.path());
    QVERIFY(screen);
    QVERIFY(boxes.requests.empty());
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // check has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(m_hosts.back().get()));
    // The focus is where CallProc put it; clicking a tool button leaves it there.
    QTRY_COMPARE(QApplication::focusWidget(), screen->EPedido);
    // "Exclui Item" on the empty list.
    QTest::mouseClick(screen->BtExcluir, Qt::LeftButton);

    QCOMPARE(boxes.requests.size(), std::size_t(1));
    // The literal is split before "es" because "e" is a hexadecimal digit and would be read as
    // part of the \xF5 escape.
    QCOMPARE(boxes.requests[0].text, kEmptyListMessage +
                                         "\r\rPara mais informa\xE7\xF5"
                                         "es fale com o Administrador do Sistema");
    // Comparing the whole file also proves that exactly one record was written. The focused object
    // is EPedido, not the button that was clicked.
    QCOMPARE(readFile(folder.filePath(QStringLiteral("VEKError.log"))),
             std::string(62, '=') + "\r\n"
                                    "\r\n"
                                    "DATA/HORA............: 22/12/2026 14:05:09\r\n"
                                    "Tipo de Erro.........: EDatabaseError\r\n"
                                    "Descri\xE7\xE3o............: " +
                 kEmptyListMessage +
                 "\r\n"
                 "Objeto com foco......: EPedido\r\n"
                 "M\xF3"
                 "dulo...............: Relat\xF3rio de Entregas\r\n"
                 "\r\n");
}

void tst_CallProcErrors::newestScreenOwnsTheHookUntilItCloses()
{
    vek::test::RecordingMessageSeam boxes;
    QTemporaryDir firstFolder;
    QTemporaryDir secondFolder;
    TFormPrincipal* first = openScreen("Primeira", firstFolder.path());
    TFormPrincipal* second = openScreen("Segunda", secondFolder.path());
    QVERIFY(first && second);

    // Thrown outside both screens, so only the installed handler decides which log receives it.
    vek::guarded([] { throw vek::EConvertError("'x' is not a valid integer value"); });
    QVERIFY(!QFileInfo::exists(firstFolder.filePath(QStringLiteral("VEKError.log"))));
    QVERIFY(readFile(secondFolder.filePath(QStringLiteral("VEKError.log")))
                .find("M\xF3"
                      "dulo...............: Segunda\r\n") != std::string::npos);

    // Closing the older screen frees it and leaves the hook with the newer one.
    QPointer<TFormPrincipal> firstAlive(first);
    // close() only schedules the deletion. Without sending the deferred deletes by hand, the
    // QPointer would still be set, as no event loop runs here.
    QVERIFY(first->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(firstAlive.isNull());
    QVERIFY(vek::hasExceptionHandler());

    // Closing the newest removes it.
    QPointer<TFormPrincipal> secondAlive(second);
    QVERIFY(second->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(secondAlive.isNull());
    QVERIFY(!vek::hasExceptionHandler());
    // The one box belongs to the conversion error: neither opening nor closing the two screens
    // showed another.
    QCOMPARE(boxes.requests.size(), std::size_t(1));
}

QTEST_MAIN(tst_CallProcErrors)
#include "tst_CallProcErrors.moc"
