#pragma once

#include "host/HostOptions.h"

#include <QMainWindow>

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace vek {

class PluginLibrary;

/// The demo host's main window: the module's menu entry under its category, a work area in
/// which each opening creates a new screen in a window of its own, titled with the caption and
/// placed below and right of the earlier ones so that they show, and a Janela (window) menu
/// that lists the open screens by caption and brings the chosen one to the front. Its own
/// texts are Portuguese, as the module's are.
class HostMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    HostMainWindow(const PluginLibrary& plugin, HostOptions options, QWidget* parent = nullptr);

    /// Calls the module's CallProc with the next token, in a new window of the work area.
    void openScreen();
    /// Asks every screen in the work area to close.
    void closeScreens();
    QMdiArea* workArea() const { return m_workArea; }
    /// The open screens, in the order they were opened.
    QList<QWidget*> screens() const;
    QMenu* windowMenu() const { return m_windowMenu; }

protected:
    /// Closing the host closes its screens first, so that each tells the host it is gone.
    void closeEvent(QCloseEvent* event) override;

private:
    /// Where the next window goes: the first place of the cascade that no open window takes.
    QPoint freePlace(int step) const;
    void fillWindowMenu();

    const PluginLibrary& m_plugin;
    HostOptions m_options;
    QMdiArea* m_workArea;
    QMenu* m_windowMenu;
    int m_nextToken = 1;
};

} // namespace vek
