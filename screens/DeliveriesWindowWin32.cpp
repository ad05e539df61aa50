#include "screens/DeliveriesWindowWin32.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/text/UserRegionalSettings.h"
#include "platform/win32/Win32Cp1252.h"

#include <memory>
#include <string>
#include <utility>

namespace vek {
namespace {

constexpr const wchar_t* kClassName = L"VekDeliveriesScreen";
// The size the screen is designed for, when the host gives no window to fill.
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 544;
constexpr int kPanelWidth = 719;

HINSTANCE moduleInstance()
{
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

} // namespace

DeliveriesWindow::DeliveriesWindow(std::function<void()> onClosed)
    : m_behaviour(*this, userRegionalSettings(), std::move(onClosed))
{}

DeliveriesWindow::~DeliveriesWindow() = default;

DeliveriesWindow* DeliveriesWindow::create(HWND parent, std::function<void()> onClosed)
{
    static const ATOM windowClass = [] {
        WNDCLASSW description = {};
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = &DeliveriesWindow::windowProcedure;
        description.hInstance = moduleInstance();
        description.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = kClassName;
        return ::RegisterClassW(&description);
    }();
    if (!windowClass)
        throw Exception("The screen's window class could not be registered");
    if (parent && !::IsWindow(parent))
        throw Exception("The host's window does not exist");

    // The window owns the screen once it exists; until then this does.
    std::unique_ptr<DeliveriesWindow> screen(new DeliveriesWindow(std::move(onClosed)));
    const DWORD style = parent ? (WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP | WS_VISIBLE)
                               : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE);
    const HWND window =
        ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", style, parent ? 0 : CW_USEDEFAULT,
                          parent ? 0 : CW_USEDEFAULT, kDesignWidth, kDesignHeight, parent, nullptr,
                          moduleInstance(), screen.get());
    if (!window)
        throw Exception("The screen's window could not be created (error " +
                        std::to_string(::GetLastError()) + ")");
    screen->m_ownedByWindow = true;
    screen->fillParent();
    return screen.release();
}

void DeliveriesWindow::fillParent()
{
    const HWND parent = ::GetParent(m_window);
    if (!parent || (::GetWindowLongW(m_window, GWL_STYLE) & WS_CHILD) == 0)
        return;
    RECT client = {};
    ::GetClientRect(parent, &client);
    ::MoveWindow(m_window, 0, 0, client.right, client.bottom, TRUE);
}

LRESULT CALLBACK DeliveriesWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* screen = static_cast<DeliveriesWindow*>(creation->lpCreateParams);
        screen->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(screen));
    }
    auto* screen = reinterpret_cast<DeliveriesWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!screen)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        const LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
        screen->m_window = nullptr;
        if (screen->m_ownedByWindow)
            delete screen;
        return result;
    }
    return screen->handle(message, wParam, lParam);
}

LRESULT DeliveriesWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: {
        bool closes = true;
        guarded([&] { closes = m_behaviour.closeRequested(); });
        if (closes)
            ::DestroyWindow(m_window);
        return 0;
    }
    default:
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

int DeliveriesWindow::width() const
{
    RECT client = {};
    ::GetClientRect(m_window, &client);
    return client.right - client.left;
}

int DeliveriesWindow::panelWidth() const
{
    return kPanelWidth;
}

void DeliveriesWindow::setPanelLeft(int left)
{
    m_panelLeft = left;
}

void DeliveriesWindow::showPanel()
{
    m_panelVisible = true;
}

void DeliveriesWindow::styleGridTitles() {}

void DeliveriesWindow::focusOrderField()
{
    moveFocus(DeliveriesControl::EPedido);
}

void DeliveriesWindow::showAndRecover()
{
    ::ShowWindow(m_window, SW_SHOW);
    ::UpdateWindow(m_window);
    m_behaviour.RecoverDeliveryList();
}

void DeliveriesWindow::setCaption(const std::string& caption)
{
    m_caption = caption;
    ::SetWindowTextW(m_window, win32::wideFromCp1252(caption).c_str());
}

std::string DeliveriesWindow::orderText() const
{
    return m_orderText;
}

void DeliveriesWindow::setOrderText(const std::string& text)
{
    m_orderText = text;
}

void DeliveriesWindow::setOrderFieldMovesFocus(bool moves)
{
    m_orderFieldMovesFocus = moves;
}

bool DeliveriesWindow::isChecked(DeliveriesControl button) const
{
    return m_checked == button;
}

void DeliveriesWindow::check(DeliveriesControl button)
{
    m_checked = button;
}

void DeliveriesWindow::moveFocus(DeliveriesControl control)
{
    (void)control;
}

std::string DeliveriesWindow::activeControlName() const
{
    return m_activeControl;
}

std::string DeliveriesWindow::caption() const
{
    return m_caption;
}

void DeliveriesWindow::showOrder(const OrderTexts& texts)
{
    (void)texts;
}

void DeliveriesWindow::runReport(TClientDataSet& list, const DeliveryTotalTexts& totals)
{
    (void)list;
    (void)totals;
    throw Exception("The report's preview is not available in this build yet");
}

void DeliveriesWindow::closeScreen()
{
    ::PostMessageW(m_window, WM_CLOSE, 0, 0);
}

} // namespace vek
