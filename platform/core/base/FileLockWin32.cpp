#include "platform/core/base/FileLock.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Win32File_p.h"
#include "platform/core/base/Win32Text_p.h"

#include <utility>

#include <windows.h>

namespace vek {
namespace {

// The locked byte lies past any content: Windows locks are mandatory, and nobody reads there.
OVERLAPPED lockedByte()
{
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD code)
{
    throw EInOutError(what + " " + path + ": " + detail::win32Reason(code));
}

} // namespace

std::optional<FileLock> FileLock::tryAcquire(const std::string& path)
{
    // A holder removes the file before it lets go; one who opened it just before sees, once
    // locked, that the path leads elsewhere now (or nowhere) and starts again. A file whose
    // removal is still pending cannot be opened: that too is a moment to wait.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const HANDLE handle =
            detail::win32Open(path, GENERIC_READ | GENERIC_WRITE | DELETE, OPEN_ALWAYS);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_ACCESS_DENIED && attempt < 20) {
                ::Sleep(1);
                continue;
            }
            fail("Cannot create", path, code);
        }
        const std::string kind = detail::win32KindOf(handle);
        if (!kind.empty()) {
            ::CloseHandle(handle);
            throw EInOutError("Cannot lock " + path + ": it is " + kind + ", not a regular file");
        }
        // LockFileEx locks belong to the handle, so that two holders in one process exclude
        // each other too; the system drops them when the process ends.
        OVERLAPPED at = lockedByte();
        if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &at)) {
            const DWORD code = ::GetLastError();
            ::CloseHandle(handle);
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
                return std::nullopt;
            fail("Cannot lock", path, code);
        }
        detail::Win32FileIdentity held;
        detail::Win32FileIdentity named;
        const HANDLE again = detail::win32Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
        const bool same = again != INVALID_HANDLE_VALUE && detail::win32IdentityOf(handle, held) &&
                          detail::win32IdentityOf(again, named) && held == named;
        detail::win32Close(again);
        if (same)
            return FileLock(path, handle);
        ::CloseHandle(handle);
        ::Sleep(1);
    }
    throw EInOutError("Cannot lock " + path + ": it keeps being replaced");
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_descriptor(std::exchange(other.m_descriptor, kNoFile))
{}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        detail::win32Close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, kNoFile);
    }
    return *this;
}

FileLock::~FileLock()
{
    detail::win32Close(m_descriptor);
}

void FileLock::releaseAndRemove() noexcept
{
    if (m_descriptor == kNoFile)
        return;
    // Marked for removal through the handle itself, so that it is this file that goes.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(m_descriptor, FileDispositionInfo, &disposition,
                                 sizeof disposition);
    ::CloseHandle(m_descriptor);
    m_descriptor = kNoFile;
}

} // namespace vek
