// A host executable that exports neither SetLibOpen nor ResetLibOpen: the screen opens and
// closes all the same, and nothing is reported.

#include "ModalBoxCatcher.h"

#include "host/PluginLibrary.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <dlfcn.h>

#include <memory>

// Opens one screen through callProc in a plain widget and closes it, in a process where neither
// reporting function can be found. The box catcher stands ready before the call and is read after
// the screen is gone, so it covers opening and closing alike.
class tst_HostWithoutExports : public QObject
{
    Q_OBJECT

private slots:
    void opensAndClosesSilently();
};

void tst_HostWithoutExports::opensAndClosesSilently()
{
    // Looked up before the plugin is loaded, so the answer concerns the executable and its
    // start-up libraries alone.
    QVERIFY(!dlsym(RTLD_DEFAULT, "SetLibOpen"));
    QVERIFY(!dlsym(RTLD_DEFAULT, "ResetLibOpen"));
    const vek::PluginLibrary plugin(qgetenv("VEK_SARVEL").toStdString());
    QWidget host;
    host.resize(800, 600);
    host.show();
    vek::test::ModalBoxCatcher boxes;
    const QByteArray database = qgetenv("VEK_TEST_DATABASE");
    vek::CallProcArguments arguments;
    arguments.caption = "Entregas";
    arguments.parent = static_cast<std::uintptr_t>(host.winId());
    arguments.token = 5;
    arguments.database = database.constData();
    arguments.user = "SYSDBA";
    plugin.callProc(arguments);
    const QList<QWidget*> screens = host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(screens.size(), 1);
    QPointer<QWidget> screen = screens.first();
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("Grupo1"))->isVisible());
    QVERIFY(screen->close());
    // No event loop runs here, so a deferred deletion has to be delivered by hand before the
    // QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(screen.isNull());
    QVERIFY(boxes.texts.isEmpty());
}

QTEST_MAIN(tst_HostWithoutExports)
#include "tst_HostWithoutExports.moc"
