#include "host/DemoSession.h"

#include "host/DemoScript.h"
#include "host/HostMainWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vek {
namespace {

class DemoFailure
{
public:
    explicit DemoFailure(QString message) : message(std::move(message)) {}
    QString message;
};

QPointer<QWidget> g_hostWindow;

QWidget* focused()
{
    // A window manager gives the activation back to the host window when a box closes; the
    // offscreen platform does not.
    if (!QApplication::activeWindow() && g_hostWindow) {
        g_hostWindow->activateWindow();
        QApplication::setActiveWindow(g_hostWindow);
    }
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        throw DemoFailure(QStringLiteral("no control has the keyboard focus"));
    return widget;
}

// Lets the event loop run for a while, as the pause between a user's keys does: timers (the
// box answerer), repaints and queued events run meanwhile.
void pause(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (!deadline.hasExpired());
}

// One key pressed and released on the control that has the focus, through Qt's event
// delivery as the platform's key events go (a key the control ignores goes on to its parent).
// A press that opens a box returns once the box is answered.
void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString())
{
    pause(kDemoKeyDelayMs);
    QPointer<QWidget> target(focused());
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

void press(Qt::Key key)
{
    const QString text = key == Qt::Key_Return      ? QStringLiteral("\r")
                         : key == Qt::Key_Backspace ? QStringLiteral("\b")
                                                    : QString();
    keyClick(key, Qt::NoModifier, text);
}

void type(const QString& text)
{
    // Each character goes to the control that has the focus when it is typed; the scripted
    // texts are digits.
    for (const QChar character : text)
        keyClick(static_cast<Qt::Key>(Qt::Key_0 + (character.unicode() - u'0')), Qt::NoModifier,
                 QString(character));
}

// A left click in the middle of widget: press and release, as a mouse gives them.
void click(QWidget* widget)
{
    pause(kDemoKeyDelayMs);
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QPointer<QWidget> target(widget);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void expectFocus(const char* name)
{
    const QString actual = focused()->objectName();
    if (actual != QLatin1String(name))
        throw DemoFailure(
            QStringLiteral("the focus is on %1, not on %2").arg(actual, QLatin1String(name)));
}

template <typename T> T* child(QWidget* screen, const char* name)
{
    T* widget = screen->findChild<T*>(QLatin1String(name));
    if (!widget)
        throw DemoFailure(QStringLiteral("the screen has no %1").arg(QLatin1String(name)));
    return widget;
}

// Reads every message box out and presses its default button; fills in the file dialog of
// the preview's save action. For a session without a user.
class DialogAnswerer
{
public:
    explicit DialogAnswerer(QString pdfPath) : m_pdfPath(std::move(pdfPath))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(20);
    }

    int boxes = 0;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++boxes;
            std::fprintf(stderr, "vek-host: message: %s\n",
                         qPrintable(box->text().replace(QLatin1Char('\n'), QLatin1Char(' '))));
            if (QAbstractButton* button = box->defaultButton())
                button->click();
            else
                box->accept();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // The PDF filter, and the path typed into the name field as a user types it.
            files->selectNameFilter(files->nameFilters().value(0));
            files->selectFile(m_pdfPath);
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(m_pdfPath);
            static_cast<QDialog*>(files)->accept();
        }
    }

    QString m_pdfPath;
    QTimer m_timer;
};

// Waits for the preview to finish its pages, saves them through its own action and closes it.
class PreviewDriver
{
public:
    PreviewDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { drive(); });
        m_timer.start(50);
    }

    bool saved = false;

private:
    void drive()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("reportPreview") || saved)
            return;
        auto* status = modal->findChild<QLabel*>(QStringLiteral("pageStatus"));
        // "Página 1 de 2+" while pages are still being built.
        if (!status || status->text().endsWith(QLatin1Char('+')) || status->text().isEmpty())
            return;
        saved = true;
        QPointer<QWidget> preview(modal);
        if (auto* save = preview->findChild<QAction*>(QStringLiteral("save")))
            save->trigger();
        if (preview)
            if (auto* close = preview->findChild<QAction*>(QStringLiteral("close")))
                close->trigger();
    }

    QTimer m_timer;
};

void runScript(HostMainWindow& window, const QDir& directory)
{
    const QString screenPath = directory.filePath(QStringLiteral("screen.png"));
    const QString pdfPath = directory.filePath(QStringLiteral("report.pdf"));
    QFile::remove(screenPath);
    QFile::remove(pdfPath);
    // The session's list is its own: unless VEK_JOURNAL_DIR names a folder already, its journal
    // goes in a folder made for this run and removed after it, so that a list beside the host
    // (a user's, which a crash kept) is never offered, loaded or removed by it.
    std::optional<QTemporaryDir> journalFolder;
    if (qEnvironmentVariableIsEmpty("VEK_JOURNAL_DIR")) {
        journalFolder.emplace(
            QDir(QDir::tempPath()).filePath(QStringLiteral("vek-demo-journal-XXXXXX")));
        if (!journalFolder->isValid())
            throw DemoFailure(
                QStringLiteral("cannot create a folder for the session's delivery list: %1")
                    .arg(journalFolder->errorString()));
        qputenv("VEK_JOURNAL_DIR", QFile::encodeName(journalFolder->path()));
    }
    DialogAnswerer answerer(pdfPath);

    g_hostWindow = &window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    window.openScreen();
    QApplication::processEvents();
    QWidget* screen = window.screens().value(0);
    if (!screen || screen->objectName() != QLatin1String("TFormPrincipal") ||
        !child<QWidget>(screen, "Grupo1")->isVisible())
        throw DemoFailure(QStringLiteral("the deliveries screen did not open"));
    QPointer<QWidget> alive(screen);
    expectFocus("EPedido");

    int added = 0;
    for (const ScriptedOrder& order : kDemoScript) {
        type(QString::fromLatin1(order.number));
        press(Qt::Key_Return);
        if (!alive)
            throw DemoFailure(QStringLiteral("the screen closed during the look-up"));
        if (!order.exists) {
            // The box has been answered; the number stays in the field: select it and type over.
            expectFocus("EPedido");
            keyClick(Qt::Key_A, Qt::ControlModifier);
            press(Qt::Key_Backspace);
            continue;
        }
        expectFocus("RDinheiro");
        for (int i = 0; i < order.rightArrows; ++i)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
        ++added;
        expectFocus("EPedido");
    }

    auto* grid = child<QAbstractItemView>(screen, "Grade1");
    if (grid->model()->rowCount() != added)
        throw DemoFailure(QStringLiteral("the list holds %1 records instead of %2")
                              .arg(grid->model()->rowCount())
                              .arg(added));
    QApplication::processEvents();
    if (!window.workArea()->grab().save(screenPath))
        throw DemoFailure(QStringLiteral("cannot write %1").arg(screenPath));

    // Imprimir opens the preview modally; the driver saves it and closes it.
    {
        PreviewDriver driver;
        click(child<QToolButton>(screen, "BtImprimir"));
        if (!driver.saved)
            throw DemoFailure(QStringLiteral("the report preview did not open"));
    }
    if (QFileInfo(pdfPath).size() <= 0)
        throw DemoFailure(QStringLiteral("the report was not saved to %1").arg(pdfPath));

    window.closeScreens();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (alive)
        throw DemoFailure(QStringLiteral("the screen did not close"));
    std::printf("screen: %s\nreport: %s\n", qPrintable(QFileInfo(screenPath).absoluteFilePath()),
                qPrintable(QFileInfo(pdfPath).absoluteFilePath()));
    std::fflush(stdout);
}

} // namespace

int runDemoSession(HostMainWindow& window, const QString& directory)
{
    try {
        if (!QDir().mkpath(directory))
            throw DemoFailure(QStringLiteral("cannot create %1").arg(directory));
        runScript(window, QDir(directory));
        return 0;
    } catch (const DemoFailure& failure) {
        std::fprintf(stderr, "vek-host: demo: %s\n", qPrintable(failure.message));
        window.closeScreens();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 1;
    }
}

} // namespace vek
