#pragma once

#include "host/HostOptions.h"

#include <QMainWindow>

namespace vek {

class PluginLibrary;

/// The demo host's main window: the module's menu entry under its category, and a work area in
/// which each opening creates a new screen.
class HostMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    HostMainWindow(const PluginLibrary& plugin, HostOptions options, QWidget* parent = nullptr);

    /// Calls the module's CallProc with the next token, inside the work area.
    void openScreen();
    /// Asks every screen in the work area to close.
    void closeScreens();
    QWidget* workArea() const { return m_workArea; }

protected:
    /// Closing the host closes its screens first, so that each tells the host it is gone.
    void closeEvent(QCloseEvent* event) override;

private:
    const PluginLibrary& m_plugin;
    HostOptions m_options;
    QWidget* m_workArea;
    int m_nextToken = 1;
};

} // namespace vek
