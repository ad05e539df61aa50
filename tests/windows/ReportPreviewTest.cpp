// The report's preview on Win32 under wine on Xvfb, driven by real keyboard input from another
// thread while the preview runs its modal loop: the first page shows while the worker still
// builds, the keys move between pages, zoom, search (found and not found, with the box's
// text), save as the engine's file, print and close.

#include "platform/core/base/ExceptionHook.h"
#include "platform/core/report/PreparedReportFile.h"
#include "platform/core/text/RegionalSettings.h"
#include "platform/win32/Win32Cp1252.h"
#include "platform/win32/Win32MessageSeam.h"
#include "platform/win32/report/GdiReportPainter.h"
#include "platform/win32/report/Win32QuickRep.h"
#include "platform/win32/report/Win32ReportPreview.h"
#include "platform/win32/report/Win32ReportPrint.h"
#include "report/RelatorioBands.h"
#include "screens/DeliveryTotals.h"
#include "support/DeliveryListCursor.h"
#include "support/TemporaryFolder.h"
#include "support/Win32Boxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

using namespace std::chrono_literals;
using vek::PreparedReport;
using vek::test::BoxAnswerer;
using vek::test::Delivery;
using vek::test::windowText;
using vek::win32::ReportPreviewWindow;

std::vector<Delivery> deliveries(int count)
{
    const char* const types[] = {"DN", "CH", "DP", "PR"};
    std::vector<Delivery> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({100 + i, "CLIENTE " + std::to_string(i), "CIDADE " + std::to_string(i % 7),
                        10.25 + i, types[i % 4], 5000 + i});
    return rows;
}

// Waits up to ten seconds for condition.
bool waitFor(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Real keyboard input: modifiers down, the key down and up, modifiers up.
void press(WORD key, std::vector<WORD> modifiers = {})
{
    std::vector<INPUT> inputs;
    const auto add = [&](WORD code, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (WORD modifier : modifiers)
        add(modifier, false);
    add(key, false);
    add(key, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        add(*it, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    std::this_thread::sleep_for(100ms);
}

void type(const char* text)
{
    for (const char* c = text; *c; ++c) {
        const SHORT scan = ::VkKeyScanW(static_cast<wchar_t>(*c));
        std::vector<WORD> modifiers;
        if (scan & 0x100)
            modifiers.push_back(VK_SHIFT);
        press(static_cast<WORD>(scan & 0xFF), modifiers);
    }
}

// The size of what the page view scrolls over and of its inside (its scroll bars' ranges).
struct ViewExtent
{
    int contentWidth;
    int contentHeight;
    int width;
    int height;
};

ViewExtent extentOf(HWND view)
{
    SCROLLINFO across = {};
    across.cbSize = sizeof across;
    across.fMask = SIF_RANGE | SIF_PAGE;
    ::GetScrollInfo(view, SB_HORZ, &across);
    SCROLLINFO down = across;
    ::GetScrollInfo(view, SB_VERT, &down);
    return {across.nMax + 1, down.nMax + 1, static_cast<int>(across.nPage),
            static_cast<int>(down.nPage)};
}

class ReportPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vek::win32::installWin32MessageSeamIfNone();
        static const ATOM registered = [] {
            WNDCLASSW description = {};
            description.lpfnWndProc = &::DefWindowProcW;
            description.hInstance = ::GetModuleHandleW(nullptr);
            description.lpszClassName = L"VekTestReportHost";
            return ::RegisterClassW(&description);
        }();
        (void)registered;
        m_host = ::CreateWindowExW(0, L"VekTestReportHost", L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                   600, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(m_host, SW_SHOW);
        ::SetForegroundWindow(m_host);
        m_report.definition() = vek::relatorioDefinition();
        vek::DeliveryTotalTexts totals{"1,00", "2,00", "3,00", "4,00", "10,00"};
        vek::setRelatorioTotals(m_report.definition(), totals);
        m_report.setRegionalSettings(vek::RegionalSettings::portugueseBrazil());
        m_report.setClock([] { return vek::encodeDate(2027, 1, 2); });
        vek::ReportDataLink link;
        link.openCursor = [this] {
            return std::make_unique<vek::test::DeliveryListCursor>(m_rows);
        };
        link.afterBuild = [this] { ++m_afterBuilds; };
        m_report.setDataLink(std::move(link));
        m_report.setPreviewHook([this](ReportPreviewWindow& preview) {
            m_preview = preview.handle();
            m_status = preview.control("status");
            m_view = preview.control("page");
            m_searchText = preview.control("searchText");
            m_searchStatus = preview.control("searchStatus");
            preview.setSaveDialog([this](HWND) {
                std::optional<std::wstring> answer = m_saveAs;
                ++m_saveDialogs;
                return answer;
            });
        });
    }

    void TearDown() override { ::DestroyWindow(m_host); }

    // Runs the preview on this thread while drive runs on another; returns once it closed.
    void runPreview(const std::function<void()>& drive)
    {
        std::thread driver([&] {
            if (waitFor([&] { return m_preview.load() != nullptr; }))
                drive();
        });
        m_report.RunModalPreview(m_host);
        m_closed = true;
        driver.join();
    }

    std::wstring status() const { return windowText(m_status); }

    std::vector<Delivery> m_rows = deliveries(95);
    vek::win32::Win32QuickRep m_report;
    HWND m_host = nullptr;
    std::atomic<HWND> m_preview{nullptr};
    HWND m_status = nullptr;
    HWND m_view = nullptr;
    HWND m_searchText = nullptr;
    HWND m_searchStatus = nullptr;
    std::optional<std::wstring> m_saveAs;
    std::atomic<int> m_saveDialogs{0};
    std::atomic<int> m_afterBuilds{0};
    std::atomic<bool> m_closed{false};
};

} // namespace

// The first page shows while the worker is held after it; then the keys page, zoom, search,
// save and close as a user types them.
TEST_F(ReportPreviewTest, KeysPageZoomSearchSaveAndClose)
{
    const PreparedReport expected = m_report.prepare();
    const int pages = static_cast<int>(expected.pages.size());
    ASSERT_GE(pages, 3);
    m_afterBuilds = 0;
    // The worker waits after the first page until the driver has seen it.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    m_report.setPageGate([&](int number) {
        if (number != 1)
            return;
        std::unique_lock lock(mutex);
        released.wait_for(lock, 20s, [&] { return go; });
    });
    vek::test::TemporaryFolder folder;
    m_saveAs = (folder.path() / L"entregas.qrp").wstring();
    const auto of = [&](int page) {
        return L"P\u00E1gina " + std::to_wstring(page) + L" de " + std::to_wstring(pages);
    };
    std::vector<std::wstring> seen;
    ViewExtent fit{}, actual{}, width{};
    std::wstring found, notFound, foundStatus, caption;
    bool ownerDisabled = false;
    runPreview([&] {
        waitFor([&] { return status() == L"P\u00E1gina 1 de 1+"; });
        seen.push_back(status());
        caption = windowText(m_preview);
        ownerDisabled = !::IsWindowEnabled(m_host);
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        released.notify_all();
        waitFor([&] { return status() == of(1); });
        seen.push_back(status());
        // Each key's effect is awaited (the machine may be busy), then recorded as seen.
        const auto pageKey = [&](WORD key, int page) {
            press(key, {VK_CONTROL});
            waitFor([&] { return status() == of(page); });
            seen.push_back(status());
        };
        pageKey(VK_NEXT, 2);
        pageKey(VK_NEXT, 3);
        pageKey(VK_PRIOR, 2);
        pageKey(VK_END, pages);
        pageKey(VK_HOME, 1);
        HDC screen = ::GetDC(nullptr);
        const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
        ::ReleaseDC(nullptr, screen);
        const int actualWidth = static_cast<int>(std::lround(215.9 * dpi / 25.4)) + 16;
        press('I', {VK_MENU});
        waitFor([&] { return extentOf(m_view).contentHeight <= extentOf(m_view).height; });
        fit = extentOf(m_view);
        press('1', {VK_MENU});
        waitFor([&] { return std::abs(extentOf(m_view).contentWidth - actualWidth) <= 1; });
        actual = extentOf(m_view);
        press('L', {VK_MENU});
        waitFor([&] {
            const ViewExtent now = extentOf(m_view);
            return now.contentWidth <= now.width && now.contentWidth >= now.width - 3;
        });
        width = extentOf(m_view);
        // Search: the text typed at once goes into the search field.
        press('F', {VK_CONTROL});
        type("cliente 60");
        press(VK_RETURN);
        waitFor([&] { return status() != of(1); });
        found = status();
        foundStatus = windowText(m_searchStatus);
        press(VK_HOME);
        press(VK_END, {VK_SHIFT});
        type("nenhum lugar");
        press(VK_RETURN);
        waitFor([&] { return !windowText(m_searchStatus).empty(); });
        notFound = windowText(m_searchStatus);
        press('S', {VK_CONTROL});
        waitFor([&] { return std::filesystem::exists(folder.path() / L"entregas.qrp"); });
        press(VK_ESCAPE);
        waitFor([&] { return m_closed.load(); });
    });
    ASSERT_TRUE(m_closed);
    EXPECT_EQ(caption, L"Rela\u00E7\u00E3o por Cidade");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(m_host));
    const std::vector<std::wstring> pagesSeen = {
        L"P\u00E1gina 1 de 1+", of(1), of(2), of(3), of(2), of(pages), of(1)};
    EXPECT_EQ(seen, pagesSeen);
    // The whole page inside the view; 100 % at the screen's resolution; the page's width
    // filling the view's.
    EXPECT_LE(fit.contentWidth, fit.width);
    EXPECT_LE(fit.contentHeight, fit.height);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    EXPECT_NEAR(actual.contentWidth, std::lround(215.9 * dpi / 25.4) + 16, 1);
    EXPECT_LE(width.contentWidth, width.width);
    EXPECT_GE(width.contentWidth, width.width - 3);
    EXPECT_GT(width.contentHeight, width.height);
    // CLIENTE 60 is on the page that holds it.
    int holding = 0;
    for (const vek::PreparedPage& page : expected.pages)
        for (const vek::PreparedItem& item : page.items)
            if (item.text == "CLIENTE 60")
                holding = page.number;
    EXPECT_EQ(found, of(holding));
    EXPECT_EQ(foundStatus, L"");
    EXPECT_EQ(notFound, L"Texto n\u00E3o encontrado.");
    // The saved file holds the pages the preview showed.
    const PreparedReport saved = vek::loadPreparedReportFile(
        vek::win32::cp1252FromWide((folder.path() / L"entregas.qrp").wstring()));
    EXPECT_EQ(saved.title, expected.title);
    EXPECT_EQ(saved.pages, expected.pages);
    EXPECT_EQ(m_afterBuilds, 1);
}

// Ctrl+P with wine's print dialog: with no printer set up the user is told so in the box the
// Linux preview shows, and nothing is printed; the preview stays until Esc.
TEST_F(ReportPreviewTest, PrintWithNoPrinterSaysSoAndKeepsThePreview)
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed,
                    &count);
    if (needed > 0)
        GTEST_SKIP() << "this wine has a printer set up";
    BoxAnswerer answerer;
    std::wstring after;
    runPreview([&] {
        waitFor([&] { return status().find(L'+') == std::wstring::npos && !status().empty(); });
        press('P', {VK_CONTROL});
        waitFor([&] { return !answerer.boxes().empty(); });
        std::this_thread::sleep_for(300ms);
        after = status();
        press(VK_ESCAPE);
    });
    const std::vector<BoxAnswerer::Box> boxes = answerer.stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, vek::win32::wideFromCp1252(vek::win32::kNoPrinterText));
    EXPECT_EQ(after.rfind(L"P\u00E1gina 1 de ", 0), 0u);
}

// A printer that refuses the job: the failure reaches the application's error handler with the
// printer's text and the preview stays open; a cancelled print dialog prints nothing.
TEST_F(ReportPreviewTest, RefusingPrinterIsAnErrorAndCancelPrintsNothing)
{
    std::atomic<int> dialogs{0};
    std::atomic<bool> cancel{true};
    m_report.setPrinterDialog([&](HWND, const vek::ReportPageSettings& page,
                                  int) -> std::optional<vek::win32::PrinterTarget> {
        ++dialogs;
        if (cancel)
            return std::nullopt;
        vek::win32::PrinterTarget target;
        target.dc = ::CreateCompatibleDC(nullptr);
        target.orientation = page.orientation;
        return target;
    });
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> failed{0};
    const int token =
        vek::installExceptionHandler([&](const std::string&, const vek::Exception& failure) {
            {
                std::lock_guard lock(mutex);
                failures.push_back(failure.what());
            }
            ++failed;
        });
    int buildsAfterCancel = -1;
    std::wstring after;
    runPreview([&] {
        waitFor([&] { return status().find(L'+') == std::wstring::npos && !status().empty(); });
        press('P', {VK_CONTROL});
        waitFor([&] { return dialogs == 1; });
        buildsAfterCancel = m_afterBuilds;
        cancel = false;
        press('P', {VK_CONTROL});
        waitFor([&] { return failed == 1; });
        after = status();
        press(VK_ESCAPE);
    });
    vek::removeExceptionHandler(token);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(buildsAfterCancel, 1); // the preview's own build only: a cancel builds nothing
    EXPECT_EQ(failures, std::vector<std::string>{"The printer cannot start the print job"});
    EXPECT_EQ(after.rfind(L"P\u00E1gina 1 de ", 0), 0u);
}

// The demo host's way: once every page is built the process-wide hook writes the first page as
// PNG and closes the preview, no key pressed.
TEST_F(ReportPreviewTest, BuiltHookWritesTheFirstPageAndCloses)
{
    vek::test::TemporaryFolder folder;
    const std::string path =
        vek::win32::cp1252FromWide((folder.path() / L"report-1.png").wstring());
    int pagesAtHook = 0;
    vek::win32::Win32QuickRep::setPreviewBuiltHook([&](ReportPreviewWindow& preview) {
        pagesAtHook = preview.pageCount();
        vek::win32::writePagePng(preview.report().pages.at(0), path);
        preview.close();
    });
    m_report.RunModalPreview(m_host);
    vek::win32::Win32QuickRep::setPreviewBuiltHook({});
    EXPECT_EQ(pagesAtHook, static_cast<int>(m_report.prepare().pages.size()));
    std::ifstream in(folder.path() / L"report-1.png", std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1A\n", 8));
}

// Saving onto a folder (a careless choice in the dialog) is an error with the file's name that
// reaches the error handler; the preview stays and a cancelled dialog writes nothing.
TEST_F(ReportPreviewTest, SavingOntoAFolderIsAnErrorAndCancelWritesNothing)
{
    vek::test::TemporaryFolder folder;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> failed{0};
    const int token =
        vek::installExceptionHandler([&](const std::string&, const vek::Exception& failure) {
            {
                std::lock_guard lock(mutex);
                failures.push_back(failure.what());
            }
            ++failed;
        });
    std::wstring after;
    runPreview([&] {
        waitFor([&] { return status().find(L'+') == std::wstring::npos && !status().empty(); });
        m_saveAs.reset();
        press('S', {VK_CONTROL});
        waitFor([&] { return m_saveDialogs == 1; });
        m_saveAs = folder.path().wstring();
        press('S', {VK_CONTROL});
        waitFor([&] { return failed == 1; });
        after = status();
        press(VK_ESCAPE);
    });
    vek::removeExceptionHandler(token);
    const std::string name = vek::win32::cp1252FromWide(folder.path().wstring());
    EXPECT_EQ(failures, std::vector<std::string>{"Cannot write the file '" + name + "'"});
    EXPECT_EQ(after.rfind(L"P\u00E1gina 1 de ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}
