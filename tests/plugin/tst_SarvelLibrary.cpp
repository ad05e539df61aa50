// libSarvel.so loaded as a host loads it, in a host that exports SetLibOpen and ResetLibOpen.

#include "ModalBoxCatcher.h"

#include "host/PluginLibrary.h"

#include "support/HostWindows.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

using vek::test::closeScreen;

namespace {

// The tokens in the order the two exported functions receive them. cleanup() empties both lists
// after each test, which lets a test compare a whole list with what it caused itself.
std::vector<int> g_opened;
std::vector<int> g_closed;

} // namespace

extern "C" {
// C linkage keeps the name unmangled and default visibility lets it be exported, as a lookup by
// plain name needs.
__attribute__((visibility("default"))) void SetLibOpen(std::int32_t token)
{
    g_opened.push_back(token);
}
__attribute__((visibility("default"))) void ResetLibOpen(std::int32_t token)
{
    g_closed.push_back(token);
}
}

// initTestCase loads the library once, and the tests share it. Test slots run in the order
// declared here: newPositionBeforeAnyScreen has to stay ahead of those that open screens, because
// it needs a module that has not shown one yet.
class tst_SarvelLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newPositionBeforeAnyScreen();
    void menuTexts_data();
    void menuTexts();
    void oldStringReleased();
    void iconIndices();
    void opensInsideHostWindow_data();
    void opensInsideHostWindow();
    void nullTexts();
    void failingConnect();
    void twoScreensReportNewestToken();
    void newPositionShowsNewestScreen();
    void newPositionAfterLastClosed();
    void cleanup();

private:
    QWidget* openHost(int width, int height = 600) { return m_hosts.open(width, height); }
    QWidget* openScreen(QWidget* host, std::int32_t token, const char* database,
                        const char* caption = "Entregas", const char* user = "SYSDBA",
                        const char* password = "");

    // Declared before m_hosts and therefore destroyed after it: the host windows go while the
    // library object still exists.
    std::unique_ptr<vek::PluginLibrary> m_plugin;
    vek::test::HostWindows m_hosts;
    QByteArray m_database;
};

// The module is given the parent as a native window id, and winId() creates that window if the
// host has none yet. callProc runs inside the callable handed to openedChild, which returns the
// child widget that serves as the screen.
QWidget* tst_SarvelLibrary::openScreen(QWidget* host, std::int32_t token, const char* database,
                                       const char* caption, const char* user,
                                       const char* password)
{
    vek::CallProcArguments arguments;
    arguments.caption = caption;
    arguments.parent = static_cast<std::uintptr_t>(host->winId());
    arguments.token = token;
    arguments.database = database;
    arguments.user = user;
    arguments.password = password;
    return vek::test::openedChild<QWidget>(host, [&] { m_plugin->callProc(arguments); });
}

void tst_SarvelLibrary::initTestCase()
{
    m_database = qgetenv("VEK_TEST_DATABASE");
    QVERIFY2(!m_database.isEmpty(), "VEK_TEST_DATABASE names the demo database");
    m_plugin = std::make_unique<vek::PluginLibrary>(qgetenv("VEK_SARVEL").toStdString());
}

void tst_SarvelLibrary::newPositionBeforeAnyScreen()
{
    QCOMPARE(m_plugin->newPosition(), 0u);
    // The call must not bring up a window of its own when there is no screen to place.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_SarvelLibrary::menuTexts_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("prefix");
    // The prefix counts bytes, not characters: 21 UTF-16 units make 42, and the category's 10 make
    // 20.
    QTest::newRow("Description") << true << QStringLiteral("Relat\u00F3rio de Entregas") << 42;
    QTest::newRow("Category") << false << QStringLiteral("Relat\u00F3rios") << 20;
}

void tst_SarvelLibrary::menuTexts()
{
    QFETCH(bool, description);
    QFETCH(QString, text);
    QFETCH(int, prefix);
    const auto& entries = m_plugin->entryPoints();
    // The slot must start out null or hold a valid string, since the entry points release what
    // they find in it.
    char16_t* slot = nullptr;
    (description ? entries.description : entries.category)(&slot);
    QVERIFY(slot);
    std::uint32_t byteLength = 0;
    // The byte length lies in the four bytes just before the text; memcpy reads it without an
    // aliasing problem.
    std::memcpy(&byteLength, reinterpret_cast<const unsigned char*>(slot) - 4, 4);
    QCOMPARE(static_cast<int>(byteLength), prefix);
    QCOMPARE(static_cast<qsizetype>(entries.sysStringLen(slot)), text.size());
    QCOMPARE(QString::fromUtf16(slot, entries.sysStringLen(slot)), text);
    // The terminator follows the text but is not counted in the prefix.
    QCOMPARE(slot[text.size()], u'\0');
    entries.sysFreeString(slot);
}

void tst_SarvelLibrary::oldStringReleased()
{
    const auto& entries = m_plugin->entryPoints();
    // 8000 units take 16000 bytes, far more than the 21-unit text that replaces them, so a release
    // shows as a net drop in the allocator's bytes in use.
    char16_t* slot = entries.sysAllocStringLen(nullptr, 8000);
    char16_t* old = slot;
    const std::size_t before = mallinfo2().uordblks;
    entries.description(&slot);
    const std::size_t after = mallinfo2().uordblks;
    // The allocator may hand the freed address out again, so an unchanged pointer is accepted if
    // the length is that of the new text.
    QVERIFY(slot != old || entries.sysStringLen(slot) == 21);
    QCOMPARE(entries.sysStringLen(slot), 21u);
    // Under the sanitizers the allocator keeps its own books, and a string left behind is a leak.
    if (before != 0)
        QVERIFY2(after < before, "the string the slot held was released");
    entries.sysFreeString(slot);
}

void tst_SarvelLibrary::iconIndices()
{
    QCOMPARE(m_plugin->selectIcon(), 24);
    QCOMPARE(m_plugin->categoryIcon(), 8);
    // The indices are asked for again with a screen open, as they must not depend on one.
    QWidget* screen = openScreen(openHost(800), 3, m_database.constData());
    QVERIFY(screen);
    QCOMPARE(m_plugin->selectIcon(), 24);
    QCOMPARE(m_plugin->categoryIcon(), 8);
    closeScreen(screen);
}

void tst_SarvelLibrary::opensInsideHostWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // The panel is centred: (800 - 719) / 2 is 40.5, expected as 41, and (1025 - 719) / 2 is
    // exactly 153.
    QTest::newRow("800") << 800 << 41;
    QTest::newRow("1025") << 1025 << 153;
}

void tst_SarvelLibrary::opensInsideHostWindow()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QWidget* host = openHost(width, 600);
    vek::test::ModalBoxCatcher boxes;
    // The caption travels as single-byte text: the byte F3 has to arrive as U+00F3 in the title,
    // which decoding as UTF-8 would not give.
    QWidget* screen = openScreen(host, 5, m_database.constData(), "Relat\xF3rio de Entregas");
    QVERIFY(screen);
    QCOMPARE(screen->parentWidget(), host);
    QCOMPARE(screen->geometry(), host->rect());
    QVERIFY(screen->isVisible());
    QCOMPARE(screen->windowTitle(), QStringLiteral("Relat\u00F3rio de Entregas"));
    auto* panel = screen->findChild<QWidget*>(QStringLiteral("Grupo1"));
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), QPoint(left, 35));
    QCOMPARE(panel->width(), 719);
    QCOMPARE(screen->focusWidget(), screen->findChild<QWidget*>(QStringLiteral("EPedido")));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(g_opened, std::vector<int>{5});
    // Nothing may be reported as closed while the screen is still open.
    QVERIFY(g_closed.empty());

    // The screen follows the host window's size.
    host->resize(width + 100, 500);
    QCOMPARE(screen->geometry(), host->rect());

    closeScreen(screen);
    QCOMPARE(g_closed, std::vector<int>{5});
}

void tst_SarvelLibrary::nullTexts()
{
    // The embedded engine takes the empty user name and password of a host that passes none.
    QWidget* host = openHost(800);
    vek::test::ModalBoxCatcher boxes;
    QWidget* screen = openScreen(host, 4, m_database.constData(), nullptr, nullptr, nullptr);
    QVERIFY(screen);
    QCOMPARE(screen->windowTitle(), QString());
    QCOMPARE(g_opened, std::vector<int>{4});
    closeScreen(screen);
}

void tst_SarvelLibrary::failingConnect()
{
    QWidget* host = openHost(800);
    vek::test::ModalBoxCatcher boxes;
    // The process id keeps the name apart from that of another run at the same time.
    const QByteArray missing = QFile::encodeName(QDir::temp().filePath(
        QStringLiteral("vek-missing-%1.fdb").arg(QCoreApplication::applicationPid())));
    QWidget* screen = openScreen(host, 6, missing.constData());
    QVERIFY2(screen, "the screen stays after the failure");
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("M\u00F3dulo iniciando com recursos limitados.")});
    // value(0) yields a default instead of asserting if no box was caught.
    QCOMPARE(boxes.icons.value(0), QMessageBox::Information);
    QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("Grupo1"))->isVisible());
    // The token is reported although the connection failed, so the closing report below still has
    // its counterpart.
    QCOMPARE(g_opened, std::vector<int>{6});
    closeScreen(screen);
    QCOMPARE(g_closed, std::vector<int>{6});
}

void tst_SarvelLibrary::twoScreensReportNewestToken()
{
    QWidget* first = openScreen(openHost(800), 5, m_database.constData());
    QWidget* second = openScreen(openHost(900), 7, m_database.constData());
    QVERIFY(first && second && first != second);
    QCOMPARE(g_opened, (std::vector<int>{5, 7}));
    closeScreen(first);
    // The closing report carries the newest token, not that of the screen being closed: closing
    // the screen opened with 5 reports 7, and closing the other reports 7 again. The tokens in
    // g_closed therefore don't tell which screen went.
    QCOMPARE(g_closed, std::vector<int>{7});
    QVERIFY(second->isVisible());
    closeScreen(second);
    QCOMPARE(g_closed, (std::vector<int>{7, 7}));
}

void tst_SarvelLibrary::newPositionShowsNewestScreen()
{
    QWidget* host = openHost(800);
    QWidget* first = openScreen(host, 1, m_database.constData());
    QWidget* second = openScreen(host, 2, m_database.constData());
    QVERIFY(first && second);
    // Both screens are shrunk first, so that a refit shows: only the newest may grow back to the
    // host's rectangle, while the first keeps its 10 by 10.
    first->setGeometry(0, 0, 10, 10);
    second->setGeometry(0, 0, 10, 10);
    QCOMPARE(m_plugin->newPosition(), 0u);
    QCOMPARE(second->geometry(), host->rect());
    QVERIFY(second->isVisible());
    QCOMPARE(first->geometry(), QRect(0, 0, 10, 10));
    closeScreen(first);
    closeScreen(second);
}

void tst_SarvelLibrary::newPositionAfterLastClosed()
{
    QWidget* host = openHost(800);
    QWidget* screen = openScreen(host, 9, m_database.constData());
    QVERIFY(screen);
    closeScreen(screen);
    QCOMPARE(m_plugin->newPosition(), 0u);
    // With its last screen closed, the module must neither bring it back nor create another in the
    // host.
    QVERIFY(host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

// Runs after each test, a failed one included, so hosts left open by an early return go here. They
// are cleared before the lists, so that a token reported while they go is wiped too and can't
// reach the next test.
void tst_SarvelLibrary::cleanup()
{
    m_hosts.clear();
    g_opened.clear();
    g_closed.clear();
}

QTEST_MAIN(tst_SarvelLibrary)
#include "tst_SarvelLibrary.moc"
