// Sarvel.dll loaded and called as the host calls it: each entry point looked up by its plain
// name, its arguments in EAX, EDX and ECX and the rest pushed first to last (the callee removing
// them), the wide results from oleaut32, the host told through the SetLibOpen and ResetLibOpen
// this program exports. The database is the stand-in fbclient.dll beside the program, whose
// journal shows what the module asked of it; the boxes are real ones, read and answered as a
// user would.

#include "../plugin/HostCallThunk.h"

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

std::uint32_t address(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

class SarvelDll : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_module = ::LoadLibraryW((programFolder() + L"Sarvel.dll").c_str());
        ASSERT_NE(s_module, nullptr) << "Sarvel.dll beside the program";
    }

    void SetUp() override
    {
        ASSERT_NE(s_module, nullptr);
        vekSetLibOpenCalls = vekResetLibOpenCalls = 0;
        vekSetLibOpenToken = vekResetLibOpenToken = 0;
    }

    static const void* entry(const char* name)
    {
        return reinterpret_cast<const void*>(::GetProcAddress(s_module, name));
    }

    static std::uint32_t callRegisters(const char* name, std::uint32_t eax)
    {
        const void* routine = entry(name);
        EXPECT_NE(routine, nullptr) << name << " exported by its plain name";
        if (!routine)
            return 0;
        const std::uint32_t registers[3] = {eax, 0xBAD0EDA, 0xBAD0ECA};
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
    ~HostWindow() { ::DestroyWindow(m_window); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle() const { return m_window; }
    HWND screen() const
    {
        return ::FindWindowExW(m_window, nullptr, L"VekDeliveriesScreen", nullptr);
    }

private:
    HWND m_window = nullptr;
};

std::wstring windowText(HWND window)
{
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(window, text, 512);
    return std::wstring(text, static_cast<std::size_t>(length));
}

void pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Waits for the process's next message box, reads its caption and text as a user sees them and
// presses its button; gives up after the bound.
class BoxAnswerer
{
public:
    BoxAnswerer() : m_thread([this] { run(); }) {}
    ~BoxAnswerer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    struct Box
    {
        std::wstring caption;
        std::wstring text;
    };
    std::vector<Box> boxes()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_boxes;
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            HWND box = nullptr;
            ::EnumWindows(&visit, reinterpret_cast<LPARAM>(&box));
            if (box) {
                wchar_t text[1024] = {};
                ::GetDlgItemTextW(box, 0xFFFF, text, 1024);
                m_boxes.push_back({windowText(box), text});
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                while (::IsWindow(box) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    std::vector<Box> m_boxes;
    std::thread m_thread;
};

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
        EXPECT_EQ(::SysStringByteLen(slot), 2 * row.text.size());
        EXPECT_EQ(slot[row.text.size()], L'\0');
        ::SysFreeString(slot);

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
        BoxAnswerer answerer;
        callProc(opening);
        boxes = answerer.boxes();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"M\u00F3dulo iniciando com recursos limitados.");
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
