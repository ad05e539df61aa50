// Sarvel.dll loaded and called as the host calls it: each entry point looked up by its plain
// name, its arguments in EAX, EDX and ECX and the rest pushed first to last (the callee removing
// them), the wide results from oleaut32, the host told through the SetLibOpen and ResetLibOpen
// this program exports. The database is the stand-in fbclient.dll beside the program, whose
// journal shows what the module asked of it; the boxes are real ones, read and answered as a
// user would.

#include "../plugin/HostCallThunk.h"

#include "support/Win32Boxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <oleauto.h>

namespace {

// A pointer as the 32-bit value that one register or one stack slot carries. The narrowing loses
// nothing only while the program itself is 32-bit, since uintptr_t then has the same width.
std::uint32_t address(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The separator stays at the end, so a file name can be appended directly: for "C:\t\a.exe"
    // the last backslash is at index 4 and the first five characters, "C:\t\", are kept. With no
    // separator, npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

class SarvelDll : public ::testing::Test
{
protected:
    // The module is loaded once for the whole suite, and the tests share the handle. A failed
    // assertion here ends only this function, so SetUp checks the handle again before each test.
    static void SetUpTestSuite()
    {
        s_module = ::LoadLibraryW((programFolder() + L"Sarvel.dll").c_str());
        ASSERT_NE(s_module, nullptr) << "Sarvel.dll beside the program";
    }

    void SetUp() override
    {
        ASSERT_NE(s_module, nullptr);
        // The counters belong to the program and outlive a test. Without this reset, the calls
        // made in one test would add to the counts the next one expects.
        vekSetLibOpenCalls = vekResetLibOpenCalls = 0;
        vekSetLibOpenToken = vekResetLibOpenToken = 0;
    }

    static const void* entry(const char* name)
    {
        return reinterpret_cast<const void*>(::GetProcAddress(s_module, name));
    }

    // Calls an entry point whose one argument, if it takes any, goes in EAX. EDX and ECX hold
    // fixed filler values. A missing export fails the test and yields 0 instead of a call through
    // null.
    static std::uint32_t callRegisters(const char* name, std::uint32_t eax)
    {
        const void* routine = entry(name);
        EXPECT_NE(routine, nullptr) << name << " exported by its plain name";
        if (!routine)
            return 0;
        const std::uint32_t registers[3] = {eax, 0xBAD0EDA, 0xBAD0ECA};
        // Starts at a value the check below rejects, so a call that never stored the count would
        // not pass as a balanced stack.
        std::int32_t left = -1;
        const std::uint32_t result = vekHostCall(routine, registers, nullptr, 0, &left);
        EXPECT_EQ(left, 0) << name << ": no stack arguments, nothing left on the stack";
        return result;
    }

    struct Opening
    {
        const char* caption = "Entregas";
        HWND parent = nullptr;
        std::int32_t token = 5;
        const char* database = "C:\\dados\\vek.fdb";
        const char* user = "SYSDBA";
        const char* password = "masterkey";
    };

    // Passes the first three arguments in registers and the other five on the stack, 5 x 4 = 20
    // bytes. The assertion on the routine leaves only this function; the calling test goes on.
    static void callProc(const Opening& opening)
    {
        const void* routine = entry("CallProc");
        ASSERT_NE(routine, nullptr);
        const std::uint32_t registers[3] = {address(opening.caption), address(opening.parent),
                                            static_cast<std::uint32_t>(opening.token)};
        // Arguments 4 and 8 are never read: values that no reader would survive.
        const std::uint32_t stack[5] = {0xFFFFFFF0u, address(opening.database),
                                        address(opening.user), address(opening.password), 1u};
        std::int32_t left = -1;
        vekHostCall(routine, registers, stack, 5, &left);
        EXPECT_EQ(left, 0) << "CallProc removes its 20 bytes of stack arguments";
    }

    static std::string stubJournal()
    {
        // Only looks the client library up and does not load it, so the journal is empty when
        // nothing in the process has loaded it yet.
        const HMODULE client = ::GetModuleHandleW(L"fbclient.dll");
        if (!client)
            return {};
        using Journal = const char* (*)();
        auto journal = reinterpret_cast<Journal>(
            reinterpret_cast<void*>(::GetProcAddress(client, "vekStubJournal")));
        return journal ? std::string(journal()) : std::string();
    }

    static HMODULE s_module;
};

HMODULE SarvelDll::s_module = nullptr;

// A host window as a business application has one: a top-level window whose client area the
// screen fills.
class HostWindow
{
public:
    HostWindow()
    {
        // A class name can be registered only once per module, so the static runs this for the
        // first window, and the later ones reuse the class.
        static const ATOM registered = [] {
            WNDCLASSW description = {};
            description.lpfnWndProc = &::DefWindowProcW;
            description.hInstance = ::GetModuleHandleW(nullptr);
            description.lpszClassName = L"VekTestHostWindow";
            return ::RegisterClassW(&description);
        }();
        (void)registered;
        m_window =
            ::CreateWindowExW(0, L"VekTestHostWindow", L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 640,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(m_window, SW_SHOW);
    }
    // Destroying the host window also destroys its children, so a screen still open goes with it.
    // This has to happen on the thread that created the window.
    ~HostWindow() { ::DestroyWindow(m_window); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return m_window; }
    // Looks the screen up afresh among the direct children; null when none was opened or it has
    // already been closed.
    HWND screen() const
    {
        return ::FindWindowExW(m_window, nullptr, L"VekDeliveriesScreen", nullptr);
    }

private:
    HWND m_window = nullptr;
};

using vek::test::BoxAnswerer;
using vek::test::windowText;

// Handles what is already queued for this thread's windows and returns as soon as the queue is
// empty, without waiting for more.
void pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

TEST_F(SarvelDll, MenuTextsAreWideStringsOfTheSystemsAllocator)
{
    struct Row
    {
        const char* name;
        std::wstring text;
    };
    const Row rows[] = {
        {"Description", L"Relat\u00F3rio de Entregas"},
        {"Category", L"Relat\u00F3rios"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A slot that holds a string of the host's: the module releases it and stores its own.
        BSTR slot = ::SysAllocString(L"held by the host");
        callRegisters(row.name, address(&slot));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::wstring(slot, ::SysStringLen(slot)), row.text);
        // The byte length leaves out the terminator: "Relatórios" has 10 characters, so 20 bytes.
        EXPECT_EQ(::SysStringByteLen(slot), 2 * row.text.size());
        EXPECT_EQ(slot[row.text.size()], L'\0');
        ::SysFreeString(slot);

        // A slot that is still null must work as well, with nothing in it to release.
        BSTR empty = nullptr;
        callRegisters(row.name, address(&empty));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(std::wstring(empty, ::SysStringLen(empty)), row.text);
        ::SysFreeString(empty);
    }
}

TEST_F(SarvelDll, IconIndices)
{
    struct Row
    {
        const char* name;
        std::uint32_t index;
    };
    for (const Row& row : {Row{"SelectIcon", 24}, Row{"CategoryIcon", 8}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(callRegisters(row.name, 0), row.index);
    }
}

TEST_F(SarvelDll, CallProcOpensTheScreenInTheHostsWindowAndTellsTheHost)
{
    HostWindow host;
    Opening opening;
    opening.parent = host.handle();
    // The caption goes in as single bytes, F3 being the accented o, and is expected back as wide
    // text. The escape ends at the r because that is not a hexadecimal digit.
    opening.caption = "Relat\xF3rio de Entregas";
    callProc(opening);
    pump();

    EXPECT_EQ(vekSetLibOpenCalls, 1);
    EXPECT_EQ(vekSetLibOpenToken, 5) << "the token in EAX";
    const HWND screen = host.screen();
    ASSERT_NE(screen, nullptr) << "the screen is a child of the host's window";
    EXPECT_EQ(windowText(screen), L"Relat\u00F3rio de Entregas");
    EXPECT_TRUE(::IsWindowVisible(screen));
    RECT hostArea = {};
    RECT screenArea = {};
    ::GetClientRect(host.handle(), &hostArea);
    ::GetClientRect(screen, &screenArea);
    // A client rectangle starts at 0,0, so equal right and bottom edges mean equal width and
    // height.
    EXPECT_EQ(screenArea.right, hostArea.right) << "it fills the host's client area";
    EXPECT_EQ(screenArea.bottom, hostArea.bottom);
    EXPECT_NE(stubJournal().find("isc_attach_database C:\\dados\\vek.fdb "), std::string::npos)
        << stubJournal();

    // The newest screen shown again: 0, as the system answers for a window hidden first.
    EXPECT_EQ(callRegisters("NewPosition", 0), 0u);
    EXPECT_TRUE(::IsWindowVisible(screen));

    ::SendMessageW(screen, WM_CLOSE, 0, 0);
    pump();
    EXPECT_FALSE(::IsWindow(screen));
    EXPECT_EQ(vekResetLibOpenCalls, 1);
    EXPECT_EQ(vekResetLibOpenToken, 5);
    EXPECT_NE(stubJournal().find("isc_detach_database"), std::string::npos) << stubJournal();
}

// Opens with token 5, then with token 7, and closes the older screen first: both closings report
// 7.
TEST_F(SarvelDll, TheTokenOfTheNewestOpeningGoesBackToTheHost)
{
    HostWindow first;
    HostWindow second;
    Opening opening;
    opening.parent = first.handle();
    callProc(opening);
    opening.parent = second.handle();
    opening.token = 7;
    callProc(opening);
    pump();
    EXPECT_EQ(vekSetLibOpenCalls, 2);
    EXPECT_EQ(vekSetLibOpenToken, 7);
    ::SendMessageW(first.screen(), WM_CLOSE, 0, 0);
    EXPECT_EQ(vekResetLibOpenToken, 7) << "the module keeps the newest token only";
    ::SendMessageW(second.screen(), WM_CLOSE, 0, 0);
    EXPECT_EQ(vekResetLibOpenCalls, 2);
}

TEST_F(SarvelDll, AFailedOpeningShowsItsBoxAndLeavesARecordBesideTheHost)
{
    const std::wstring logPath = programFolder() + L"VEKError.log";
    ::DeleteFileW(logPath.c_str());
    HostWindow host;
    Opening opening;
    opening.parent = host.handle();
    opening.caption = "Entregas recusadas";
    opening.database = "C:\\dados\\refused.fdb";
    std::vector<BoxAnswerer::Box> boxes;
    {
        // The box holds callProc until it is answered, so the answerer has to exist before the
        // call.
        BoxAnswerer answerer;
        callProc(opening);
        boxes = answerer.stop();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"M\u00F3dulo iniciando com recursos limitados.");
    // The expected text is a literal, so renaming the test executable means changing it here too.
    EXPECT_EQ(boxes[0].caption, L"vek_sarvel_dll_tests") << "the host program's name";
    EXPECT_EQ(vekSetLibOpenCalls, 1) << "the host was told before the connection failed";
    ASSERT_NE(host.screen(), nullptr) << "the screen stays, without its panel";

    std::ifstream log(std::filesystem::path(logPath), std::ios::binary);
    ASSERT_TRUE(log) << "VEKError.log beside the host's program";
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Entregas recusadas"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("login refused"), std::string::npos) << text.str();
    ::SendMessageW(host.screen(), WM_CLOSE, 0, 0);
}

} // namespace
