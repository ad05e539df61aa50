// The screens of Sarvel.dll: Win32 windows of their own, children of the host's window.

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/base/StateFolder.h"
#include "platform/core/text/SystemClock.h"
#include "platform/core/text/UserRegionalSettings.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/Win32MessageSeam.h"
#include "platform/win32/Win32WaitSeam.h"
#include "plugin/HostNotifications.h"
#include "plugin/PluginScreen.h"
#include "plugin/ScreenFactory.h"
#include "screens/DeliveriesWindowWin32.h"
#include "screens/ErrorLog.h"

#include <cstdlib>

#include <windows.h>

namespace vek {
namespace {

// Drives one screen through CallProc; the screen outlives it.
class ScreenDriver : public PluginScreen
{
public:
    explicit ScreenDriver(HWND window) : m_window(window) {}

    std::uintptr_t windowId() const override { return reinterpret_cast<std::uintptr_t>(m_window); }
    void setCaption(const std::string& caption) override { screen().setCaption(caption); }
    void disconnectDatabase() override { screen().behaviour().AIBVEK.setConnected(false); }
    void setDatabaseName(const std::string& name) override
    {
        screen().behaviour().AIBVEK.setDatabaseName(name);
    }
    void clearConnectionParams() override { screen().behaviour().AIBVEK.params().clear(); }
    void addConnectionParam(const std::string& line) override
    {
        screen().behaviour().AIBVEK.params().push_back(line);
    }
    void connectDatabase() override { screen().behaviour().AIBVEK.setConnected(true); }
    int width() const override { return screen().width(); }
    int panelWidth() const override { return screen().panelWidth(); }
    void setPanelLeft(int left) override { screen().setPanelLeft(left); }
    void showPanel() override { screen().showPanel(); }
    void styleGridTitles() override { screen().styleGridTitles(); }
    void focusOrderField() override { screen().focusOrderField(); }
    void show() override { screen().showAndRecover(); }

private:
    // A screen closed while a box was up is gone: that is a failure.
    DeliveriesWindow& screen() const
    {
        auto* window =
            ::IsWindow(m_window)
                ? reinterpret_cast<DeliveriesWindow*>(::GetWindowLongPtrW(m_window, GWLP_USERDATA))
                : nullptr;
        if (!window)
            throw Exception("The screen was closed while it was opening");
        return *window;
    }

    HWND m_window;
};

class Win32ScreenFactory : public ScreenFactory
{
public:
    std::unique_ptr<PluginScreen> create(std::uintptr_t parent) override
    {
        win32::installWin32MessageSeamIfNone();
        win32::installWin32WaitSeamIfNone();
        const HWND parentWindow = reinterpret_cast<HWND>(parent);
        if (applicationTitle().empty())
            setApplicationTitle(hostTitle());
        DeliveriesWindow* screen = DeliveriesWindow::create(parentWindow, &NotifyHostClosed);
        // The one folder of the delivery lists, where a host keeps them apart (VEK_JOURNAL_DIR).
        if (const char* folder = std::getenv("VEK_JOURNAL_DIR"); folder && *folder)
            screen->behaviour().setJournalFolders({folder});
        return std::make_unique<ScreenDriver>(screen->handle());
    }

    std::uint32_t newPosition(std::uintptr_t windowId) override
    {
        const HWND window = reinterpret_cast<HWND>(windowId);
        if (!window || !::IsWindow(window))
            return 0;
        ::ShowWindow(window, SW_HIDE);
        const bool isChild = (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
        if (!isChild)
            return ::ShowWindow(window, SW_SHOWMAXIMIZED) ? 1u : 0u;
        RECT client = {};
        ::GetClientRect(::GetParent(window), &client);
        ::MoveWindow(window, 0, 0, client.right, client.bottom, TRUE);
        return ::ShowWindow(window, SW_SHOW) ? 1u : 0u;
    }

    void logFailure(const std::string& description, const std::string& kind,
                    const std::string& module) noexcept override
    {
        try {
            const ErrorLog log(executableFolder(), &now, userRegionalSettings(),
                               userStateFolder("vek"));
            log.write(description, kind, std::string(), module);
        } catch (...) {
        }
    }

private:
    // The boxes' caption: the host's program name (its file name without the extension), as an
    // application without a title of its own is named.
    static std::string hostTitle()
    {
        wchar_t path[MAX_PATH] = {};
        const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring name(path, length < MAX_PATH ? length : 0);
        name = name.substr(name.find_last_of(L"\\/") + 1);
        name = name.substr(0, name.find_last_of(L'.'));
        return win32::cp1252FromWide(name);
    }
};

} // namespace

ScreenFactory& screenFactory()
{
    static Win32ScreenFactory factory;
    return factory;
}

} // namespace vek
