/*
 * Runs the deliveries screen as a native window and passes what the user does to m_behaviour,
 * which calls back through this class to read and change the controls. create() makes the window,
 * a panel and, from the rows of kFormWidgets, the panel's children. Controls notify the panel,
 * which relays to handle(); keys and focus are caught earlier, in the subclass procedure
 * controlProcedure. Changes in CS_Dados come back through dataSetEvent and rebuild the grid.
 * Controls are found by name in m_controls, and the window, once created, owns the object and
 * deletes it with its last message.
 */
#include "screens/DeliveriesWindowWin32.h"

#include "controls/EditXPFormat.h"
#include "controls/EditXPText.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExceptionHook.h"
#include "platform/core/dataset/DataSetGrid.h"
#include "platform/core/dataset/Field.h"
#include "platform/core/report/ClientDataSetCursor.h"
#include "platform/core/text/UserRegionalSettings.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/report/Win32QuickRep.h"
#include "report/RelatorioBands.h"
#include "screens/FormPrincipalLayout.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <commctrl.h>

namespace vek {
namespace {

constexpr const wchar_t* kClassName = L"VekDeliveriesScreen";
constexpr const wchar_t* kPanelClassName = L"VekPanel";
constexpr const char* kPanelName = "Grupo1";
constexpr const char* kFormName = "TFormPrincipal";

// A linear search of the layout table; nullptr for an unknown or empty name. The rows of kFormName
// and kPanelName, and that of Grade1, are dereferenced without a test, so they must stay in the
// table.
const FormWidget* widget(const std::string& name)
{
    for (const FormWidget& row : kFormWidgets)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Gives an empty kind for an unknown name, so callers can compare kinds without testing for a
// missing row first.
std::string kindOf(const std::string& name)
{
    const FormWidget* row = widget(name);
    return row ? row->kind : "";
}

// Where a widget lies in the panel: its own place plus its group boxes' up to the panel.
POINT placeInPanel(const FormWidget& row)
{
    POINT place = {row.x, row.y};
    // The native controls are direct children of the panel, even those the layout puts in a group
    // box, so the offsets are added up. A control at 10, 20 in a box at 100, 50 lands at 110, 70.
    // The walk ends at the panel or at a parent with no row.
    for (const FormWidget* parent = widget(row.parent);
         parent && std::string(parent->name) != kPanelName; parent = widget(parent->parent)) {
        place.x += parent->x;
        place.y += parent->y;
    }
    return place;
}

std::wstring wideFromUtf8(const char8_t* text)
{
    const auto* bytes = reinterpret_cast<const char*>(text);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes, -1, nullptr, 0);
    // The length counts the terminating null because the input length was given as -1. A failed
    // conversion gives 0, yet one character is allocated, so dropping the last one below leaves an
    // empty string rather than underflowing.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string windowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // One character more than the text, for the null that GetWindowTextW writes; it is cut off
    // again before the conversion to Windows-1252.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return win32::cp1252FromWide(text);
}

HINSTANCE moduleInstance()
{
    // Asks for the module that contains this very function, so the window classes belong to it
    // even when it is a DLL loaded by another program. The reference count is left alone, so
    // nothing has to be released.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

TShiftState shiftState()
{
    TShiftState shift = 0;
    // The high bit tells that the key was down when the message now being handled was posted,
    // which keeps the modifiers in step with the key press.
    if (::GetKeyState(VK_SHIFT) & 0x8000)
        shift |= ssShift;
    if (::GetKeyState(VK_CONTROL) & 0x8000)
        shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) & 0x8000)
        shift |= ssAlt;
    return shift;
}

// The working panel: a raised outer and a lowered inner bevel; what its controls tell it goes
// on to the screen.
LRESULT CALLBACK panelProcedure(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        // Controls notify their direct parent, which is the panel, while the handling is in the
        // screen's window. The result has to be passed back: for the colour messages it is the
        // brush to paint with.
        return ::SendMessageW(::GetParent(panel), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = ::BeginPaint(panel, &paint);
        RECT area = {};
        ::GetClientRect(panel, &area);
        ::DrawEdge(dc, &area, BDR_RAISEDOUTER, BF_RECT);
        ::InflateRect(&area, -1, -1);
        ::DrawEdge(dc, &area, BDR_SUNKENINNER, BF_RECT);
        ::EndPaint(panel, &paint);
        return 0;
    }
    default:
        return ::DefWindowProcW(panel, message, wParam, lParam);
    }
}

// The order field's text as the key filter reads and assigns it.
class EditText : public EditXPText
{
public:
    // Holds the handle without owning it and keeps no copy of the text: each read and write goes
    // to the edit control, so one may be made for a single key press.
    explicit EditText(HWND edit) : m_edit(edit) {}
    std::string text() const override { return windowText(m_edit); }
    void setText(const std::string& text) override
    {
        ::SetWindowTextW(m_edit, win32::wideFromCp1252(text).c_str());
    }

private:
    HWND m_edit;
};

// Windows identifies a subclass by procedure and id together, so installing and removing must use
// the same pair.
constexpr UINT_PTR kSubclassId = 1;

} // namespace

DeliveriesWindow::DeliveriesWindow(std::function<void()> onClosed)
    : m_behaviour(*this, userRegionalSettings(), std::move(onClosed))
{
    // System colour brushes and stock objects belong to Windows and are not to be deleted, which
    // is why the destructor frees just the fonts.
    m_faceBrush = ::GetSysColorBrush(COLOR_BTNFACE);
    m_infoBrush = ::GetSysColorBrush(COLOR_INFOBK);
    m_whiteBrush = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    // Events may arrive before the grid exists; refillGrid returns at once in that case.
    m_behaviour.CS_Dados.addListener(this);
}

DeliveriesWindow::~DeliveriesWindow()
{
    // Comes first because m_behaviour, and CS_Dados with it, is destroyed after this body: the
    // data set must not notify a listener that is half gone. When the window deletes the screen
    // its child controls are already destroyed, so no control still uses the fonts.
    m_behaviour.CS_Dados.removeListener(this);
    for (HFONT font : m_fonts)
        ::DeleteObject(font);
}

// With a parent the screen is a child window filling it; without one it is a top-level window of
// the designed size. The returned pointer is valid until the window is destroyed and must not be
// deleted by the caller. Failures are thrown as Exception.
DeliveriesWindow* DeliveriesWindow::create(HWND parent, std::function<void()> onClosed)
{
    // Registration runs once, on the first call. The outcome is kept, so after a failure later
    // calls throw as well instead of trying again.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
        WNDCLASSW description = {};
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = &DeliveriesWindow::windowProcedure;
        description.hInstance = moduleInstance();
        description.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = kClassName;
        // The panel's class is a copy differing in procedure and name, so it shares the cursor,
        // the background and the full repaint on resizing.
        WNDCLASSW panel = description;
        panel.lpfnWndProc = &panelProcedure;
        panel.lpszClassName = kPanelClassName;
        return ::RegisterClassW(&description) != 0 && ::RegisterClassW(&panel) != 0;
    }();
    if (!registered)
        throw Exception("The screen's window class could not be registered");
    if (parent && !::IsWindow(parent))
        throw Exception("The host's window does not exist");

    const FormWidget& form = *widget(kFormName);
    // The window owns the screen once it exists; until then this does.
    std::unique_ptr<DeliveriesWindow> screen(new DeliveriesWindow(std::move(onClosed)));
    const DWORD style = parent ? (WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE)
                               : (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE);
    const HWND window =
        ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", style, parent ? 0 : CW_USEDEFAULT,
                          parent ? 0 : CW_USEDEFAULT, form.width, form.height, parent, nullptr,
                          moduleInstance(), screen.get());
    if (!window)
        throw Exception("The screen's window could not be created (error " +
                        std::to_string(::GetLastError()) + ")");
    // Ownership changes here and not earlier: if creation fails, the window may already have
    // received WM_NCDESTROY, and with the flag still false windowProcedure leaves the deletion to
    // the unique_ptr. From now on an exception leaves the screen to its window.
    screen->m_ownedByWindow = true;
    DeliveriesWindow* created = screen.release();
    created->createControls();
    created->fillParent();
    return created;
}

// Builds the screen in dependent steps: the panel, then its children, then the tab order from
// their handles, then the grid's columns and rows. Sizing to text comes after that because it
// measures with the font each control has been given. Runs once, from create(), when m_window is
// set.
void DeliveriesWindow::createControls()
{
    const HINSTANCE instance = moduleInstance();
    HDC screenDc = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screenDc, LOGPIXELSY);
    ::ReleaseDC(nullptr, screenDc);
    const auto font = [&](int points, bool bold) {
        // A negative height asks for the height of the characters without the internal leading. 8
        // points at 96 dpi give 8 * 96 / 72 = 10.67, rounded to 11 pixels. Each font goes into
        // m_fonts, since a control does not own the font set on it.
        HFONT made =
            ::CreateFontW(-::MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                          FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
        m_fonts.push_back(made);
        return made;
    };

    const FormWidget& panelRow = *widget(kPanelName);
    // Created without WS_VISIBLE, so the panel and everything on it stay hidden until showPanel().
    // Until then moveFocusAlongTabOrder finds no candidate either, as a child of a hidden window
    // does not count as visible.
    const HWND panel = ::CreateWindowExW(
        WS_EX_CONTROLPARENT, kPanelClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, panelRow.x,
        panelRow.y, panelRow.width, panelRow.height, m_window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(formControlIdOf(kPanelName))), instance,
        nullptr);
    m_controls[kPanelName] = panel;

    for (const FormWidget& row : kFormWidgets) {
        const std::string kind = row.kind;
        if (std::string(row.name) == kFormName || std::string(row.name) == kPanelName)
            continue;
        // A kind that none of the branches below names becomes a plain static text.
        const wchar_t* className = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE;
        DWORD extended = 0;
        if (kind == "QLabel" || kind == "vek::TDBText") {
            style |= SS_LEFT | SS_NOPREFIX;
        } else if (kind == "QGroupBox" || kind == "vek::TFocusGroupBox") {
            className = L"BUTTON";
            style |= BS_GROUPBOX;
        } else if (kind == "vek::TRadioButton") {
            className = L"BUTTON";
            // Not the automatic style: Windows leaves the mark alone on a click, and check() sets
            // it for the four buttons together.
            style |= BS_RADIOBUTTON | WS_TABSTOP;
        } else if (kind == "QToolButton") {
            className = L"BUTTON";
            style |= BS_PUSHBUTTON | BS_FLAT;
        } else if (kind == "vek::TEditXP") {
            className = L"EDIT";
            style |= ES_AUTOHSCROLL | WS_TABSTOP;
            extended |= WS_EX_CLIENTEDGE;
        } else if (kind == "vek::TDBGrid") {
            className = WC_LISTVIEWW;
            style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER;
        }
        const POINT place = placeInPanel(row);
        const HWND control = ::CreateWindowExW(
            extended, className, wideFromUtf8(row.text).c_str(), style, place.x, place.y, row.width,
            row.height, panel,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(formControlIdOf(row.name))), instance,
            nullptr);
        if (!control)
            throw Exception(std::string("The screen's control ") + row.name +
                            " could not be created");
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font(row.points, row.bold)),
                       FALSE);
        ::SetWindowSubclass(control, &DeliveriesWindow::controlProcedure, kSubclassId,
                            reinterpret_cast<DWORD_PTR>(this));
        // Until this entry exists nameOf() answers an empty name, so messages sent during creation
        // reach controlMessage with no row and no kind.
        m_controls[row.name] = control;
        // Group boxes lie under the controls they hold.
        if (style & BS_GROUPBOX && className == std::wstring(L"BUTTON"))
            ::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // A name without a control is left out, so m_tabOrder holds valid handles alone.
    for (const char* name : kFormTabOrder)
        if (HWND control = this->control(name))
            m_tabOrder.push_back(control);

    // The grid: whole rows, its columns the delivery list's fields, titles in bold.
    const HWND grid = control("Grade1");
    m_titleFont = font(widget("Grade1")->points, true);
    ListView_SetExtendedListViewStyle(grid, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // A column is as wide as its field's display width in digits of the grid's font, or its
    // title in the title font when that is wider, as the Qt face's grid has it.
    HDC gridDc = ::GetDC(grid);
    // Selects the font just for the measurement and puts the previous one back, because the device
    // context must not be released with a foreign font still selected.
    const auto textWidth = [&](HFONT in, const std::wstring& text) {
        const HGDIOBJ previous = ::SelectObject(gridDc, in);
        SIZE extent = {};
        ::GetTextExtentPoint32W(gridDc, text.c_str(), static_cast<int>(text.size()), &extent);
        ::SelectObject(gridDc, previous);
        return static_cast<int>(extent.cx);
    };
    const auto gridFont = reinterpret_cast<HFONT>(::SendMessageW(grid, WM_GETFONT, 0, 0));
    const int digitWidth = textWidth(gridFont, L"0");
    int column = 0;
    for (const char* name : kDeliveriesGridColumns) {
        const TField* field = m_behaviour.CS_Dados.findField(name);
        // A column whose field is missing from the data set is still inserted, titled with the
        // field's name and 10 characters wide, so column numbers stay in step with
        // kDeliveriesGridColumns, on which refillGrid relies.
        std::wstring title = win32::wideFromCp1252(field ? field->displayLabel() : name);
        LVCOLUMNW description = {};
        description.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        description.fmt = field && DataSetGrid::alignsRight(*field) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        const int characters = field ? field->displayWidth() : 10;
        // With digits 7 pixels wide, a display width of 10 gives 70; against a title of 50 pixels
        // the column becomes 74. The 4 pixels are the margin that drawGridTitle splits between
        // both sides.
        description.cx = std::max(characters * digitWidth, textWidth(m_titleFont, title)) + 4;
        description.pszText = title.data();
        ::SendMessageW(grid, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column++),
                       reinterpret_cast<LPARAM>(&description));
    }
    ::ReleaseDC(grid, gridDc);
    // The data set may have reported its records before the grid existed, when refillGrid had
    // nothing to fill.
    refillGrid();
    // The labels and the read-only texts size themselves to their texts from where they are
    // placed; a radio button is widened where its caption would not fit after its mark.
    for (const FormWidget& row : kFormWidgets) {
        const std::string kind = row.kind;
        if (kind == "QLabel" || kind == "vek::TDBText")
            sizeToText(control(row.name));
        else if (kind == "vek::TRadioButton")
            sizeToText(control(row.name), ::GetSystemMetrics(SM_CXMENUCHECK) + 4, row.width);
    }
    check(DeliveriesControl::RDinheiro);
}

void DeliveriesWindow::fillParent()
{
    const HWND parent = ::GetParent(m_window);
    // For a top-level window GetParent can return an owner, so the child style is tested too;
    // otherwise the screen would be moved and sized to a window it does not lie in.
    if (!parent || (::GetWindowLongW(m_window, GWL_STYLE) & WS_CHILD) == 0)
        return;
    RECT client = {};
    ::GetClientRect(parent, &client);
    ::MoveWindow(m_window, 0, 0, client.right, client.bottom, TRUE);
}

HWND DeliveriesWindow::control(const std::string& name) const
{
    const auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

// The reverse of control(). An empty result means a window that is not in m_controls, and kindOf()
// then gives an empty kind, so callers simply do nothing.
std::string DeliveriesWindow::nameOf(HWND control) const
{
    for (const auto& [name, handle] : m_controls)
        if (handle == control)
            return name;
    return {};
}

HWND DeliveriesWindow::controlOf(DeliveriesControl which) const
{
    switch (which) {
    case DeliveriesControl::EPedido:
        return control("EPedido");
    case DeliveriesControl::G1:
        return control("G1");
    case DeliveriesControl::RDinheiro:
        return control("RDinheiro");
    case DeliveriesControl::RCheque:
        return control("RCheque");
    case DeliveriesControl::RDuplicata:
        return control("RDuplicata");
    case DeliveriesControl::RPromissoria:
        return control("RPromissoria");
    }
    // Reached just for a value outside the enumeration; callers that may get one test for nullptr.
    return nullptr;
}

LRESULT CALLBACK DeliveriesWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam)
{
    // The pointer handed to CreateWindowExW arrives here and is kept in the window for later
    // messages. m_window must be set now, since further messages arrive before CreateWindowExW
    // returns. A top-level window gets WM_GETMINMAXINFO even earlier, which is why a null screen
    // goes to the default procedure.
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* screen = static_cast<DeliveriesWindow*>(creation->lpCreateParams);
        screen->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(screen));
    }
    auto* screen = reinterpret_cast<DeliveriesWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!screen)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // The last message a window receives. The stored pointer is cleared first so that nothing can
    // reach the screen through it, and the default procedure runs before the deletion because
    // nothing may touch the screen afterwards.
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
        // Starts as true, so the window stays open just when closeRequested() answers false.
        // DestroyWindow leads to WM_NCDESTROY, which deletes this object, so no member may be used
        // after it.
        bool closes = true;
        guarded([&] { closes = m_behaviour.closeRequested(); });
        if (closes)
            ::DestroyWindow(m_window);
        return 0;
    }
    case WM_COMMAND:
        // A zero lParam means a menu or an accelerator, not a control.
        if (lParam)
            command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Selecting another row reports several changes: the old row losing its selection, the new
        // one gaining it. Just the gain moves the data set's record. m_filling keeps out the
        // selection that refillGrid makes itself, which would otherwise move the record the grid
        // is being drawn from.
        if (header->hwndFrom == control("Grade1") && header->code == LVN_ITEMCHANGED &&
            !m_filling) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                guarded([&] { DataSetGrid(&m_behaviour.CS_Dados).moveToRow(change->iItem, {}); });
        }
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        const auto text = reinterpret_cast<HWND>(lParam);
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Looks the control up in the layout for its red mark; a window without a row gets the
        // normal text colour.
        const FormWidget* row = widget(nameOf(text));
        ::SetTextColor(dc, row && row->red ? RGB(255, 0, 0) : ::GetSysColor(COLOR_BTNTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(m_faceBrush);
    }
    case WM_CTLCOLOREDIT: {
        // The order field is white while it has the focus, the colour of hints otherwise.
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Windows asks for the colour while painting, so controlMessage invalidates the field
        // whenever it gains or loses the focus.
        const bool focused = ::GetFocus() == reinterpret_cast<HWND>(lParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, focused ? RGB(255, 255, 255) : ::GetSysColor(COLOR_INFOBK));
        return reinterpret_cast<LRESULT>(focused ? m_whiteBrush : m_infoBrush);
    }
    default:
        return ::DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void DeliveriesWindow::command(HWND source, int notification)
{
    if (notification != BN_CLICKED)
        return;
    const std::string name = nameOf(source);
    // Clicking a payment button just moves the mark. The behaviour hears of the buttons through
    // paymentFocused and paymentKeyDown, from controlMessage.
    if (kindOf(name) == "vek::TRadioButton") {
        for (DeliveriesControl button :
             {DeliveriesControl::RDinheiro, DeliveriesControl::RCheque,
              DeliveriesControl::RDuplicata, DeliveriesControl::RPromissoria})
            if (controlOf(button) == source)
                check(button);
    } else if (name == "BtAdicionar") {
        guarded([&] { m_behaviour.BtAdicionarClick(); });
    } else if (name == "BtExcluir") {
        guarded([&] { m_behaviour.BtExcluirClick(); });
    } else if (name == "BtLimpar") {
        guarded([&] { m_behaviour.BtLimparClick(); });
    } else if (name == "BtImprimir") {
        guarded([&] { m_behaviour.BtImprimirClick(); });
    }
}

// Sees the messages of each control before the control does. Unless controlMessage sets done, the
// message goes on to the control's own procedure and the result given here is dropped. The
// subclass has to be removed by WM_NCDESTROY at the latest, and that message is still passed on.
LRESULT CALLBACK DeliveriesWindow::controlProcedure(HWND control, UINT message, WPARAM wParam,
                                                    LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* screen = reinterpret_cast<DeliveriesWindow*>(data);
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(control, &DeliveriesWindow::controlProcedure, kSubclassId);
    bool done = false;
    const LRESULT result = screen->controlMessage(control, message, wParam, lParam, done);
    return done ? result : ::DefSubclassProc(control, message, wParam, lParam);
}

LRESULT DeliveriesWindow::controlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                         bool& done)
{
    (void)lParam;
    const std::string name = nameOf(control);
    const std::string kind = kindOf(name);
    const FormWidget* row = widget(name);
    // In these cases a return with done false means "carry on as usual", so the zero returned has
    // no effect. The branches that set done replace the control's own handling, and their result
    // is what the sender gets.
    switch (message) {
    case WM_SETFOCUS:
        // wParam is the window that just lost the focus, null when it belongs to another
        // application; then there is nothing to give it back to.
        if (row && !row->takesFocus) {
            // A flat button or a text takes no focus: it stays where it was.
            if (wParam)
                ::SetFocus(reinterpret_cast<HWND>(wParam));
            done = true;
            return 0;
        }
        // As the screen's active control changes, not when the focus comes back to it from
        // another window (a box, the host): that is no entering.
        if (name == m_activeControl)
            return 0;
        // Recorded before the behaviour is called: if that opens a message box, the focus
        // returning from it finds the same name and does not count as a second entering.
        m_activeControl = name;
        if (kind == "vek::TEditXP") {
            ::InvalidateRect(control, nullptr, TRUE);
            guarded([&] { m_behaviour.EPedidoEnter(); });
        } else if (kind == "vek::TRadioButton") {
            // A click gives the focus while the left button is still down, which tells it from Tab
            // or an arrow key.
            const bool byMouse = (::GetKeyState(VK_LBUTTON) & 0x8000) != 0;
            for (DeliveriesControl button :
                 {DeliveriesControl::RDinheiro, DeliveriesControl::RCheque,
                  DeliveriesControl::RDuplicata, DeliveriesControl::RPromissoria})
                if (controlOf(button) == control) {
                    // The focus rectangle first, then the behaviour's selection.
                    const LRESULT result = ::DefSubclassProc(control, message, wParam, lParam);
                    guarded([&] { m_behaviour.paymentFocused(button, byMouse); });
                    done = true;
                    return result;
                }
        }
        return 0;
    case WM_NOTIFY:
        // The header is a child of the list view and notifies that, not the panel, so its drawing
        // can be caught just here in the grid's subclass.
        if (kind == "vek::TDBGrid") {
            auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
            if (draw->hdr.code == NM_CUSTOMDRAW &&
                draw->hdr.hwndFrom == ListView_GetHeader(control)) {
                done = true;
                return drawGridTitle(*draw);
            }
        }
        return 0;
    case WM_KILLFOCUS:
        if (kind == "vek::TEditXP")
            ::InvalidateRect(control, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // Enter, Tab and the arrows are the screen's own, not a dialog manager's.
        if (kind == "vek::TEditXP" || kind == "vek::TRadioButton" || kind == "vek::TDBGrid" ||
            name == "G1") {
            done = true;
            return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
        }
        return 0;
    case WM_KEYDOWN:
        // Tab is handled before the kinds are told apart, so it works alike from each control that
        // has the focus, the grid included.
        if (wParam == VK_TAB) {
            moveFocusAlongTabOrder(control, (::GetKeyState(VK_SHIFT) & 0x8000) != 0);
            done = true;
        } else if (kind == "vek::TEditXP") {
            orderFieldKeyDown(control, wParam, done);
        } else if (kind == "vek::TRadioButton") {
            paymentKey(control, message, wParam, done);
        }
        return 0;
    case WM_CHAR: {
        const wchar_t typed = static_cast<wchar_t>(wParam);
        // The behaviour works with single Windows-1252 bytes. A character that converts to nothing
        // is treated as a question mark.
        const std::string narrow = win32::cp1252FromWide(std::wstring(1, typed));
        const char key = narrow.empty() ? '?' : narrow[0];
        if (typed == L'\t') {
            done = true; // moved on its key-down
        } else if (kind == "vek::TEditXP") {
            orderFieldChar(control, key, done);
        } else if (kind == "vek::TRadioButton" && key == '\r') {
            char pressed = key;
            guarded([&] { m_behaviour.RDinheiroKeyPress(pressed); });
            done = true;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void DeliveriesWindow::orderFieldKeyDown(HWND, WPARAM key, bool& done)
{
    // A modifiable copy of the key: the handler consumes a key by setting it to 0, and the edit
    // control then does not see it. Other keys, such as the arrows, go on to the edit.
    TKey code = static_cast<TKey>(key);
    guarded([&] { m_behaviour.EPedidoKeyDown(code, shiftState()); });
    if (code == 0)
        done = true;
}

// Lets filterEditKey decide on each typed character. Enter is passed as the key that moves the
// focus, in the place of Tab, and the move takes place just when setOrderFieldMovesFocus has
// allowed it. The filter may also assign the whole text through EditText.
void DeliveriesWindow::orderFieldChar(HWND edit, char key, bool& done)
{
    if (!isTypedCharacter(key, '\r'))
        return; // the edit's own shortcuts
    EditText text(edit);
    EditKeyOptions options;
    options.editType = etString;
    options.editKeyByTab = '\r';
    EditKeyResult result;
    guarded([&] { result = filterEditKey(key, text, options, userRegionalSettings()); });
    // From here the original character is withheld from the edit; what it gets is the filter's
    // answer, sent below.
    done = true;
    if (result.moveFocus) {
        if (m_orderFieldMovesFocus)
            moveFocusAlongTabOrder(::GetFocus(), false);
        return;
    }
    if (result.key == 0 || result.key == kRefusedKey || result.key == '\r' ||
        result.key == kEscapeKey)
        return;
    // The filter may have changed the character, so its result is inserted and not the one typed.
    // It goes straight to the edit's own procedure: sent as a normal message it would come through
    // this filter again.
    const std::wstring wide = win32::wideFromCp1252(std::string(1, result.key));
    ::DefSubclassProc(edit, WM_CHAR, wide.empty() ? 0 : wide[0], 0);
}

void DeliveriesWindow::paymentKey(HWND button, UINT, WPARAM key, bool& done)
{
    for (DeliveriesControl payment :
         {DeliveriesControl::RDinheiro, DeliveriesControl::RCheque, DeliveriesControl::RDuplicata,
          DeliveriesControl::RPromissoria})
        if (controlOf(payment) == button) {
            TKey code = static_cast<TKey>(key);
            guarded([&] { m_behaviour.paymentKeyDown(payment, code, shiftState()); });
            // The arrows count as handled even when the behaviour leaves them unchanged, so that
            // the button's own procedure does not act on them as well.
            done = code == 0 || code == VK_LEFT || code == VK_RIGHT || code == VK_UP ||
                   code == VK_DOWN;
        }
}

// Steps through the tab order, wrapping at both ends, to the next control that is visible and
// enabled. The last step comes back to the starting control, so with no other candidate the focus
// stays there.
void DeliveriesWindow::moveFocusAlongTabOrder(HWND from, bool backwards)
{
    if (m_tabOrder.empty())
        return;
    const int count = static_cast<int>(m_tabOrder.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (m_tabOrder[static_cast<std::size_t>(i)] == from)
            at = i;
    for (int step = 1; step <= count; ++step) {
        // Adding twice the count keeps the dividend positive, as % would give a negative
        // remainder. With 6 controls, forwards from 5: (5 + 1 + 12) % 6 = 0. A control outside the
        // order starts at the first going forwards, (-1 + 1 + 12) % 6 = 0, and at the last going
        // backwards, (0 - 1 + 12) % 6 = 5.
        const int next =
            ((at < 0 ? (backwards ? 0 : -1) : at) + (backwards ? -step : step) + 2 * count) % count;
        const HWND candidate = m_tabOrder[static_cast<std::size_t>(next)];
        if (::IsWindowVisible(candidate) && ::IsWindowEnabled(candidate)) {
            ::SetFocus(candidate);
            return;
        }
    }
}

// Changes the width alone; place and height stay. margin is room beside the text, for a radio
// button its mark, and atLeast is the width below which it does not shrink.
void DeliveriesWindow::sizeToText(HWND text, int margin, int atLeast)
{
    if (!text)
        return;
    const std::wstring wide = win32::wideFromCp1252(windowText(text));
    // A blank text keeps the width it has (the form's, or the last text's), as the Qt face's.
    if (wide.empty())
        return;
    HDC dc = ::GetDC(text);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE extent = {};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    ::SelectObject(dc, previous);
    ::ReleaseDC(text, dc);
    RECT area = {};
    ::GetWindowRect(text, &area);
    // A text of 60 pixels with a margin of 19 and a minimum of 70 gives 79; a text of 40 gives 59
    // and so stays at 70. The parent is repainted below, since a narrower label uncovers part of
    // it.
    const int width = extent.cx + margin > atLeast ? extent.cx + margin : atLeast;
    ::SetWindowPos(text, nullptr, 0, 0, width, area.bottom - area.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(::GetParent(text), nullptr, TRUE);
}

LRESULT DeliveriesWindow::drawGridTitle(NMCUSTOMDRAW& draw)
{
    // Drawing comes in stages: the answer to the first asks for a call per title, and without it
    // the item stage would not arrive. After painting a title, CDRF_SKIPDEFAULT keeps the header
    // from drawing its own over it.
    if (draw.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw.dwDrawStage != CDDS_ITEMPREPAINT)
        return CDRF_DODEFAULT;
    // The titles' background, white bold text on it, with the column's alignment.
    const ScreenColour colour = m_titlesStyled ? kGridStyledTitleColour : kGridTitleColour;
    HBRUSH brush = ::CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    ::FillRect(draw.hdc, &draw.rc, brush);
    ::DeleteObject(brush);
    ::DrawEdge(draw.hdc, &draw.rc, BDR_RAISEDINNER, BF_RIGHT);
    // The header copies the title into this buffer: at most 127 characters and the null. The
    // format is asked for as well, since it carries the alignment set when the column was
    // inserted.
    wchar_t title[128] = {};
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = title;
    item.cchTextMax = 128;
    ::SendMessageW(draw.hdr.hwndFrom, HDM_GETITEMW, draw.dwItemSpec,
                   reinterpret_cast<LPARAM>(&item));
    const HGDIOBJ previous = ::SelectObject(draw.hdc, m_titleFont);
    ::SetBkMode(draw.hdc, TRANSPARENT);
    ::SetTextColor(draw.hdc, RGB(255, 255, 255));
    RECT text = draw.rc;
    ::InflateRect(&text, -2, 0); // the column's own margin of 4 pixels, split
    const UINT alignment = (item.fmt & HDF_RIGHT) ? DT_RIGHT : DT_LEFT;
    ::DrawTextW(draw.hdc, title, -1, &text,
                alignment | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    ::SelectObject(draw.hdc, previous);
    return CDRF_SKIPDEFAULT;
}

// Rebuilds the grid from scratch, then selects the row of the current record again. Cells are
// matched by position with the columns inserted in createControls, both following
// kDeliveriesGridColumns. Redrawing is off meanwhile to avoid flicker, and m_filling keeps the
// selection from being taken for the user's.
void DeliveriesWindow::refillGrid()
{
    const HWND grid = control("Grade1");
    if (!grid)
        return;
    m_filling = true;
    ::SendMessageW(grid, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(grid);
    const DataSetGrid rows(&m_behaviour.CS_Dados);
    const int count = rows.rows();
    for (int row = 0; row < count; ++row) {
        int column = 0;
        for (const char* name : kDeliveriesGridColumns) {
            const TField* field = m_behaviour.CS_Dados.findField(name);
            std::wstring text;
            if (field) {
                // A cell whose text cannot be produced is left blank and the filling goes on. An
                // exception leaving here would skip the end of the method, with redrawing still
                // off and m_filling still set.
                try {
                    text = win32::wideFromCp1252(rows.cellText(*field, row, false));
                } catch (...) {
                    text.clear();
                }
            }
            // The first column inserts the row; the others set texts in a row that must exist
            // already, so column 0 has to come first. A missing field gives an empty text rather
            // than a skipped cell, for the same reason.
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.iSubItem = column;
            item.pszText = text.data();
            ::SendMessageW(grid, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                           static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            ++column;
        }
    }
    // Negative when no row matches the current record; the grid then shows no selection.
    const int current = rows.rowOfCurrentRecord();
    if (current >= 0)
        ListView_SetItemState(grid, current, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
    ::SendMessageW(grid, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(grid, nullptr, TRUE);
    m_filling = false;
}

void DeliveriesWindow::dataSetEvent(TClientDataSet&, DataEvent event, const TField*)
{
    // These two events leave the grid as it is: when the data set is being destroyed its records
    // must not be read any more. All others lead to a full refill.
    if (event == DataEvent::Destroying || event == DataEvent::UpdateRecord)
        return;
    refillGrid();
}

int DeliveriesWindow::width() const
{
    // The inside of the window without its frame, so it can be compared with panelWidth(), which
    // is the panel's full outer width.
    RECT client = {};
    ::GetClientRect(m_window, &client);
    return client.right - client.left;
}

int DeliveriesWindow::panelWidth() const
{
    RECT area = {};
    ::GetWindowRect(control(kPanelName), &area);
    return area.right - area.left;
}

void DeliveriesWindow::setPanelLeft(int left)
{
    const HWND panel = control(kPanelName);
    // GetWindowRect answers in screen coordinates while a child is placed in those of its parent,
    // so the rectangle is converted first. Its top is then passed back unchanged, and just the
    // horizontal place moves.
    RECT area = {};
    ::GetWindowRect(panel, &area);
    ::MapWindowPoints(HWND_DESKTOP, m_window, reinterpret_cast<POINT*>(&area), 2);
    ::SetWindowPos(panel, nullptr, left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void DeliveriesWindow::showPanel()
{
    ::ShowWindow(control(kPanelName), SW_SHOW);
}

void DeliveriesWindow::styleGridTitles()
{
    // drawGridTitle reads this flag as it paints, so the header has to be repainted for the new
    // colour to show.
    m_titlesStyled = true;
    if (const HWND header = ListView_GetHeader(control("Grade1")))
        ::InvalidateRect(header, nullptr, TRUE);
}

void DeliveriesWindow::focusOrderField()
{
    moveFocus(DeliveriesControl::EPedido);
}

// UpdateWindow paints at once instead of waiting for the message loop, so the screen is already
// drawn when the recovery of the list begins.
void DeliveriesWindow::showAndRecover()
{
    ::ShowWindow(m_window, SW_SHOW);
    ::UpdateWindow(m_window);
    m_behaviour.RecoverDeliveryList();
}

void DeliveriesWindow::setCaption(const std::string& caption)
{
    // Kept as the Windows-1252 text given, so caption() answers without converting the window's
    // title back.
    m_caption = caption;
    ::SetWindowTextW(m_window, win32::wideFromCp1252(caption).c_str());
}

std::string DeliveriesWindow::orderText() const
{
    return windowText(control("EPedido"));
}

void DeliveriesWindow::setOrderText(const std::string& text)
{
    ::SetWindowTextW(control("EPedido"), win32::wideFromCp1252(text).c_str());
}

void DeliveriesWindow::setOrderFieldMovesFocus(bool moves)
{
    m_orderFieldMovesFocus = moves;
}

bool DeliveriesWindow::isChecked(DeliveriesControl button) const
{
    const HWND radio = controlOf(button);
    return radio && ::SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Marks one button and clears the other three, as these buttons do not do it themselves. A value
// that is no payment button would clear all four.
void DeliveriesWindow::check(DeliveriesControl button)
{
    for (DeliveriesControl payment :
         {DeliveriesControl::RDinheiro, DeliveriesControl::RCheque, DeliveriesControl::RDuplicata,
          DeliveriesControl::RPromissoria})
        if (const HWND radio = controlOf(payment))
            ::SendMessageW(radio, BM_SETCHECK, payment == button ? BST_CHECKED : BST_UNCHECKED, 0);
}

// SetFocus sends WM_SETFOCUS before it returns, so the behaviour's entering handler for the target
// may run inside this call.
void DeliveriesWindow::moveFocus(DeliveriesControl which)
{
    if (const HWND target = controlOf(which))
        ::SetFocus(target);
}

std::string DeliveriesWindow::activeControlName() const
{
    // The control last entered. It keeps its name while the focus is in another window, so it can
    // differ from what GetFocus would give.
    return m_activeControl;
}

std::string DeliveriesWindow::caption() const
{
    return m_caption;
}

void DeliveriesWindow::showOrder(const OrderTexts& texts)
{
    const std::pair<const char*, const std::string*> rows[] = {
        {"DBText1", &texts.data},      {"DBText2", &texts.total},  {"DBText3", &texts.codCliente},
        {"DBText4", &texts.nomeRazao}, {"DBText5", &texts.cidade},
    };
    // The text is set before the label is measured, because sizeToText reads it from the window. A
    // blank text empties the label but keeps its width.
    for (const auto& [name, text] : rows) {
        const HWND label = control(name);
        ::SetWindowTextW(label, win32::wideFromCp1252(*text).c_str());
        sizeToText(label);
    }
}

void DeliveriesWindow::runReport(TClientDataSet& list, const DeliveryTotalTexts& totals)
{
    // The report object lives for this request only, as the report form does on Linux; its
    // preview is modal over the host's window.
    win32::Win32QuickRep report;
    // The definition comes first, as setRelatorioTotals looks its labels up in it; both it and the
    // link to the records have to be in place before the preview runs. GA_ROOT finds the top-level
    // window above the screen, which may be the host's.
    report.definition() = relatorioDefinition();
    setRelatorioTotals(report.definition(), totals);
    report.setDataLink(reportDataLinkOf(list));
    report.RunModalPreview(::GetAncestor(m_window, GA_ROOT));
}

// Posted, not sent: closing deletes this object, so the behaviour's method that asks for it must
// be able to return first. WM_CLOSE then asks closeRequested() as a close by the user does.
void DeliveriesWindow::closeScreen()
{
    ::PostMessageW(m_window, WM_CLOSE, 0, 0);
}

} // namespace vek
