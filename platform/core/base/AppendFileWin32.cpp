#include "platform/core/base/AppendFile.h"

#include "platform/core/base/Win32File_p.h"
#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek {
namespace {

// Appenders take turns on one byte far past any content: Windows locks are mandatory, so a lock
// on the content would fail the readers of the file meanwhile.
class AppendTurn
{
public:
    explicit AppendTurn(HANDLE handle) : m_handle(handle)
    {
        m_held = ::LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, overlapped());
    }
    ~AppendTurn()
    {
        if (m_held)
            ::UnlockFileEx(m_handle, 0, 1, 0, overlapped());
    }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;
    bool held() const { return m_held; }

private:
    OVERLAPPED* overlapped()
    {
        m_overlapped = {};
        m_overlapped.Offset = 0xFFFFFFFE;
        m_overlapped.OffsetHigh = 0x7FFFFFFF;
        return &m_overlapped;
    }

    HANDLE m_handle;
    OVERLAPPED m_overlapped{};
    bool m_held = false;
};

bool sizeOf(HANDLE handle, std::int64_t& size)
{
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(handle, &value))
        return false;
    size = value.QuadPart;
    return true;
}

} // namespace

AppendFile::AppendFile(const std::string& path) : m_path(path)
{
    const DWORD access = FILE_READ_ATTRIBUTES | FILE_WRITE_DATA | FILE_APPEND_DATA | SYNCHRONIZE;
    // Creating the file exclusively decides, among all writers, which one made it.
    m_descriptor = detail::win32Open(path, access, CREATE_NEW);
    m_created = m_descriptor != kNoFile;
    if (m_descriptor == kNoFile && ::GetLastError() == ERROR_FILE_EXISTS)
        m_descriptor = detail::win32Open(path, access, OPEN_EXISTING);
    if (m_descriptor != kNoFile && !detail::win32KindOf(m_descriptor).empty()) {
        ::CloseHandle(m_descriptor);
        m_descriptor = kNoFile;
        m_created = false;
    }
}

AppendFile::~AppendFile()
{
    detail::win32Close(m_descriptor);
}

void AppendFile::waitWhileEmpty(std::chrono::milliseconds timeout) const
{
    for (auto waited = std::chrono::milliseconds(0); waited < timeout;
         waited += std::chrono::milliseconds(1)) {
        std::int64_t size = 0;
        if (m_descriptor == kNoFile || !sizeOf(m_descriptor, size) || size > 0)
            return;
        ::Sleep(1);
    }
}

bool AppendFile::append(std::string_view text) const
{
    if (m_descriptor == kNoFile)
        return false;
    // One writer at a time, each at the end as it finds it: a write cut short can then be
    // taken back exactly, and no other record lands inside this one.
    AppendTurn turn(m_descriptor);
    std::int64_t start = 0;
    if (!turn.held() || !sizeOf(m_descriptor, start))
        return false;
    const char* data = text.data();
    std::size_t left = text.size();
    std::int64_t at = start;
    while (left > 0) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at) & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(m_descriptor, data, ask, &written, &position) || written == 0) {
            // Nothing written and no error: no room for more.
            m_failure = detail::win32Reason(written == 0 && ::GetLastError() == ERROR_SUCCESS
                                                ? ERROR_DISK_FULL
                                                : ::GetLastError());
            takeBack(start);
            return false;
        }
        data += written;
        left -= written;
        at += written;
    }
    return true;
}

bool AppendFile::flush() const
{
    if (m_descriptor == kNoFile)
        return false;
    if (::FlushFileBuffers(m_descriptor))
        return true;
    m_failure = detail::win32Reason(::GetLastError());
    return false;
}

void AppendFile::takeBack(std::int64_t start) const
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = start;
    ::SetFileInformationByHandle(m_descriptor, FileEndOfFileInfo, &end, sizeof end);
    // A file this writer made and could put nothing in goes again: the next writer makes it
    // anew, with its first record's header.
    std::int64_t size = 0;
    if (m_created && sizeOf(m_descriptor, size) && size == 0)
        ::DeleteFileW(detail::widePath(m_path).c_str());
}

} // namespace vek
