/*
 * Puts up a small captioned pop-up with a line of text that lasts as long as the object returned
 * by open. The constructor makes, shows and paints the window; the destructor takes it down again.
 * No message loop runs here, so the painting is forced in the constructor and does not wait for
 * later messages.
 */
#include "platform/win32/Win32WaitSeam.h"

#include "platform/core/base/WaitSeam.h"
#include "platform/win32/Win32Cp1252.h"

#include <windows.h>

namespace vek::win32 {
namespace {

constexpr const wchar_t* kClassName = L"VekWaitWindow";

void registerClass()
{
    // The initialiser of a static runs once, so later windows reuse the class; registering the
    // same name again would fail.
    static const bool registered = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)); // the wait cursor
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

// A captioned pop-up with one line of text, centred on the active window, painted at once.
class Win32WaitWindow : public WaitWindow
{
public:
    explicit Win32WaitWindow(const WaitRequest& request)
    {
        registerClass();
        const HWND owner = ::GetActiveWindow();
        const int width = 300;
        const int height = 90;
        RECT area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        if (owner)
            ::GetWindowRect(owner, &area);
        // Without an active window area is still the whole primary screen. On a screen of 1920 x
        // 1080 the pop-up lands at left (1920 - 300) / 2 = 810 and top (1080 - 90) / 2 = 495.
        const int left = area.left + (area.right - area.left - width) / 2;
        const int top = area.top + (area.bottom - area.top - height) / 2;
        m_window = ::CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClassName,
                                     wideFromCp1252(request.caption).c_str(), WS_POPUP | WS_CAPTION,
                                     left, top, width, height, owner, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        // A refused window is not an error: the object lives on with a null handle and shows
        // nothing.
        if (!m_window)
            return;
        RECT client = {};
        ::GetClientRect(m_window, &client);
        const HWND label = ::CreateWindowExW(0, L"STATIC", wideFromCp1252(request.text).c_str(),
                                             WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, 0,
                                             0, client.right, client.bottom, m_window, nullptr,
                                             ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(label, WM_SETFONT,
                       reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        ::ShowWindow(m_window, SW_SHOWNOACTIVATE);
        ::UpdateWindow(m_window);
    }
    ~Win32WaitWindow() override
    {
        // Destroying the pop-up destroys its label too, as a child window.
        if (m_window)
            ::DestroyWindow(m_window);
    }
    // A copy would destroy the same window a second time.
    Win32WaitWindow(const Win32WaitWindow&) = delete;
    Win32WaitWindow& operator=(const Win32WaitWindow&) = delete;

private:
    HWND m_window = nullptr;
};

class Win32WaitSeam : public WaitSeam
{
public:
    std::unique_ptr<WaitWindow> open(const WaitRequest& request) override
    {
        return std::make_unique<Win32WaitWindow>(request);
    }
};

} // namespace

void installWin32WaitSeamIfNone()
{
    // Handed over by address, so it must outlive this call.
    static Win32WaitSeam seam;
    if (!waitSeam())
        setWaitSeam(&seam);
}

} // namespace vek::win32
