#include "plugin/QtScreenFactory.h"

#include "data/InfoIBDatabase.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/base/StateFolder.h"
#include "platform/core/text/SystemClock.h"
#include "platform/qt/dialogs/QtMessageSeam.h"
#include "platform/qt/dialogs/QtWaitSeam.h"
#include "platform/qt/text/QtText.h"
#include "platform/qt/text/SystemRegionalSettings.h"
#include "platform/qt/widgets/HostWindow.h"
#include "plugin/HostNotifications.h"
#include "plugin/PluginScreen.h"
#include "screens/ErrorLog.h"
#include "screens/FormPrincipal.h"

#include <QApplication>
#include <QPointer>

#include <cstdlib>

namespace vek {
namespace {

using Screen = TFormPrincipal;

// Drives one screen through CallProc; the screen outlives it.
class ScreenDriver : public PluginScreen
{
public:
    explicit ScreenDriver(Screen* screen) : m_screen(screen) {}

    std::uintptr_t windowId() const override
    {
        return static_cast<std::uintptr_t>(screen().winId());
    }
    void setCaption(const std::string& caption) override
    {
        screen().setWindowTitle(qt::fromCp1252(caption));
    }
    void disconnectDatabase() override { screen().AIBVEK.setConnected(false); }
    void setDatabaseName(const std::string& name) override
    {
        screen().AIBVEK.setDatabaseName(name);
    }
    void clearConnectionParams() override { screen().AIBVEK.params().clear(); }
    void addConnectionParam(const std::string& line) override
    {
        screen().AIBVEK.params().push_back(line);
    }
    void connectDatabase() override { screen().AIBVEK.setConnected(true); }
    int width() const override { return screen().width(); }
    int panelWidth() const override { return screen().Grupo1->width(); }
    void setPanelLeft(int left) override { screen().Grupo1->move(left, screen().Grupo1->y()); }
    void showPanel() override { screen().Grupo1->show(); }
    void styleGridTitles() override { screen().StyleGridTitles(*screen().Grade1); }
    void focusOrderField() override { screen().EPedido->setFocus(); }
    void show() override
    {
        screen().show();
        // A list that a crash left behind is offered back once the screen is up.
        screen().RecoverDeliveryList();
    }

private:
    // A screen closed by a nested event loop (a message box) is gone: that is a failure.
    Screen& screen() const
    {
        if (!m_screen)
            throw Exception("The screen was closed while it was opening");
        return *m_screen;
    }

    QPointer<Screen> m_screen;
};

} // namespace

std::unique_ptr<PluginScreen> QtScreenFactory::create(std::uintptr_t parent)
{
    if (!qApp)
        throw Exception("The host has no QApplication");
    qt::installQtMessageSeamIfNone();
    qt::installQtWaitSeamIfNone();
    if (applicationTitle().empty())
        setApplicationTitle(qt::toCp1252(QApplication::applicationDisplayName()));

    const WId parentId = static_cast<WId>(parent);
    auto* screen = new Screen(qt::HostWindow::findWidget(parentId), &NotifyHostClosed);
    // A host may keep its screens' delivery lists apart from the ones beside its executable
    // (the demo host's scripted session does, and so do the tests): VEK_JOURNAL_DIR names the
    // one folder their journals go in.
    if (const char* folder = std::getenv("VEK_JOURNAL_DIR"); folder && *folder)
        screen->setJournalFolders({folder});
    // From here the screen exists and stays, whatever fails later.
    auto driver = std::make_unique<ScreenDriver>(screen);
    qt::HostWindow::attach(*screen, parentId);
    // The screen is visible from its creation on, so that one whose opening fails later still
    // shows, without its panel, and can be closed.
    screen->show();
    return driver;
}

std::uint32_t QtScreenFactory::newPosition(std::uintptr_t windowId)
{
    QWidget* window = windowId ? QWidget::find(static_cast<WId>(windowId)) : nullptr;
    if (!window)
        return 0;
    window->hide();
    const bool wasVisible = window->isVisible();
    if (window->isWindow()) {
        window->showMaximized();
    } else {
        qt::HostWindow::fill(*window);
        window->show();
    }
    return wasVisible ? 1u : 0u;
}

void QtScreenFactory::logFailure(const std::string& description, const std::string& kind,
                                 const std::string& module) noexcept
{
    try {
        // The log the screens write, beside the host's executable, else the user's state
        // folder's (an installed host's folder is not the user's to write); nothing had the
        // focus yet.
        const ErrorLog log(executableFolder(), &now, qt::systemRegionalSettings(),
                           userStateFolder("vek"));
        log.write(description, kind, std::string(), module);
    } catch (...) {
    }
}

ScreenFactory& screenFactory()
{
    static QtScreenFactory factory;
    return factory;
}

} // namespace vek
