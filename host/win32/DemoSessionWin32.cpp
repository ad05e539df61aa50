#include "host/win32/DemoSessionWin32.h"

#include "host/DemoScript.h"
#include "platform/win32/RgbImage.h"
#include "screens/FormPrincipalLayout.h"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vek {
namespace {

class DemoFailure
{
public:
    explicit DemoFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          length, nullptr, nullptr);
    return narrow;
}

// Lets the thread's messages run for a while, as the pause between a user's keys does: key
// messages are translated into characters as the host's own message loop does.
void pump(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < until);
}

const char* nameOf(HWND control)
{
    const char* name = control ? formWidgetNameOfId(::GetDlgCtrlID(control)) : nullptr;
    return name ? name : "";
}

struct Search
{
    int id;
    HWND found;
};

BOOL CALLBACK findById(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    if (::GetDlgCtrlID(window) == search->id) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND child(HWND screen, const char* name)
{
    Search search{formControlIdOf(name), nullptr};
    if (search.id != 0)
        ::EnumChildWindows(screen, &findById, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        throw DemoFailure(std::string("the screen has no ") + name);
    return search.found;
}

HWND focused()
{
    const HWND window = ::GetFocus();
    if (!window)
        throw DemoFailure("no control has the keyboard focus");
    return window;
}

void expectFocus(const char* name)
{
    const std::string actual = nameOf(::GetFocus());
    if (actual != name)
        throw DemoFailure("the focus is on " +
                          (actual.empty() ? std::string("no control") : actual) + ", not on " +
                          name);
}

// One key pressed and released on the control that has the focus, as the keyboard's messages
// reach it: key down, its character once translated, key up. A key that opens a box returns
// once the box is answered.
void press(WORD key)
{
    pump(kDemoKeyDelayMs);
    const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    const HWND target = focused();
    ::PostMessageW(target, WM_KEYDOWN, key, down);
    pump(kDemoKeyDelayMs);
    if (::IsWindow(target))
        ::PostMessageW(target, WM_KEYUP, key,
                       down | (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31));
    pump(kDemoKeyDelayMs);
}

void type(const char* digits)
{
    for (const char* digit = digits; *digit; ++digit)
        press(static_cast<WORD>(*digit)); // the digit keys' codes are their characters
}

// Reads every message box of this process out on standard error and presses its default
// button, from a thread of its own: the box's modal loop holds the session's thread meanwhile.
class BoxAnswerer
{
public:
    BoxAnswerer() : m_thread([this] { run(); }) {}
    ~BoxAnswerer()
    {
        m_stop = true;
        m_thread.join();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<std::wstring> texts()
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    static BOOL CALLBACK visit(HWND window, LPARAM context)
    {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        if (process == ::GetCurrentProcessId() && std::wstring(className) == L"#32770" &&
            ::IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(context) = window;
            return FALSE;
        }
        return TRUE;
    }

    void run()
    {
        while (!m_stop) {
            HWND box = nullptr;
            ::EnumWindows(&visit, reinterpret_cast<LPARAM>(&box));
            if (box) {
                // The box's text is its static control of identifier 0xFFFF.
                wchar_t text[2048] = {};
                ::GetDlgItemTextW(box, 0xFFFF, text, 2048);
                std::wstring shown = text;
                {
                    std::lock_guard lock(m_mutex);
                    m_texts.push_back(shown);
                }
                for (wchar_t& c : shown)
                    if (c == L'\r' || c == L'\n')
                        c = L' ';
                std::fprintf(stderr, "vek-host: message: %s\n", utf8(shown).c_str());
                std::fflush(stderr);
                const LRESULT defaultId = ::SendMessageW(box, DM_GETDEFID, 0, 0);
                const WORD button = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
                for (int i = 0; i < 500 && ::IsWindow(box) && ::IsWindowVisible(box); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_texts;
    std::thread m_thread;
};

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

// The report's first page as the preview shows it, for a session that runs Imprimir: the
// preview is modal on the session's thread, so a thread of its own waits for it, for its pages
// to be built ("Página 1 de N", no "+"), writes the page view as a picture (the first page at
// the preview's page width, where its texts read) and closes the preview, which gives the session's
// thread back.
class ReportPageWriter
{
public:
    explicit ReportPageWriter(std::wstring path) : m_path(std::move(path))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ReportPageWriter() { finish(); }
    ReportPageWriter(const ReportPageWriter&) = delete;
    ReportPageWriter& operator=(const ReportPageWriter&) = delete;

    /// Waits for the thread; answers whether the picture was written, else why not in failure.
    bool finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_written;
    }
    const std::string& failure() const { return m_failure; }

private:
    static std::wstring text(HWND window)
    {
        wchar_t buffer[256] = {};
        ::GetWindowTextW(window, buffer, 256);
        return buffer;
    }

    static bool startsWithPage(const std::wstring& status)
    {
        static const std::wstring kPage = L"P\u00E1gina ";
        return status.compare(0, kPage.size(), kPage) == 0;
    }

    // The preview's status line, the text that starts with "Página".
    static HWND statusLine(HWND preview)
    {
        for (HWND line = ::FindWindowExW(preview, nullptr, L"STATIC", nullptr); line;
             line = ::FindWindowExW(preview, line, L"STATIC", nullptr))
            if (startsWithPage(text(line)))
                return line;
        return nullptr;
    }

    void run()
    {
        using namespace std::chrono_literals;
        HWND preview = nullptr;
        for (int i = 0; i < 1500 && !preview; ++i) {
            preview = ::FindWindowW(L"VekReportPreview", nullptr);
            if (!preview)
                std::this_thread::sleep_for(20ms);
        }
        if (!preview) {
            m_failure = "the report's preview did not open";
            return;
        }
        HWND line = nullptr;
        bool built = false;
        for (int i = 0; i < 1500 && !built; ++i) {
            line = line ? line : statusLine(preview);
            const std::wstring status = line ? text(line) : L"";
            built = status.rfind(L"P\u00E1gina 1 de ", 0) == 0 && status.back() != L'+';
            if (!built)
                std::this_thread::sleep_for(20ms);
        }
        try {
            if (!built)
                throw DemoFailure("the report's pages were not built");
            const HWND view = ::FindWindowExW(preview, nullptr, L"VekReportPageView", nullptr);
            if (!view)
                throw DemoFailure("the report's preview has no page view");
            std::this_thread::sleep_for(200ms);
            win32::writePng(m_path, win32::captureClientArea(view));
            m_written = true;
        } catch (const DemoFailure& failure) {
            m_failure = failure.message;
        } catch (const std::exception& failure) {
            m_failure = failure.what();
        }
        ::PostMessageW(preview, WM_CLOSE, 0, 0);
    }

    std::wstring m_path;
    std::thread m_thread;
    bool m_written = false;
    std::string m_failure;
};

// A folder of the session's own for the delivery list's journal, removed after the session,
// so that a list a crash left beside the host is never offered back, loaded or removed by it.
class JournalFolder
{
public:
    JournalFolder()
    {
        if (const char* named = std::getenv("VEK_JOURNAL_DIR"); named && *named)
            return;
        wchar_t temporary[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temporary);
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::wstring candidate = std::wstring(temporary) + L"vek-demo-journal-" +
                                           std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                           std::to_wstring(::GetTickCount() + attempt);
            if (::CreateDirectoryW(candidate.c_str(), nullptr))
                m_path = candidate;
        }
        if (m_path.empty())
            throw DemoFailure("cannot create a folder for the session's delivery list");
        // The module reads the variable through the same C run-time.
        ::_wputenv_s(L"VEK_JOURNAL_DIR", m_path.c_str());
    }
    ~JournalFolder()
    {
        if (m_path.empty())
            return;
        ::_wputenv_s(L"VEK_JOURNAL_DIR", L"");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    JournalFolder(const JournalFolder&) = delete;
    JournalFolder& operator=(const JournalFolder&) = delete;

private:
    std::wstring m_path;
};

void runScript(const std::filesystem::path& directory, const std::function<HWND()>& openScreen)
{
    const std::filesystem::path screenPath = directory / L"screen.png";
    const std::filesystem::path reportPath = directory / L"report-1.png";
    std::error_code ignored;
    std::filesystem::remove(screenPath, ignored);
    std::filesystem::remove(reportPath, ignored);
    JournalFolder journal;
    BoxAnswerer answerer;

    const HWND frame = openScreen();
    pump(100);
    const HWND screen = frame ? ::GetWindow(frame, GW_CHILD) : nullptr;
    if (!screen || !::IsWindowVisible(child(screen, "Grupo1")))
        throw DemoFailure("the deliveries screen did not open");
    ::SetForegroundWindow(frame);
    pump(100);
    expectFocus("EPedido");

    int added = 0;
    for (const ScriptedOrder& order : kDemoScript) {
        type(order.number);
        press(VK_RETURN);
        if (!::IsWindow(screen))
            throw DemoFailure("the screen closed during the look-up");
        if (!order.exists) {
            // The box has been answered; the number stays in the field: Esc clears it.
            expectFocus("EPedido");
            press(VK_ESCAPE);
            continue;
        }
        expectFocus("RDinheiro");
        for (int i = 0; i < order.rightArrows; ++i)
            press(VK_RIGHT);
        press(VK_RETURN);
        ++added;
        expectFocus("EPedido");
    }

    const HWND grid = child(screen, "Grade1");
    const int rows = static_cast<int>(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
    if (rows != added)
        throw DemoFailure("the list holds " + std::to_string(rows) + " records instead of " +
                          std::to_string(added));
    const int columns = static_cast<int>(::SendMessageW(
        reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        std::wstring line;
        for (int column = 0; column < columns; ++column)
            line += (column ? L" | " : L"") + cell(grid, row, column);
        std::printf("row: %s\n", utf8(line).c_str());
    }
    std::fflush(stdout);

    pump(100);
    win32::writePng(screenPath.wstring(), win32::captureClientArea(frame));

    // Imprimir: the report's preview, modal on this thread until the writer closes it.
    ReportPageWriter writer(reportPath.wstring());
    ::SendMessageW(child(screen, "BtImprimir"), BM_CLICK, 0, 0);
    pump(100);
    const bool reportWritten = writer.finish();
    if (!reportWritten)
        throw DemoFailure("no picture of the report: " + writer.failure());

    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    for (int i = 0; i < 200 && ::IsWindow(frame); ++i)
        pump(25);
    if (::IsWindow(screen))
        throw DemoFailure("the screen did not close");
    std::printf("screen: %s\n", utf8(std::filesystem::absolute(screenPath).wstring()).c_str());
    if (reportWritten)
        std::printf("report: %s\n", utf8(std::filesystem::absolute(reportPath).wstring()).c_str());
    std::fflush(stdout);
}

} // namespace

int runDemoSession(const std::wstring& directory, const std::function<HWND()>& openScreen)
{
    try {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (!std::filesystem::is_directory(directory))
            throw DemoFailure("cannot create " + utf8(directory));
        runScript(std::filesystem::path(directory).make_preferred(), openScreen);
        return 0;
    } catch (const DemoFailure& failure) {
        std::fprintf(stderr, "vek-host: demo: %s\n", failure.message.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vek-host: demo: %s\n", failure.what());
    }
    std::fflush(stderr);
    return 1;
}

} // namespace vek
