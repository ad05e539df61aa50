// The deliveries screen's Win32 face under wine on Xvfb: its controls as the form places and
// names them, the texts fitting their controls, and the keys a user types reaching the screen's
// behaviour through the real keyboard input (the boxes are real ones, read and answered). The
// database is the stand-in fbclient.dll beside the program.

#include "screens/DeliveriesWindowWin32.h"

#include "platform/core/base/MessageSeam.h"
#include "platform/win32/RgbImage.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/Win32MessageSeam.h"
#include "screens/FormPrincipalLayout.h"
#include "support/ScopedVariable.h"
#include "support/WebServers.h"

#include "support/Win32Boxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <commctrl.h>

namespace {

using vek::test::BoxAnswerer;
using vek::test::windowText;

void pump(int milliseconds = 50)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
}

class DeliveriesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vek::win32::installWin32MessageSeamIfNone();
        static const ATOM registered = [] {
            WNDCLASSW description = {};
            description.lpfnWndProc = &::DefWindowProcW;
            description.hInstance = ::GetModuleHandleW(nullptr);
            description.lpszClassName = L"VekTestHost";
            return ::RegisterClassW(&description);
        }();
        (void)registered;
        // A host window whose client area is the size the screen is designed for.
        RECT area = {0, 0, 800, 544};
        ::AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
        m_host = ::CreateWindowExW(0, L"VekTestHost", L"Host", WS_OVERLAPPEDWINDOW, 0, 0,
                                   area.right - area.left, area.bottom - area.top, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(m_host, SW_SHOW);
        ::SetForegroundWindow(m_host);
        // The host's window is the active one, as when its user opens the screen from the menu.
        for (int i = 0; i < 100 && ::GetActiveWindow() != m_host; ++i)
            pump(20);
        m_screen = vek::DeliveriesWindow::create(m_host, {});
        auto& database = m_screen->behaviour().AIBVEK;
        database.setDatabaseName("C:\\dados\\vek.fdb");
        database.params().push_back("user_name=SYSDBA");
        database.setConnected(true);
        m_screen->setPanelLeft(m_screen->width() / 2 - m_screen->panelWidth() / 2);
        m_screen->showPanel();
        m_screen->styleGridTitles();
        m_screen->focusOrderField();
        m_screen->showAndRecover();
        pump();
    }

    void TearDown() override
    {
        if (m_screen)
            ::DestroyWindow(m_screen->handle());
        ::DestroyWindow(m_host);
    }

    HWND control(const char* name) const { return m_screen->control(name); }

    // Real keyboard input: the key goes down and up through the system's input queue.
    void press(WORD key, bool shift = false)
    {
        std::vector<INPUT> inputs;
        const auto add = [&](WORD code, bool up) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = code;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        };
        if (shift)
            add(VK_SHIFT, false);
        add(key, false);
        add(key, true);
        if (shift)
            add(VK_SHIFT, true);
        ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        pump(80);
    }

    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            press(static_cast<WORD>(::VkKeyScanW(static_cast<wchar_t>(*c)) & 0xFF));
    }

    HWND m_host = nullptr;
    vek::DeliveriesWindow* m_screen = nullptr;
};

TEST_F(DeliveriesWindowTest, ControlsShowTheFormsTextsAndTheyFit)
{
    struct Row
    {
        const char* name;
        std::wstring text;
    };
    const Row rows[] = {
        {"Label1", L"Pedido :"},
        {"Label2", L"Data do Pedido :"},
        {"Label3", L"C\u00D3DIGO :"},
        {"GroupBox1", L" Dados do Cliente "},
        {"G1", L"Tipo de Documento"},
        {"RDinheiro", L"Dinheiro"},
        {"RPromissoria", L"Promiss\u00F3ria"},
        {"BtAdicionar", L"Adicionar"},
        {"BtExcluir", L"Exclui Item"},
        {"BtImprimir", L"Imprimir"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HWND window = control(row.name);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(windowText(window), row.text);
        EXPECT_TRUE(::IsWindowVisible(window));
        // The text in the control's font fits its width (labels and buttons; a group box's
        // title and a radio's caption leave room for the frame and the mark).
        HDC dc = ::GetDC(window);
        const HGDIOBJ previous =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
        SIZE extent = {};
        ::GetTextExtentPoint32W(dc, row.text.c_str(), static_cast<int>(row.text.size()), &extent);
        ::SelectObject(dc, previous);
        ::ReleaseDC(window, dc);
        RECT area = {};
        ::GetClientRect(window, &area);
        const std::string name = row.name;
        // A radio button's caption starts after its mark and a gap of four pixels.
        const int room =
            name[0] == 'R' ? area.right - ::GetSystemMetrics(SM_CXMENUCHECK) - 4 : area.right;
        EXPECT_LE(extent.cx, room) << "the text is cut short";
    }
    if (const char* picture = std::getenv("VEK_SCREEN_PICTURE"); picture && *picture) {
        pump(200);
        // What the window shows, as a PNG file for a person to look at.
        vek::win32::writePng(vek::win32::wideFromCp1252(picture),
                             vek::win32::captureClientArea(m_host));
    }
}

TEST_F(DeliveriesWindowTest, ThePanelIsCentredInTheScreen)
{
    RECT panel = {};
    ::GetWindowRect(control("Grupo1"), &panel);
    ::MapWindowPoints(HWND_DESKTOP, m_screen->handle(), reinterpret_cast<POINT*>(&panel), 2);
    EXPECT_EQ(panel.left, 800 / 2 - 719 / 2);
    EXPECT_EQ(panel.right - panel.left, 719);
    EXPECT_TRUE(::IsWindowVisible(control("Grupo1")));
}

TEST_F(DeliveriesWindowTest, TextThatIsNoNumberIsRefusedWithItsBoxAndStaysInTheField)
{
    ASSERT_EQ(::GetFocus(), control("EPedido")) << "the order field has the focus";
    std::vector<BoxAnswerer::Box> boxes;
    {
        BoxAnswerer answerer;
        type("12a");
        EXPECT_EQ(windowText(control("EPedido")), L"12a");
        press(VK_RETURN);
        for (int i = 0; i < 100 && answerer.boxes().empty(); ++i)
            pump(50);
        boxes = answerer.stop();
    }
    pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              L"'12a' is not a valid integer value\r\rPara mais informa\u00E7\u00F5es "
              L"fale com o Administrador do Sistema");
    EXPECT_EQ(::GetFocus(), control("EPedido"));
    EXPECT_EQ(windowText(control("EPedido")), L"12a");

    press(VK_ESCAPE);
    EXPECT_EQ(windowText(control("EPedido")), L"") << "Esc clears the field";
}

TEST_F(DeliveriesWindowTest, TabFollowsTheFormsOrderAndAPaymentButtonTakesTheSelectionWithTheFocus)
{
    press(VK_TAB);
    EXPECT_EQ(::GetFocus(), control("G1"));
    press(VK_TAB);
    EXPECT_EQ(::GetFocus(), control("RDinheiro"));
    press(VK_TAB);
    EXPECT_EQ(::GetFocus(), control("RCheque"));
    EXPECT_TRUE(m_screen->isChecked(vek::DeliveriesControl::RCheque));
    EXPECT_FALSE(m_screen->isChecked(vek::DeliveriesControl::RDinheiro));

    press(VK_RIGHT);
    EXPECT_EQ(::GetFocus(), control("RDuplicata"));
    EXPECT_TRUE(m_screen->isChecked(vek::DeliveriesControl::RDuplicata));
    press(VK_RIGHT);
    press(VK_RIGHT);
    EXPECT_EQ(::GetFocus(), control("RPromissoria")) << "no further than the last";
    press(VK_TAB, true);
    EXPECT_EQ(::GetFocus(), control("RDuplicata"));
    EXPECT_EQ(m_screen->activeControlName(), "RDuplicata");
}

TEST_F(DeliveriesWindowTest, TheFlatButtonsTakeNoFocus)
{
    ::SendMessageW(control("BtLimpar"), BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(::GetFocus(), control("EPedido")) << "Limpa Lista gives the focus to the order field";
    ::SetFocus(control("BtExcluir"));
    EXPECT_EQ(::GetFocus(), control("EPedido"));
}

} // namespace

namespace {

std::wstring cell(HWND grid, int row, int column)
{
    wchar_t text[256] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    ::SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST_F(DeliveriesWindowTest, TheGridShowsTheListsWholeRowsAsTheyChange)
{
    const HWND grid = control("Grade1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 0);
    // The titles as CallProc styles them: painted in the styled colour, white text on it.
    const HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
    ::RedrawWindow(header, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    pump();
    HDC dc = ::GetDC(header);
    const COLORREF corner = ::GetPixel(dc, 2, 2);
    bool white = false;
    for (int x = 0; x < 60 && !white; ++x)
        for (int y = 0; y < 16 && !white; ++y)
            white = ::GetPixel(dc, x, y) == RGB(255, 255, 255);
    ::ReleaseDC(header, dc);
    EXPECT_EQ(corner, RGB(86, 125, 176));
    EXPECT_TRUE(white) << "the first title's text";
    // Added with no order looked up: the payment type the user chose, the rest blank.
    ::SendMessageW(control("RCheque"), BM_CLICK, 0, 0);
    ::SendMessageW(control("BtAdicionar"), BM_CLICK, 0, 0);
    ::SendMessageW(control("RPromissoria"), BM_CLICK, 0, 0);
    ::SendMessageW(control("BtAdicionar"), BM_CLICK, 0, 0);
    pump();
    ASSERT_EQ(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(cell(grid, 0, 5), L"CH");
    EXPECT_EQ(cell(grid, 1, 5), L"PR");
    EXPECT_EQ(::SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1)
        << "the current record's whole row is selected";
    EXPECT_EQ(::GetFocus(), control("EPedido")) << "after an add the order field has the focus";

    ::SendMessageW(control("BtExcluir"), BM_CLICK, 0, 0);
    pump();
    ASSERT_EQ(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(cell(grid, 0, 5), L"CH");
    ::SendMessageW(control("BtLimpar"), BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 0);
}

} // namespace

namespace {

// Imprimir opens the report's preview, modal over the host's window: the host is disabled
// while it is up, the preview shows the list's one page (two orders added with no look-up: the
// payment types chosen) and Esc closes it, giving the host back.
TEST_F(DeliveriesWindowTest, ImprimirOpensThePreviewModalOverTheHost)
{
    ::SendMessageW(control("RCheque"), BM_CLICK, 0, 0);
    ::SendMessageW(control("BtAdicionar"), BM_CLICK, 0, 0);
    ::SendMessageW(control("RPromissoria"), BM_CLICK, 0, 0);
    ::SendMessageW(control("BtAdicionar"), BM_CLICK, 0, 0);
    pump();
    std::atomic<HWND> preview{nullptr};
    std::wstring caption;
    std::wstring status;
    HWND owner = nullptr;
    bool hostDisabled = false;
    std::thread driver([&] {
        for (int i = 0; i < 500 && !preview; ++i) {
            preview = ::FindWindowW(L"VekReportPreview", nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!preview)
            return;
        // The status line once the build has ended.
        HWND line = ::FindWindowExW(preview, nullptr, L"STATIC", nullptr);
        for (; line; line = ::FindWindowExW(preview, line, L"STATIC", nullptr))
            if (windowText(line).compare(0, 6, L"P\u00E1gina") == 0)
                break;
        for (int i = 0; i < 500 && line && windowText(line) != L"P\u00E1gina 1 de 1"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = line ? windowText(line) : L"";
        caption = windowText(preview);
        owner = ::GetWindow(preview, GW_OWNER);
        hostDisabled = !::IsWindowEnabled(m_host);
        INPUT keys[2] = {};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, keys, sizeof(INPUT));
    });
    ::PostMessageW(control("BtImprimir"), BM_CLICK, 0, 0);
    pump(300);
    driver.join();
    pump();
    ASSERT_NE(preview.load(), nullptr) << "no preview opened";
    EXPECT_EQ(caption, L"Rela\u00E7\u00E3o por Cidade");
    EXPECT_EQ(status, L"P\u00E1gina 1 de 1");
    EXPECT_EQ(owner, m_host);
    EXPECT_TRUE(hostDisabled);
    EXPECT_TRUE(::IsWindowEnabled(m_host));
    EXPECT_FALSE(::IsWindowVisible(preview));
}

struct Rectangle
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

BOOL CALLBACK collectControl(HWND child, LPARAM context)
{
    const char* name = vek::formWidgetNameOfId(::GetDlgCtrlID(child));
    if (!name)
        return TRUE;
    RECT area = {};
    ::GetWindowRect(child, &area);
    auto& found = *reinterpret_cast<std::map<std::string, Rectangle>*>(context);
    found[name] = Rectangle{area.left, area.top, area.right - area.left, area.bottom - area.top};
    return TRUE;
}

std::string describe(const Rectangle& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Each control of the Win32 face lies where the Qt face on Linux has the same widget, within a
// few pixels: both read one form, and each places and sizes its texts by its own toolkit's
// measures. The Linux screen's rectangles come from the Linux build's vek_form_geometry
// (VEK_LINUX_GEOMETRY names its file); the Win32 ones from the screen's child windows.
TEST_F(DeliveriesWindowTest, EveryControlLiesWhereTheLinuxScreenHasIt)
{
    const char* path = std::getenv("VEK_LINUX_GEOMETRY");
    ASSERT_TRUE(path && *path) << "VEK_LINUX_GEOMETRY names the Linux screen's rectangles";
    std::ifstream file(path);
    ASSERT_TRUE(file) << "cannot read " << path;
    std::map<std::string, Rectangle> onLinux;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        Rectangle r;
        if (fields >> name >> r.x >> r.y >> r.width >> r.height)
            onLinux[name] = r;
    }
    ASSERT_FALSE(onLinux.empty());

    // The Win32 controls by their identifiers, relative to the screen's window.
    std::map<std::string, Rectangle> windows;
    ::EnumChildWindows(m_screen->handle(), &collectControl, reinterpret_cast<LPARAM>(&windows));
    RECT screenArea = {};
    ::GetWindowRect(m_screen->handle(), &screenArea);

    constexpr int kTolerance = 3;
    std::vector<std::string> off;
    int compared = 0;
    for (const vek::FormWidget& row : vek::kFormWidgets) {
        const std::string name = row.name;
        if (name == "TFormPrincipal")
            continue;
        SCOPED_TRACE(name);
        const auto win = windows.find(name);
        const auto lin = onLinux.find(name);
        ASSERT_NE(win, windows.end()) << "the Win32 screen has no " << name;
        ASSERT_NE(lin, onLinux.end()) << "the Linux screen has no " << name;
        Rectangle w = win->second;
        w.x -= screenArea.left;
        w.y -= screenArea.top;
        const Rectangle& l = lin->second;
        ++compared;
        if (std::abs(w.x - l.x) > kTolerance || std::abs(w.y - l.y) > kTolerance ||
            std::abs(w.width - l.width) > kTolerance || std::abs(w.height - l.height) > kTolerance)
            off.push_back(name + ": Win32 " + describe(w) + ", Linux " + describe(l));
    }
    EXPECT_EQ(compared, static_cast<int>(std::size(vek::kFormWidgets)) - 1);
    std::string report;
    for (const std::string& entry : off)
        report += "\n  " + entry;
    EXPECT_TRUE(off.empty()) << "controls off by more than " << kTolerance << " pixels:" << report;
}

} // namespace

namespace {

// The boxes' texts as the real box shows them (its text control read back), Windows-1252 texts
// that reach MessageBoxW through code page 1252: each action typed or clicked as a user does.
struct BoxCase
{
    const char* name;
    const char* typed;   // typed into the order field before Enter; nullptr: no typing
    const char* clicked; // the button clicked instead; nullptr: Enter in the order field
    const wchar_t* box;
};

const BoxCase kBoxCases[] = {
    {"EmptyOrderNumber", "", nullptr,
     L"'' is not a valid integer value\r\rPara mais informa\u00E7\u00F5es fale com o "
     L"Administrador do Sistema"},
    {"NumberTooLarge", "2147483648", nullptr,
     L"'2147483648' is not a valid integer value\r\rPara mais informa\u00E7\u00F5es fale com o "
     L"Administrador do Sistema"},
    {"DeleteOnEmptyList", nullptr, "BtExcluir",
     L"CS_Dados: N\u00E3o \u00E9 poss\u00EDvel realizar esta opera\u00E7\u00E3o em um arquivo "
     L"vazio\r\rPara mais informa\u00E7\u00F5es fale com o Administrador do Sistema"},
};

class DeliveriesWindowBoxes : public DeliveriesWindowTest,
                              public ::testing::WithParamInterface<BoxCase>
{
};

TEST_P(DeliveriesWindowBoxes, TheBoxShowsTheExactText)
{
    const BoxCase& row = GetParam();
    std::vector<BoxAnswerer::Box> boxes;
    {
        BoxAnswerer answerer;
        if (row.clicked) {
            ::SendMessageW(control(row.clicked), BM_CLICK, 0, 0);
        } else {
            type(row.typed);
            press(VK_RETURN);
        }
        for (int i = 0; i < 100 && answerer.boxes().empty(); ++i)
            pump(50);
        pump(200);
        boxes = answerer.stop();
    }
    ASSERT_EQ(boxes.size(), 1u) << "one box";
    EXPECT_EQ(boxes[0].text, row.box);
    EXPECT_EQ(::GetFocus(), control("EPedido")) << "the focus is back in the order field";
}

INSTANTIATE_TEST_SUITE_P(Table, DeliveriesWindowBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The focus flow of a user's keys through one look-up and one add in web mode, against the
// Linux build's vek-webserver (the web path's fixture): Enter on a found order carries the focus
// to the cash button, which takes the selection; the right arrow moves it and the selection on;
// Enter there adds the order with that payment type and gives the order field the focus, empty;
// Enter on a missing order shows "Pedido não encontrado." and leaves the focus and the number in
// the order field. Every key goes through the system's input queue.
TEST_F(DeliveriesWindowTest, EnterCarriesTheFocusThroughALookUpAndAnAddInWebMode)
{
    const auto& servers = vek::test::WebServers::run();
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring ini = std::wstring(folder) + L"vek-focus-flow-" +
                             std::to_wstring(::GetCurrentProcessId()) + L".ini";
    {
        std::ofstream file(ini.c_str(), std::ios::binary);
        file << "[General]\r\nWebServerActive=1\r\nURLBase=" << servers["xml"] << "\r\n";
    }
    std::optional<vek::test::ScopedVariable> settings;
    settings.emplace("VEK_INI", vek::win32::cp1252FromWide(ini));
    auto& database = m_screen->behaviour().AIBVEK;
    database.setConnected(false);
    database.setDatabaseName(servers["database"]);
    database.params().clear();
    database.params().push_back("user_name=SYSDBA");
    database.params().push_back("password=" + servers["password"]);
    database.setConnected(true);
    ::SetForegroundWindow(m_host);
    pump();
    ::SetFocus(control("EPedido"));
    pump();

    std::vector<BoxAnswerer::Box> boxes;
    {
        BoxAnswerer answerer;
        type("1002");
        press(VK_RETURN);
        for (int i = 0; i < 100 && ::GetFocus() != control("RDinheiro"); ++i)
            pump(50);
        EXPECT_EQ(::GetFocus(), control("RDinheiro")) << "a found order: the cash button";
        EXPECT_TRUE(m_screen->isChecked(vek::DeliveriesControl::RDinheiro));
        EXPECT_EQ(windowText(control("DBText4")), L"Jos\u00E9 & Filhos Com\u00E9rcio");
        press(VK_RIGHT);
        EXPECT_EQ(::GetFocus(), control("RCheque"));
        EXPECT_TRUE(m_screen->isChecked(vek::DeliveriesControl::RCheque));
        press(VK_RETURN);
        EXPECT_EQ(::GetFocus(), control("EPedido")) << "after the add: the order field";
        EXPECT_EQ(windowText(control("EPedido")), L"");
        const HWND grid = control("Grade1");
        ASSERT_EQ(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(cell(grid, 0, 0), L"1002");
        EXPECT_EQ(cell(grid, 0, 5), L"CH");

        type("9999");
        press(VK_RETURN);
        for (int i = 0; i < 100 && answerer.boxes().empty(); ++i)
            pump(50);
        pump(200);
        boxes = answerer.stop();
    }
    settings.reset();
    ::DeleteFileW(ini.c_str());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Pedido n\u00E3o encontrado.");
    EXPECT_EQ(::GetFocus(), control("EPedido")) << "a missing order: the focus stays";
    EXPECT_EQ(windowText(control("EPedido")), L"9999");
    EXPECT_TRUE(m_screen->isChecked(vek::DeliveriesControl::RCheque))
        << "the payment type chosen stays chosen";
}

} // namespace
