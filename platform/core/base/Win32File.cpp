/*
 * Opens files by UTF-8 path and answers questions about the open handle instead of the path, so a
 * path changed afterwards cannot alter the answer. win32Open lets a folder or link open, and
 * win32KindOf then names it for the caller to refuse.
 */
#include "platform/core/base/Win32File_p.h"

#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek::detail {

std::string win32KindOf(NativeFile handle)
{
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return "a named pipe";
    default:
        return "a device";
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return "a device";
    // Tested before the folder bit because a junction carries both and must be named as a link. A
    // followed link has its target's attributes.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "a symbolic link";
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "a folder";
    return {};
}

NativeFile win32Open(const std::string& path, unsigned long access, unsigned long disposition,
                     bool followLink)
{
    return ::CreateFileW(widePath(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS |
                             (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         nullptr);
}

bool win32IdentityOf(NativeFile handle, Win32FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return true;
}

void win32Close(NativeFile handle)
{
    if (handle != kNoFile)
        ::CloseHandle(handle);
}

} // namespace vek::detail
