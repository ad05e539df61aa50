// The deliveries screen's Win32 face under wine on Xvfb: its controls as the form places and
// names them, the texts fitting their controls, and the keys a user types reaching the screen's
// behaviour through the real keyboard input (the boxes are real ones, read and answered). The
// database is the stand-in fbclient.dll beside the program.

#include "screens/DeliveriesWindowWin32.h"

#include "platform/core/base/MessageSeam.h"
#include "platform/win32/Win32MessageSeam.h"

#include "support/Win32Boxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

// Writes what the window shows as a 24-bit BMP file, for a person to look at (VEK_SCREEN_PICTURE
// names the file).
void savePicture(HWND window, const char* path)
{
    RECT area = {};
    ::GetClientRect(window, &area);
    const int width = area.right;
    const int height = area.bottom;
    HDC windowDc = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(windowDc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    const DWORD size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + size;
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(&header, sizeof header, 1, file);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
        std::fwrite(bits, 1, size, file);
        std::fclose(file);
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, windowDc);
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
        savePicture(m_host, picture);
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

} // namespace
