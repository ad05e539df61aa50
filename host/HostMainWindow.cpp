#include "host/HostMainWindow.h"

#include "host/OpeningReport.h"
#include "host/PluginLibrary.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/qt/text/QtText.h"
#include "screens/ErrorLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStyle>

namespace vek {
namespace {

QString fromWide(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The host has no pictures of its own: an index picks one of the style's standard icons.
QIcon iconOfIndex(const QStyle* style, int index)
{
    return style->standardIcon(static_cast<QStyle::StandardPixmap>(index));
}

} // namespace

HostMainWindow::HostMainWindow(const PluginLibrary& plugin, HostOptions options, QWidget* parent)
    : QMainWindow(parent), m_plugin(plugin), m_options(std::move(options)),
      m_workArea(new QWidget(this))
{
    setWindowTitle(QStringLiteral("vek-host"));
    m_workArea->setObjectName(QStringLiteral("workArea"));
    m_workArea->setMinimumSize(800, 544);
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
}

void HostMainWindow::openScreen()
{
    const int token = m_options.token ? *m_options.token : m_nextToken++;
    CallProcArguments arguments;
    arguments.caption = m_options.caption->c_str();
    arguments.parent = static_cast<std::uintptr_t>(m_workArea->winId());
    arguments.token = token;
    arguments.database = m_options.database.c_str();
    arguments.user = m_options.user.c_str();
    arguments.password = m_options.password.c_str();
    // Whatever keeps the screen from opening is told here too, not only in the module's box.
    const OpeningReport report(executableFolder() + ErrorLog::kFileName, m_options.database);
    m_plugin.callProc(arguments);
    report.print(stderr);
}

void HostMainWindow::closeScreens()
{
    const QList<QWidget*> screens =
        m_workArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* screen : screens)
        screen->close();
}

void HostMainWindow::closeEvent(QCloseEvent* event)
{
    closeScreens();
    QMainWindow::closeEvent(event);
}

} // namespace vek
