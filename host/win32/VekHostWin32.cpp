// The Windows demo host: loads Sarvel.dll, lists it in its menu under its category and opens its
// screen in a window of its own, each opening with a new token; prints the module's
// notifications as the Linux host does ("SetLibOpen 5").
//   vek-host [--plugin PATH] [--database NAME] [--user NAME] [--caption TEXT] [--token N] [--open]
//            [--demo DIR]
// The password comes from the environment variable VEK_PASSWORD. --demo runs the scripted
// session of DemoSessionWin32.h and exits.

#include "host/win32/DemoSessionWin32.h"
#include "platform/win32/Win32Cp1252.h"
#include "plugin/SarvelGlobal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <oleauto.h>

extern "C" {

// The module tells the host of its screen opening and closing through these two.
void SARVEL_HOST_CALL SetLibOpen(std::int32_t token)
{
    std::printf("SetLibOpen %d\n", static_cast<int>(token));
    std::fflush(stdout);
}

void SARVEL_HOST_CALL ResetLibOpen(std::int32_t token)
{
    std::printf("ResetLibOpen %d\n", static_cast<int>(token));
    std::fflush(stdout);
}

} // extern "C"

namespace {

using WideResult = void(SARVEL_HOST_CALL*)(BSTR*);
using Index = std::int32_t(SARVEL_HOST_CALL*)();
using Position = std::uint32_t(SARVEL_HOST_CALL*)();
// Stack arguments declared last to first: the host pushes them first to last.
using OpenScreen = void(SARVEL_HOST_CALL*)(const char* caption, std::uintptr_t parent,
                                           std::int32_t token, const char* unused8,
                                           const char* password, const char* user,
                                           const char* database, std::uintptr_t unused4);

struct Options
{
    std::wstring plugin;
    std::string database = "C:\\VEK\\Dados\\vek-demo.fdb";
    std::string user = "SYSDBA";
    std::optional<std::string> caption;
    std::optional<int> token;
    bool open = false;
    std::optional<std::wstring> demo;
};

struct Module
{
    HMODULE library = nullptr;
    WideResult description = nullptr;
    WideResult category = nullptr;
    Index selectIcon = nullptr;
    Index categoryIcon = nullptr;
    Position newPosition = nullptr;
    OpenScreen callProc = nullptr;
    std::wstring caption;
    std::wstring categoryName;
};

Options g_options;
Module g_module;
HWND g_main = nullptr;
int g_nextToken = 1;
int g_openings = 0;
std::vector<HWND> g_frames;
constexpr UINT kOpenCommand = 1001;
constexpr UINT kQuitCommand = 1002;

std::wstring folderOfProgram()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring wideResult(WideResult entry)
{
    BSTR text = nullptr;
    entry(&text);
    std::wstring result = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    return result;
}

bool loadModule()
{
    const std::wstring path =
        g_options.plugin.empty() ? folderOfProgram() + L"Sarvel.dll" : g_options.plugin;
    g_module.library = ::LoadLibraryW(path.c_str());
    if (!g_module.library) {
        std::fprintf(stderr, "vek-host: cannot load the module (error %lu)\n",
                     static_cast<unsigned long>(::GetLastError()));
        return false;
    }
    const auto find = [](const char* name) {
        return reinterpret_cast<void*>(::GetProcAddress(g_module.library, name));
    };
    g_module.description = reinterpret_cast<WideResult>(find("Description"));
    g_module.category = reinterpret_cast<WideResult>(find("Category"));
    g_module.selectIcon = reinterpret_cast<Index>(find("SelectIcon"));
    g_module.categoryIcon = reinterpret_cast<Index>(find("CategoryIcon"));
    g_module.newPosition = reinterpret_cast<Position>(find("NewPosition"));
    g_module.callProc = reinterpret_cast<OpenScreen>(find("CallProc"));
    if (!g_module.description || !g_module.category || !g_module.selectIcon ||
        !g_module.categoryIcon || !g_module.newPosition || !g_module.callProc) {
        std::fprintf(stderr, "vek-host: the module lacks one of its six entry points\n");
        return false;
    }
    g_module.caption = wideResult(g_module.description);
    g_module.categoryName = wideResult(g_module.category);
    return true;
}

// The window a screen opens in: titled with the caption, its client area the size the screen
// is designed for. Closing it closes the screen first.
LRESULT CALLBACK frameProcedure(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (HWND screen = ::GetWindow(frame, GW_CHILD)) {
            ::SendMessageW(screen, WM_CLOSE, 0, 0);
            if (::IsWindow(screen))
                return 0; // the screen waits for an action's box or preview
        }
        ::DestroyWindow(frame);
        return 0;
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_DESTROY && !::GetWindow(frame, GW_CHILD))
            ::PostMessageW(frame, WM_CLOSE, 0, 0);
        return 0;
    default:
        return ::DefWindowProcW(frame, message, wParam, lParam);
    }
}

HWND openScreen()
{
    RECT area = {0, 0, 800, 544};
    ::AdjustWindowRect(&area, WS_OVERLAPPEDWINDOW, FALSE);
    const std::string caption =
        g_options.caption ? *g_options.caption : vek::win32::cp1252FromWide(g_module.caption);
    const int offset = 24 * g_openings++;
    HWND frame = ::CreateWindowExW(0, L"VekHostFrame", vek::win32::wideFromCp1252(caption).c_str(),
                                   WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40 + offset, 40 + offset,
                                   area.right - area.left, area.bottom - area.top, g_main, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(frame, SW_SHOW);
    ::UpdateWindow(frame);
    g_frames.push_back(frame);
    const int token = g_options.token ? *g_options.token : g_nextToken++;
    const char* password = std::getenv("VEK_PASSWORD");
    g_module.callProc(caption.c_str(), reinterpret_cast<std::uintptr_t>(frame), token, nullptr,
                      password ? password : "", g_options.user.c_str(), g_options.database.c_str(),
                      0);
    return frame;
}

// Closes every screen's window that is still open, as its close button does.
void closeScreens()
{
    for (HWND frame : g_frames)
        if (::IsWindow(frame))
            ::SendMessageW(frame, WM_CLOSE, 0, 0);
    g_frames.clear();
}

LRESULT CALLBACK mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kOpenCommand)
            openScreen();
        else if (LOWORD(wParam) == kQuitCommand)
            ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// What the host prints is UTF-8, as the Linux host's; a console shows it as such.
std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string narrow(const wchar_t* text)
{
    return vek::win32::cp1252FromWide(text);
}

bool parse(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == L"--open") {
            g_options.open = true;
        } else if (option == L"--demo" && hasValue) {
            g_options.demo = argv[++i];
        } else if (option == L"--plugin" && hasValue) {
            g_options.plugin = argv[++i];
        } else if (option == L"--database" && hasValue) {
            g_options.database = narrow(argv[++i]);
        } else if (option == L"--user" && hasValue) {
            g_options.user = narrow(argv[++i]);
        } else if (option == L"--caption" && hasValue) {
            g_options.caption = narrow(argv[++i]);
        } else if (option == L"--token" && hasValue) {
            wchar_t* end = nullptr;
            const long value = std::wcstol(argv[++i], &end, 10);
            if (!end || *end != L'\0') {
                std::fprintf(stderr, "vek-host: --token takes a whole number\n");
                return false;
            }
            g_options.token = static_cast<int>(value);
        } else {
            std::fprintf(stderr, "usage: vek-host [--plugin PATH] [--database NAME] [--user NAME] "
                                 "[--caption TEXT] [--token N] [--open] [--demo DIR]\n");
            return false;
        }
    }
    return true;
}

} // namespace

int main()
{
    ::SetConsoleOutputCP(CP_UTF8);
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || !parse(argc, argv) || !loadModule())
        return 1;
    ::LocalFree(argv);

    WNDCLASSW description = {};
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    description.lpfnWndProc = &mainProcedure;
    description.lpszClassName = L"VekHostMain";
    ::RegisterClassW(&description);
    description.lpfnWndProc = &frameProcedure;
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    description.lpszClassName = L"VekHostFrame";
    ::RegisterClassW(&description);

    // The menu: the module under its category, with its caption.
    HMENU bar = ::CreateMenu();
    HMENU category = ::CreatePopupMenu();
    ::AppendMenuW(category, MF_STRING, kOpenCommand, g_module.caption.c_str());
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(category),
                  g_module.categoryName.c_str());
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuW(file, MF_STRING, kQuitCommand, L"Sair");
    ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"Arquivo");
    std::printf("module: %s (icon %d), category: %s (icon %d)\n", utf8(g_module.caption).c_str(),
                static_cast<int>(g_module.selectIcon()), utf8(g_module.categoryName).c_str(),
                static_cast<int>(g_module.categoryIcon()));
    std::fflush(stdout);

    g_main = ::CreateWindowExW(0, L"VekHostMain", L"vek-host", WS_OVERLAPPEDWINDOW, 0, 0, 1024, 740,
                               nullptr, bar, ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(g_main, SW_SHOW);
    ::UpdateWindow(g_main);
    if (g_options.demo) {
        const int status = vek::runDemoSession(*g_options.demo, &openScreen);
        closeScreens();
        ::DestroyWindow(g_main);
        return status;
    }
    if (g_options.open)
        openScreen();

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
