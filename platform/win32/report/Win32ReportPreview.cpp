/*
 * Shows a prepared report page by page in a modal window with zoom, text search, printing and
 * saving. Button clicks, Alt letters and shortcut keys lead to command, which changes the page,
 * the zoom mode or the search. updateView then drops the cached picture and sets the scroll bars,
 * and the next paint renders the page again. Pages may still arrive while the window is open,
 * through appendPage. runModal disables the owner and pumps messages until close sets a flag; the
 * window itself lives until the destructor.
 */
#include "platform/win32/report/Win32ReportPreview.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/report/PreparedReportFile.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/GdiReportPainter.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include <commdlg.h>

namespace vek::win32 {

const wchar_t* const ReportPreviewWindow::kClassName = L"VekReportPreview";

namespace {

constexpr const wchar_t* kViewClassName = L"VekReportPageView";
constexpr int kBorder = 8; // grey around the page in the view
constexpr int kButtonHeight = 26;
constexpr int kRowGap = 4;
// Both limits are factors of the screen's actual size. At 96 dots per inch, 3.78 pixels per
// millimetre, the fitted zoom stays between 0.38 and 15.12.
constexpr double kMinimumZoom = 0.1;
constexpr double kMaximumZoom = 4;

// id is the child window's control id, which command also takes; name is the key that control
// looks up.
struct Button
{
    int id;
    const char* name;
    const wchar_t* text;
};

// Counted up from 101, so no value meets IDCANCEL, which the WM_COMMAND handler treats as closing.
enum : int {
    kZoomFit = 101,
    kZoomPageWidth,
    kZoom100,
    kFirstPage,
    kPriorPage,
    kNextPage,
    kLastPage,
    kSearch,
    kPrint,
    kSave,
    kClose,
    kFindNext,
    kSearchText,
    kSearchStatus,
    kStatus,
    kView,
};

// The row of buttons, left to right; the underlined letter (after &) presses it with Alt.
const Button kButtons[] = {
    {kZoomFit, "zoomFit", L"P\u00E1gina &inteira"},
    {kZoomPageWidth, "zoomPageWidth", L"&Largura da p\u00E1gina"},
    {kZoom100, "zoom100", L"&100 %"},
    {kFirstPage, "firstPage", L"Pri&meira"},
    {kPriorPage, "priorPage", L"&Anterior"},
    {kNextPage, "nextPage", L"Pr\u00F3&xima"},
    {kLastPage, "lastPage", L"\u00DAl&tima"},
    {kSearch, "search", L"P&rocurar"},
    {kPrint, "print", L"Im&primir"},
    {kSave, "save", L"&Salvar..."},
    {kClose, "close", L"&Fechar"},
};

const wchar_t* const kNotFound = L"Texto n\u00E3o encontrado.";

// The system's own upper-casing also changes accented letters, so a search for "página" finds
// "PÁGINA".
std::wstring upper(std::wstring text)
{
    if (!text.empty())
        ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The letter after the & of a button's text, upper case; 0 when none.
wchar_t mnemonicOf(const wchar_t* text)
{
    // An & at the very end has no letter after it and is passed over. "&100 %" gives the digit 1.
    for (const wchar_t* c = text; *c; ++c)
        if (*c == L'&' && c[1])
            return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c[1])));
    return 0;
}

std::optional<std::wstring> askSaveFileName(HWND owner)
{
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // Pairs of label and pattern; the null written at the end and the literal's own null together
    // close the list.
    dialog.lpstrFilter = L"Relat\u00F3rio preparado (*.qrp)\0*.qrp\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"qrp";
    // The question before overwriting is asked by the dialog, so save replaces the file without
    // asking again.
    dialog.Flags =
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_EXPLORER;
    // Cancelling and a failing dialog both end here and look the same to the caller.
    if (!::GetSaveFileNameW(&dialog))
        return std::nullopt;
    return std::wstring(file);
}

} // namespace

ReportPreviewWindow::ReportPreviewWindow(HWND owner, PreparedReport report)
    : m_owner(owner), m_report(std::move(report)), m_saveDialog(&askSaveFileName)
{
    // Both classes are registered once per process, at the first preview.
    static const bool registered = [] {
        WNDCLASSW description = {};
        description.lpfnWndProc = &ReportPreviewWindow::windowProcedure;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = kClassName;
        description.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
        if (!::RegisterClassW(&description))
            return false;
        WNDCLASSW view = {};
        view.lpfnWndProc = &ReportPreviewWindow::viewProcedure;
        view.hInstance = ::GetModuleHandleW(nullptr);
        view.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        // This class has no background brush: paintView covers the whole client area itself.
        view.lpszClassName = kViewClassName;
        return ::RegisterClassW(&view) != 0;
    }();
    // The result is kept, so after a failed registration later previews throw here as well.
    if (!registered)
        throw Exception("The system refuses the preview's window class");

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_font = ::CreateFontIndirectW(&metrics.lfMessageFont);

    const std::wstring title = wideFromCp1252(m_report.title);
    // The this pointer travels as the creation parameter to windowProcedure, which stores it at
    // WM_NCCREATE. Messages sent during this call therefore already reach handle, before the
    // assignment to m_window is done.
    m_window = ::CreateWindowExW(
        WS_EX_CONTROLPARENT, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
        CW_USEDEFAULT, CW_USEDEFAULT, 800, 600, owner, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!m_window)
        throw Exception("The system refuses the preview's window");
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // Children are made at a token size of 10 x 10; layout gives them their real places.
    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, int id,
                           DWORD extended = 0) {
        HWND created =
            ::CreateWindowExW(extended, className, text, WS_CHILD | style, 0, 0, 10, 10, m_window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        ::SendMessageW(created, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        return created;
    };
    for (const Button& button : kButtons)
        child(L"BUTTON", button.text, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button.id);
    // The four search controls are made without WS_VISIBLE and stay hidden until showSearch.
    m_searchLabel = child(L"STATIC", L"Texto:", SS_LEFT | SS_CENTERIMAGE, 0);
    m_searchText = child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kSearchText, WS_EX_CLIENTEDGE);
    m_findButton = child(L"BUTTON", L"Locali&zar", WS_TABSTOP | BS_PUSHBUTTON, kFindNext);
    m_searchStatus = child(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE, kSearchStatus);
    m_view = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, kViewClassName, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL, 0, 0, 10, 10, m_window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kView)), instance, this);
    m_status = child(L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE, kStatus);
    // m_current is 0 as long as no page is shown. A report that starts without pages gets its
    // first from appendPage.
    if (!m_current && !m_report.pages.empty())
        showPage(1);
    layout();
    refresh();
}

ReportPreviewWindow::~ReportPreviewWindow()
{
    // The stored pointers are cleared first, so the messages sent by DestroyWindow go to
    // DefWindowProcW and not to an object being destroyed. The child windows go with their parent.
    if (m_window) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        if (m_view)
            ::SetWindowLongPtrW(m_view, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    if (m_picture)
        ::DeleteObject(m_picture);
    // Deleted after the controls that draw with it are gone.
    if (m_font)
        ::DeleteObject(m_font);
}

// Finds a control by its name, buttons through the table and the rest through their members; an
// unknown name gives null.
HWND ReportPreviewWindow::control(const std::string& name) const
{
    for (const Button& button : kButtons)
        if (name == button.name)
            return ::GetDlgItem(m_window, button.id);
    if (name == "findNext")
        return m_findButton;
    if (name == "searchText")
        return m_searchText;
    if (name == "searchStatus")
        return m_searchStatus;
    if (name == "status")
        return m_status;
    if (name == "page")
        return m_view;
    return nullptr;
}

void ReportPreviewWindow::runModal()
{
    // Cleared so that the window can run again after an earlier close.
    m_closed = false;
    // An owner that was already disabled, by another modal window for example, is neither disabled
    // here nor enabled at the end.
    const bool ownerWasEnabled = m_owner && ::IsWindowEnabled(m_owner);
    if (ownerWasEnabled)
        ::EnableWindow(m_owner, FALSE);
    ::ShowWindow(m_window, SW_SHOWMAXIMIZED);
    ::SetForegroundWindow(m_window);
    ::SetFocus(m_view);
    MSG message;
    while (!m_closed) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The application is ending: the loop that waits for it gets the request again.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // GetMessageW answers -1 on an error; the loop ends, since message then holds nothing to
        // dispatch.
        if (got < 0)
            break;
        // Must come before IsDialogMessageW, which handles Escape and Enter in its own way and
        // would take them from the shortcuts.
        if (preTranslate(message))
            continue;
        if (::IsDialogMessageW(m_window, &message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The owner comes back before the preview goes, so that it is the one activated.
    if (ownerWasEnabled)
        ::EnableWindow(m_owner, TRUE);
    ::ShowWindow(m_window, SW_HIDE);
    if (m_owner)
        ::SetActiveWindow(m_owner);
}

// Sets the flag and leaves hiding the window to runModal, so a handler can call it and go on using
// the window until it returns.
void ReportPreviewWindow::close()
{
    m_closed = true;
    // Wakes the loop when called from outside a message.
    ::PostMessageW(m_window, WM_NULL, 0, 0);
}

bool ReportPreviewWindow::preTranslate(const MSG& message)
{
    // The loop pumps the whole thread's messages; those of windows outside the preview pass
    // untouched.
    if (message.hwnd != m_window && !::IsChild(m_window, message.hwnd))
        return false;
    // The Alt key arrives as a message of its own before the letter and is no shortcut by itself.
    if (message.message == WM_SYSKEYDOWN && message.wParam != VK_MENU) {
        const auto key = static_cast<wchar_t>(message.wParam);
        for (const Button& button : kButtons) {
            if (mnemonicOf(button.text) == key) {
                guarded([&] { command(button.id); }, "Preview");
                return true;
            }
        }
        // Z belongs to "Locali&zar", which is not in the table and counts while the search row is
        // shown.
        if (m_searchShown && key == L'Z') {
            guarded([&] { command(kFindNext); }, "Preview");
            return true;
        }
        return false;
    }
    if (message.message != WM_KEYDOWN)
        return false;
    // The high bit tells that the key is down; the low bit is a toggle state and is masked out.
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const WPARAM key = message.wParam;
    int id = 0;
    if (key == VK_ESCAPE)
        id = kClose;
    else if (control && key == 'P')
        id = kPrint;
    else if (control && key == 'S')
        id = kSave;
    else if (control && key == 'F')
        id = kSearch;
    else if (control && key == VK_NEXT)
        id = kNextPage;
    else if (control && key == VK_PRIOR)
        id = kPriorPage;
    else if (control && key == VK_HOME)
        id = kFirstPage;
    else if (control && key == VK_END)
        id = kLastPage;
    else if (key == VK_RETURN && message.hwnd == m_searchText)
        id = kFindNext;
    // Page Up, Page Down, Home and End without Ctrl come here with 0 and go on to the focused
    // window; the view scrolls with them.
    if (id == 0)
        return false;
    guarded([&] { command(id); }, "Preview");
    return true;
}

void ReportPreviewWindow::command(int id)
{
    switch (id) {
    case kZoomFit:
        setZoomMode(ZoomMode::FitPage);
        break;
    case kZoomPageWidth:
        setZoomMode(ZoomMode::PageWidth);
        break;
    case kZoom100:
        setZoomMode(ZoomMode::Actual);
        break;
    case kFirstPage:
        showPage(1);
        break;
    // May ask for page 0, and kNextPage for one past the end; showPage clamps both to an existing
    // page.
    case kPriorPage:
        showPage(m_current - 1);
        break;
    case kNextPage:
        showPage(m_current + 1);
        break;
    // While the build goes on this is the last page that has arrived so far.
    case kLastPage:
        showPage(pageCount());
        break;
    case kSearch:
        showSearch(true);
        break;
    case kPrint:
        print();
        break;
    case kSave:
        save();
        break;
    case kClose:
        close();
        break;
    case kFindNext:
        find();
        break;
    default:
        break;
    }
}

void ReportPreviewWindow::appendPage(PreparedPage page)
{
    // Growing the vector may move the pages in memory, so the window remembers page numbers and no
    // pointers to pages.
    m_report.pages.push_back(std::move(page));
    // The first page to arrive is shown at once; later ones change the count in the status line.
    if (m_current == 0)
        showPage(1);
    refresh();
}

void ReportPreviewWindow::setBuildFinished(bool finished)
{
    m_buildFinished = finished;
    refresh();
}

// The result is in pixels per millimetre. The two fitted modes depend on the current page's size,
// so the scale can change from page to page.
double ReportPreviewWindow::zoom() const
{
    HDC screen = ::GetDC(nullptr);
    const double actual = ::GetDeviceCaps(screen, LOGPIXELSX) / 25.4;
    ::ReleaseDC(nullptr, screen);
    if (m_report.pages.empty() || m_zoomMode == ZoomMode::Actual)
        return actual;
    // With m_current still 0 the first page stands in, as the index would otherwise be -1.
    const PreparedPage& page = m_report.pages[static_cast<std::size_t>(std::max(0, m_current - 1))];
    // The view's inside with no scroll bars; fitted to the width the page is taller than the
    // view, so its vertical bar takes its width.
    RECT outer = {};
    ::GetWindowRect(m_view, &outer);
    // Taken from the window's rectangle because the client area shrinks and grows with the scroll
    // bars, and those depend on this very result.
    const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE);
    int width = outer.right - outer.left - edge;
    const int height = outer.bottom - outer.top - edge;
    if (m_zoomMode == ZoomMode::PageWidth)
        width -= ::GetSystemMetrics(SM_CXVSCROLL);
    // With 850 pixels inside, 834 are left between the borders, and a page 210 mm wide gets 834 /
    // 210 = 3.97 pixels per millimetre.
    const double byWidth = std::max(1, width - 2 * kBorder) / page.width;
    double fitted = byWidth;
    // The smaller scale shows the whole page: 700 pixels of height leave 684, and 684 / 297 = 2.30
    // wins over 3.97.
    if (m_zoomMode == ZoomMode::FitPage)
        fitted = std::min(byWidth, std::max(1, height - 2 * kBorder) / page.height);
    // Keeps the scale positive and within bounds when the window is tiny or the page very small.
    return std::clamp(fitted, actual * kMinimumZoom, actual * kMaximumZoom);
}

void ReportPreviewWindow::showPage(int number)
{
    // Also a precondition of the clamp below, whose upper limit must not be under 1.
    if (m_report.pages.empty())
        return;
    const int shown = std::clamp(number, 1, pageCount());
    // Another page starts at its top left corner; showing the same page again keeps the scroll
    // position.
    if (shown != m_current) {
        m_scrollX = 0;
        m_scrollY = 0;
    }
    m_current = shown;
    updateView();
    refresh();
}

void ReportPreviewWindow::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    updateView();
}

// Has to run after a change of page, zoom mode or view size, since the cached picture and the
// scroll ranges depend on these three.
void ReportPreviewWindow::updateView()
{
    // The picture is of one page at one scale; without it paintView renders a new one.
    if (m_picture) {
        ::DeleteObject(m_picture);
        m_picture = nullptr;
    }
    if (!m_view)
        return;
    // With no page the content stays 0 x 0, the ranges are empty and no bars appear.
    int contentWidth = 0;
    int contentHeight = 0;
    if (m_current > 0) {
        const PreparedPage& page = m_report.pages[static_cast<std::size_t>(m_current - 1)];
        const double scale = zoom();
        // At 3.78 pixels per millimetre a 210 mm page is 794 pixels wide, 810 with its two
        // borders.
        contentWidth = static_cast<int>(std::lround(page.width * scale)) + 2 * kBorder;
        contentHeight = static_cast<int>(std::lround(page.height * scale)) + 2 * kBorder;
    }
    // Twice: a bar that appears narrows the other direction.
    for (int pass = 0; pass < 2; ++pass) {
        RECT inside = {};
        ::GetClientRect(m_view, &inside);
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range ends at the content's last pixel and the page is the view's size, so the
        // system hides a bar whose content fits. For 810 pixels in a view of 600, nMax is 809 and
        // m_scrollX goes up to 210.
        info.nMax = std::max(0, contentWidth - 1);
        info.nPage = static_cast<UINT>(inside.right);
        m_scrollX =
            std::clamp(m_scrollX, 0, std::max(0, contentWidth - static_cast<int>(inside.right)));
        info.nPos = m_scrollX;
        ::SetScrollInfo(m_view, SB_HORZ, &info, TRUE);
        info.nMax = std::max(0, contentHeight - 1);
        info.nPage = static_cast<UINT>(inside.bottom);
        m_scrollY =
            std::clamp(m_scrollY, 0, std::max(0, contentHeight - static_cast<int>(inside.bottom)));
        info.nPos = m_scrollY;
        ::SetScrollInfo(m_view, SB_VERT, &info, TRUE);
    }
    ::InvalidateRect(m_view, nullptr, FALSE);
}

// Moves one bar and the matching offset together. The picture stays valid, so a repaint is enough
// and the page is not rendered again.
void ReportPreviewWindow::scrollView(int bar, int position)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(m_view, bar, &info);
    // The farthest position that still fills the view: 809 + 1 - 600 = 210. Callers may pass
    // positions beyond either end.
    const int limit = std::max(0, info.nMax + 1 - static_cast<int>(info.nPage));
    position = std::clamp(position, 0, limit);
    (bar == SB_HORZ ? m_scrollX : m_scrollY) = position;
    // Sets the position alone and leaves the range and page size from updateView as they are.
    info.fMask = SIF_POS;
    info.nPos = position;
    ::SetScrollInfo(m_view, bar, &info, TRUE);
    ::InvalidateRect(m_view, nullptr, FALSE);
}

void ReportPreviewWindow::paintView(HDC dc)
{
    RECT inside = {};
    ::GetClientRect(m_view, &inside);
    // Drawn off screen first, so that the page does not flicker while scrolling.
    HDC memory = ::CreateCompatibleDC(dc);
    // At least 1 x 1, so that a bitmap can be made when the view has no area.
    HBITMAP canvas =
        ::CreateCompatibleBitmap(dc, std::max(1L, inside.right), std::max(1L, inside.bottom));
    const HGDIOBJ oldCanvas = ::SelectObject(memory, canvas);
    HBRUSH grey = ::CreateSolidBrush(RGB(128, 128, 128));
    ::FillRect(memory, &inside, grey);
    ::DeleteObject(grey);
    if (m_current > 0) {
        const PreparedPage& page = m_report.pages[static_cast<std::size_t>(m_current - 1)];
        const double scale = zoom();
        // Rendered at the first paint after updateView dropped it and reused while scrolling.
        if (!m_picture) {
            void* bits = nullptr;
            m_picture = renderPageBitmap(page, scale, m_pictureWidth, m_pictureHeight, bits);
        }
        // Centred across when narrower than the view.
        const int contentWidth = m_pictureWidth + 2 * kBorder;
        // In a view 1000 wide, content of 810 starts at (1000 - 810) / 2 + 8 = 103. Wider content
        // is shifted left by the scroll offset instead.
        const int left =
            (contentWidth < inside.right ? (inside.right - contentWidth) / 2 : -m_scrollX) +
            kBorder;
        const int top = kBorder - m_scrollY;
        HDC pictureDc = ::CreateCompatibleDC(dc);
        const HGDIOBJ oldPicture = ::SelectObject(pictureDc, m_picture);
        ::BitBlt(memory, left, top, m_pictureWidth, m_pictureHeight, pictureDc, 0, 0, SRCCOPY);
        ::SelectObject(pictureDc, oldPicture);
        ::DeleteDC(pictureDc);
        // The mark is drawn on the canvas and not into m_picture, so moving or clearing it takes a
        // repaint and no new rendering.
        if (m_found && m_found->first == m_current) {
            const PreparedItem& item = page.items[static_cast<std::size_t>(m_found->second)];
            const RECT mark = {left + static_cast<int>(item.x * scale) - 1,
                               top + static_cast<int>(item.y * scale) - 1,
                               left + static_cast<int>((item.x + item.width) * scale) + 2,
                               top + static_cast<int>((item.y + item.height) * scale) + 2};
            HBRUSH orange = ::CreateSolidBrush(RGB(255, 128, 0));
            ::FrameRect(memory, &mark, orange);
            // FrameRect draws one pixel thick; the second frame inside the first makes the outline
            // two.
            const RECT inner = {mark.left + 1, mark.top + 1, mark.right - 1, mark.bottom - 1};
            ::FrameRect(memory, &inner, orange);
            ::DeleteObject(orange);
        }
    }
    ::BitBlt(dc, 0, 0, inside.right, inside.bottom, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldCanvas);
    ::DeleteObject(canvas);
    ::DeleteDC(memory);
}

// Looks for the text within single text items, without regard to case; words split over two items
// do not match together.
bool ReportPreviewWindow::findNext(const std::wstring& text)
{
    if (text.empty() || m_report.pages.empty())
        return false;
    const std::wstring wanted = upper(text);
    const int pages = pageCount();
    // After the last find on its page, else from the top of the current page.
    const int startPage = m_found ? m_found->first : std::max(1, m_current);
    // Starting one item further keeps a repeated search from stopping at the same hit again.
    const int startItem = m_found ? m_found->second + 1 : 0;
    // One step more than there are pages, so the start page comes up twice, the second time from
    // its first item. With 3 pages and a start on page 2 the order is 2, 3, 1, 2, and a lone hit
    // is found again.
    for (int step = 0; step <= pages; ++step) {
        const int number = (startPage - 1 + step) % pages + 1;
        const std::vector<PreparedItem>& items =
            m_report.pages[static_cast<std::size_t>(number - 1)].items;
        for (std::size_t i = step == 0 ? static_cast<std::size_t>(startItem) : 0; i < items.size();
             ++i) {
            if (items[i].kind == PreparedItem::Kind::Text &&
                upper(wideFromCp1252(items[i].text)).find(wanted) != std::wstring::npos) {
                // Set before the page is shown, so the next paint already has the mark.
                m_found = std::make_pair(number, static_cast<int>(i));
                showPage(number);
                ::InvalidateRect(m_view, nullptr, FALSE);
                return true;
            }
        }
    }
    // Removes the mark and lets the next search begin at the top of the current page.
    m_found.reset();
    ::InvalidateRect(m_view, nullptr, FALSE);
    return false;
}

void ReportPreviewWindow::find()
{
    const int length = ::GetWindowTextLengthW(m_searchText);
    // GetWindowTextW also writes a terminating null, so the buffer is one longer and is cut back
    // afterwards.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(m_searchText, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    // An empty text counts as not found but gets no message.
    const bool found = findNext(text);
    ::SetWindowTextW(m_searchStatus, found || text.empty() ? L"" : kNotFound);
}

void ReportPreviewWindow::showSearch(bool shown)
{
    m_searchShown = shown;
    const int show = shown ? SW_SHOW : SW_HIDE;
    for (HWND window : {m_searchLabel, m_searchText, m_findButton, m_searchStatus})
        ::ShowWindow(window, show);
    // The search row takes its height from the view, so the controls below it must move.
    layout();
    if (shown) {
        // What is typed at once goes into the search text.
        ::SetFocus(m_searchText);
        ::SendMessageW(m_searchText, EM_SETSEL, 0, -1);
    }
}

void ReportPreviewWindow::print()
{
    // The window does no printing of its own; without a handler the command does nothing.
    if (m_printHandler)
        m_printHandler();
}

void ReportPreviewWindow::save()
{
    const std::optional<std::wstring> file = m_saveDialog ? m_saveDialog(m_window) : std::nullopt;
    if (!file)
        return;
    std::ofstream out(std::filesystem::path(*file), std::ios::binary | std::ios::trunc);
    if (out)
        savePreparedReport(m_report, out);
    // Closing writes out what is still buffered, so a failure at that late point also reaches the
    // test below. A file that never opened fails the same test.
    out.close();
    if (!out)
        throw Exception(formatMessage("Cannot write the file '%s'", {cp1252FromWide(*file)}));
}

void ReportPreviewWindow::layout()
{
    RECT area = {};
    ::GetClientRect(m_window, &area);
    int x = kRowGap;
    int y = kRowGap;
    HDC dc = ::GetDC(m_window);
    // Widths are measured with the controls' own font; the device context's default font would
    // give others.
    const HGDIOBJ old = ::SelectObject(dc, m_font);
    const auto widthOf = [&](HWND window) {
        wchar_t text[128] = {};
        const int length = ::GetWindowTextW(window, text, 128);
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, text, length, &size);
        // The 20 pixels are room for the button's edges. An & in the text is measured as a
        // character too, which leaves a little more.
        return static_cast<int>(size.cx) + 20;
    };
    // The buttons in rows that wrap at the window's edge, none hidden.
    for (const Button& button : kButtons) {
        HWND window = ::GetDlgItem(m_window, button.id);
        const int width = widthOf(window);
        // The first button of a row stays there even when it is too wide, so no row is left empty.
        // In an area 800 wide, a button of 110 at x 700 would end at 810, past 796, and moves to
        // the next row.
        if (x > kRowGap && x + width > area.right - kRowGap) {
            x = kRowGap;
            y += kButtonHeight + kRowGap;
        }
        ::MoveWindow(window, x, y, width, kButtonHeight, TRUE);
        x += width + kRowGap;
    }
    y += kButtonHeight + kRowGap;
    if (m_searchShown) {
        x = kRowGap;
        ::MoveWindow(m_searchLabel, x, y, 50, kButtonHeight, TRUE);
        x += 50 + kRowGap;
        ::MoveWindow(m_searchText, x, y, 240, kButtonHeight, TRUE);
        x += 240 + kRowGap;
        const int findWidth = widthOf(m_findButton);
        ::MoveWindow(m_findButton, x, y, findWidth, kButtonHeight, TRUE);
        x += findWidth + kRowGap;
        ::MoveWindow(m_searchStatus, x, y, std::max(200, widthOf(m_searchStatus)), kButtonHeight,
                     TRUE);
        y += kButtonHeight + kRowGap;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_window, dc);
    const int statusHeight = 22;
    // What the rows and the status line leave over, but never under 10 pixels, so a low window
    // gives no negative height.
    const int viewHeight = std::max(10, static_cast<int>(area.bottom) - y - statusHeight);
    ::MoveWindow(m_view, 0, y, area.right, viewHeight, TRUE);
    ::MoveWindow(m_status, kRowGap, y + viewHeight, area.right - 2 * kRowGap, statusHeight, TRUE);
    // Needed here as well, because MoveWindow sends no WM_SIZE to a view whose size stays the
    // same.
    updateView();
}

void ReportPreviewWindow::refresh()
{
    // While pages are still being built the count carries a plus, as in "Página 2 de 5+".
    std::wstring text = L"P\u00E1gina " + std::to_wstring(m_current) + L" de " +
                        std::to_wstring(pageCount()) + (m_buildFinished ? L"" : L"+");
    ::SetWindowTextW(m_status, text.c_str());
}

LRESULT CALLBACK ReportPreviewWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam)
{
    // The first message that carries the creation parameter. m_window is set here so that handle
    // can already pass messages on with it.
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(created->lpCreateParams));
        static_cast<ReportPreviewWindow*>(created->lpCreateParams)->m_window = window;
    }
    auto* self = reinterpret_cast<ReportPreviewWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null for messages that come before WM_NCCREATE and again once the destructor has cleared it.
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT ReportPreviewWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // The size message can arrive during creation, before there are children to lay out.
        if (m_view)
            layout();
        return 0;
    // Not left to DefWindowProcW, which would destroy the window while runModal and the destructor
    // still count on it.
    case WM_CLOSE:
        close();
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == kSearchText) {
            // Edited: the last search's answer no longer applies.
            if (HIWORD(wParam) == EN_CHANGE)
                ::SetWindowTextW(m_searchStatus, L"");
            return 0;
        }
        // The id that dialog handling uses for cancelling; command has no case for it.
        if (id == IDCANCEL) {
            close();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED)
            guarded([&] { command(id); }, "Preview");
        return 0;
    }
    default:
        // The application's own message range, used for notices from other threads. Without a
        // handler such a message gets the default treatment.
        if (message >= WM_APP && message <= 0xBFFF && m_appMessages) {
            guarded([&] { m_appMessages(message); }, "Preview");
            return 0;
        }
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ReportPreviewWindow::viewProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<ReportPreviewWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // m_view is null until CreateWindowExW has returned, and viewMessage works on that handle, so
    // the view's creation messages get the default treatment.
    if (!self || !self->m_view)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->viewMessage(message, wParam, lParam);
}

LRESULT ReportPreviewWindow::viewMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(m_view, &paint);
        guarded([&] { paintView(dc); }, "Preview");
        ::EndPaint(m_view, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background as erased; paintView fills it on its canvas, and erasing first
        // would flicker.
        return 1;
    case WM_SIZE:
        updateView();
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        ::GetScrollInfo(m_view, bar, &info);
        // The steps below may leave the range at either end; scrollView brings the position back
        // in.
        int position = info.nPos;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            position -= 40;
            break;
        case SB_LINEDOWN:
            position += 40;
            break;
        case SB_PAGEUP:
            position -= static_cast<int>(info.nPage);
            break;
        case SB_PAGEDOWN:
            position += static_cast<int>(info.nPage);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The position inside the message has 16 bits, while nTrackPos has the full range.
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = info.nMax;
            break;
        default:
            break;
        }
        scrollView(bar, position);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // A wheel notch is worth 80 pixels. Turning it away from the user gives a positive delta
        // and has to lower the position, hence the minus.
        scrollView(SB_VERT, m_scrollY - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 80);
        return 0;
    case WM_LBUTTONDOWN:
        ::SetFocus(m_view);
        return 0;
    case WM_GETDLGCODE:
        // Otherwise IsDialogMessageW would use the arrow keys to move the focus and they would not
        // reach WM_KEYDOWN below.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        const std::pair<WPARAM, std::pair<int, WORD>> keys[] = {
            {VK_UP, {SB_VERT, SB_LINEUP}},    {VK_DOWN, {SB_VERT, SB_LINEDOWN}},
            {VK_LEFT, {SB_HORZ, SB_LINEUP}},  {VK_RIGHT, {SB_HORZ, SB_LINEDOWN}},
            {VK_PRIOR, {SB_VERT, SB_PAGEUP}}, {VK_NEXT, {SB_VERT, SB_PAGEDOWN}},
            {VK_HOME, {SB_VERT, SB_TOP}},     {VK_END, {SB_VERT, SB_BOTTOM}},
        };
        // The key is sent through this method again as a scroll message, so keyboard and scroll
        // bars share steps and limits. Page Down scrolls by the view's height, for example.
        for (const auto& [key, action] : keys)
            if (key == wParam)
                viewMessage(action.first == SB_VERT ? WM_VSCROLL : WM_HSCROLL, action.second, 0);
        return 0;
    }
    default:
        return ::DefWindowProcW(m_view, message, wParam, lParam);
    }
}

} // namespace vek::win32
