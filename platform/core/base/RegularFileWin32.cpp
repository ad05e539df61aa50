/*
 * Gives the same outcomes as the POSIX constructor, but opens first and judges the handle
 * afterwards. A handle is kept only once it is known to be a regular file with a known size; each
 * other path closes it or never had one. read() then advances the handle's file position from call
 * to call.
 */
#include "platform/core/base/RegularFile.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Win32File_p.h"
#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek {

RegularFile::RegularFile(const std::string& path, Links links) : m_path(path)
{
    const HANDLE handle =
        detail::win32Open(path, GENERIC_READ, OPEN_EXISTING, links == Links::Follow);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return;
        throw EInOutError("Cannot open " + path + ": " + detail::win32Reason(code));
    }
    const std::string kind = detail::win32KindOf(handle);
    LARGE_INTEGER size{};
    // The size is asked only when kind is empty, so a folder or pipe never gets that far. The
    // error code is taken before CloseHandle can change it.
    if (!kind.empty() || !::GetFileSizeEx(handle, &size)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        if (kind.empty())
            throw EInOutError("Cannot open " + path + ": " + detail::win32Reason(code));
        m_status = Status::NotRegular;
        m_kind = kind;
        return;
    }
    m_descriptor = handle;
    m_status = Status::Open;
    m_size = static_cast<std::uint64_t>(size.QuadPart);
}

RegularFile::~RegularFile()
{
    detail::win32Close(m_descriptor);
}

std::string RegularFile::read(std::size_t count)
{
    std::string bytes;
    if (m_descriptor == kNoFile)
        return bytes;
    bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
        // ReadFile takes a 32-bit count, so large reads go in steps of at most 1 GiB: 2.5 GiB
        // takes at least three calls.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        DWORD part = 0;
        if (!::ReadFile(m_descriptor, bytes.data() + got, ask, &part, nullptr))
            throw EInOutError("Cannot read " + m_path + ": " +
                              detail::win32Reason(::GetLastError()));
        if (part == 0)
            break;
        got += part;
    }
    bytes.resize(got);
    return bytes;
}

} // namespace vek
