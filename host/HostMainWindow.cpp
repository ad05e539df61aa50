#include "host/HostMainWindow.h"

#include "host/OpeningReport.h"
#include "host/PluginLibrary.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/StateFolder.h"
#include "platform/qt/text/QtText.h"
#include "screens/ErrorLog.h"

#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

#include <algorithm>

namespace vek {
namespace {

// The size each screen is given: the one it is designed for.
constexpr QSize kScreenSize(800, 544);

QString fromWide(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The host has no pictures of its own: an index picks one of the style's standard icons.
QIcon iconOfIndex(const QStyle* style, int index)
{
    return style->standardIcon(static_cast<QStyle::StandardPixmap>(index));
}

// The host window one screen fills. Closing it closes the screen inside first, and it stays
// while the screen refuses (it is busy with a box); once the screen has gone, by its own
// close or the host's, the window closes.
class ScreenFrame : public QWidget
{
public:
    ScreenFrame() { setObjectName(QStringLiteral("screenFrame")); }

    QSize sizeHint() const override { return kScreenSize; }

    QList<QWidget*> screens() const { return findChildren<QWidget*>(Qt::FindDirectChildrenOnly); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        for (QWidget* screen : screens()) {
            if (!screen->close()) {
                event->ignore();
                return;
            }
        }
        event->accept();
    }

    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        if (event->removed() && screens().isEmpty())
            QMetaObject::invokeMethod(parentWidget(), &QWidget::close, Qt::QueuedConnection);
    }
};

} // namespace

HostMainWindow::HostMainWindow(const PluginLibrary& plugin, HostOptions options, QWidget* parent)
    : QMainWindow(parent), m_plugin(plugin), m_options(std::move(options)),
      m_workArea(new QMdiArea(this)), m_windowMenu(nullptr)
{
    setWindowTitle(QStringLiteral("vek-host"));
    m_workArea->setObjectName(QStringLiteral("workArea"));
    m_workArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_workArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for the first screen whole, with its window's title bar and frame.
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    m_workArea->setMinimumSize(kScreenSize + QSize(2 * frame, title + 2 * frame));
    setCentralWidget(m_workArea);

    const QString description = fromWide(m_plugin.description());
    // A menu bar shows a menu that has an icon by its icon alone: the category is a word.
    QMenu* category = menuBar()->addMenu(fromWide(m_plugin.category()));
    category->setObjectName(QStringLiteral("categoryMenu"));
    QAction* entry = category->addAction(iconOfIndex(style(), m_plugin.selectIcon()), description);
    entry->setObjectName(QStringLiteral("moduleEntry"));
    entry->setStatusTip(description);
    connect(entry, &QAction::triggered, this, &HostMainWindow::openScreen);
    if (!m_options.caption)
        m_options.caption = qt::toCp1252(description);

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Janela"));
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &HostMainWindow::fillWindowMenu);
}

QList<QWidget*> HostMainWindow::screens() const
{
    QList<QWidget*> open;
    for (QMdiSubWindow* window : m_workArea->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* frame = dynamic_cast<ScreenFrame*>(window->widget()))
            open += frame->screens();
    }
    return open;
}

QPoint HostMainWindow::freePlace(int step) const
{
    const QList<QMdiSubWindow*> windows = m_workArea->subWindowList();
    for (int place = 0;; ++place) {
        const QPoint candidate(place * step, place * step);
        const bool taken = std::any_of(windows.begin(), windows.end(), [&](QMdiSubWindow* window) {
            return window->isVisible() && window->pos() == candidate;
        });
        if (!taken)
            return candidate;
    }
}

void HostMainWindow::openScreen()
{
    const int token = m_options.token ? *m_options.token : m_nextToken++;
    auto* frame = new ScreenFrame;
    QMdiSubWindow* window = m_workArea->addSubWindow(frame);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(qt::fromCp1252(*m_options.caption));
    window->resize(window->sizeHint());
    // Each window sits one title bar lower and further right than the one before, so that the
    // title bars of the earlier ones show and can be clicked.
    const int step = std::max(frame->mapTo(window, QPoint(0, 0)).y(),
                              style()->pixelMetric(QStyle::PM_TitleBarHeight));
    window->move(freePlace(step));
    window->show();

    CallProcArguments arguments;
    arguments.caption = m_options.caption->c_str();
    arguments.parent = static_cast<std::uintptr_t>(frame->winId());
    arguments.token = token;
    arguments.database = m_options.database.c_str();
    arguments.user = m_options.user.c_str();
    arguments.password = m_options.password.c_str();
    // Whatever keeps the screen from opening is told here too, not only in the module's box.
    // The module writes the log beside the host, else the one of the user's state folder.
    const std::string stateFolder = userStateFolder("vek");
    const OpeningReport report(
        {executableFolder() + ErrorLog::kFileName,
         stateFolder.empty() ? std::string() : stateFolder + ErrorLog::kFileName},
        m_options.database);
    QPointer<QMdiSubWindow> opened(window);
    m_plugin.callProc(arguments);
    report.print(stderr);
    // No screen came of it: its window goes.
    if (opened && static_cast<ScreenFrame*>(frame)->screens().isEmpty())
        opened->close();
}

void HostMainWindow::fillWindowMenu()
{
    m_windowMenu->clear();
    const QList<QMdiSubWindow*> windows = m_workArea->subWindowList(QMdiArea::CreationOrder);
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        QAction* item = m_windowMenu->addAction(
            QStringLiteral("&%1 %2").arg(number).arg(window->windowTitle()));
        item->setCheckable(true);
        item->setChecked(window == m_workArea->activeSubWindow());
        connect(item, &QAction::triggered, window,
                [this, window = QPointer<QMdiSubWindow>(window)] {
                    if (window)
                        m_workArea->setActiveSubWindow(window);
                });
    }
    if (windows.isEmpty())
        m_windowMenu->addAction(QStringLiteral("(nenhuma tela aberta)"))->setEnabled(false);
}

void HostMainWindow::closeScreens()
{
    for (QMdiSubWindow* window : m_workArea->subWindowList())
        window->close();
}

void HostMainWindow::closeEvent(QCloseEvent* event)
{
    closeScreens();
    QMainWindow::closeEvent(event);
}

} // namespace vek
