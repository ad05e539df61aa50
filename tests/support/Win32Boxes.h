#pragma once

// The Windows tests' view of the process's windows as a user sees them: a window's text, and
// the message boxes answered as a user would.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vek::test {

/// The text a window shows (a top-level window's caption).
inline std::wstring windowText(HWND window)
{
    wchar_t text[512] = {};
    const int length = ::GetWindowTextW(window, text, 512);
    return std::wstring(text, static_cast<std::size_t>(length));
}

/// Answers the process's message boxes from another thread: reads each one's caption and text
/// as a user sees them, presses its button and waits for it to close. It answers until it is
/// stopped (or destroyed), for 20 seconds at the most.
class BoxAnswerer
{
public:
    struct Box
    {
        std::wstring caption;
        std::wstring text;
    };

    BoxAnswerer() : m_thread([this] { run(); }) {}
    ~BoxAnswerer() { stop(); }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    /// The boxes answered so far.
    std::vector<Box> boxes()
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

    /// Stops answering; the boxes answered.
    std::vector<Box> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return boxes();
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
                {
                    std::lock_guard lock(m_mutex);
                    m_boxes.push_back({windowText(box), text});
                }
                ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                while (::IsWindow(box) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Box> m_boxes;
    std::thread m_thread;
};

} // namespace vek::test
