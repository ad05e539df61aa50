/*
 * Replaces, moves, removes and classifies files and makes folders through the Win32 calls, turning
 * failures into EInOutError. replaceFile fills a temporary file beside the target and then moves
 * it over the target in one rename, so the old content stays in place until that move. Whatever is
 * not a regular file under either name is first renamed away by setAsideFile, and a note about it
 * goes back to the caller.
 */
#include "platform/core/base/AtomicFile.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/Win32File_p.h"
#include "platform/core/base/Win32Text_p.h"

#include <windows.h>

namespace vek {
namespace {

// Takes the code as an argument because any later system call may overwrite GetLastError; callers
// that clean up first save it. These are Windows codes, not errno values, hence win32Reason
// instead of systemReason.
[[noreturn]] void failOn(const std::string& what, const std::string& path, DWORD code)
{
    throw EInOutError(what + " " + path + ": " + detail::win32Reason(code));
}

// Closes a handle on every way out.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    // Also runs for INVALID_HANDLE_VALUE, when the open failed.
    ~Handle() { detail::win32Close(m_handle); }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Whether path holds something, of a kind other than a regular file; its kind in kind.
bool holdsOtherThanRegularFile(const std::string& path, std::string& kind)
{
    Handle handle(detail::win32Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
    // A failed open counts as nothing being there, whatever the reason; the caller's next
    // operation on the path then reports its own error.
    if (handle.get() == INVALID_HANDLE_VALUE)
        return false;
    kind = detail::win32KindOf(handle.get());
    return !kind.empty();
}

// Does the move as well as the wording: setAsideFile runs inside the expression, so its
// EInOutError leaves here and no note is made.
std::string setAsideNote(const std::string& path, const std::string& kind)
{
    return path + " was " + kind + ", not a regular file; set aside as " +
           setAsideFile(path, ".bad");
}

// Opens the temporary file for writing over in place; anything but a regular file there goes
// aside first.
HANDLE openTemporary(const std::string& temporary, std::vector<std::string>& notes)
{
    // OPEN_ALWAYS keeps the content of an existing file, which is why replaceFile has to cut the
    // length after writing.
    HANDLE handle = detail::win32Open(temporary, GENERIC_WRITE, OPEN_ALWAYS);
    // Saved at once, before the calls below can change it.
    const DWORD code = ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE && detail::win32KindOf(handle).empty())
        return handle;
    detail::win32Close(handle);
    std::string kind;
    // Reached with a valid handle value when the open worked but the thing was not a regular file,
    // and a second look no longer finds it; there is no system error to report then, so a fixed
    // code stands in.
    if (!holdsOtherThanRegularFile(temporary, kind))
        failOn("Cannot create", temporary,
               handle != INVALID_HANDLE_VALUE ? ERROR_INVALID_PARAMETER : code);
    notes.push_back(setAsideNote(temporary, kind));
    // CREATE_NEW fails if something has taken the name again since it was set aside.
    handle = detail::win32Open(temporary, GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE)
        failOn("Cannot create", temporary, ::GetLastError());
    return handle;
}

void writeAll(HANDLE handle, std::string_view bytes, const std::string& path)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // WriteFile counts in 32 bits, so large content goes in pieces of at most 1 GiB: 2.5 GiB
        // takes writes of 1, 1 and 0.5 GiB.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, data, ask, &written, nullptr))
            failOn("Cannot write", path, ::GetLastError());
        // Success with no bytes taken would otherwise repeat this loop forever.
        if (written == 0)
            failOn("Cannot write", path, ERROR_DISK_FULL);
        data += written;
        left -= written;
    }
}

bool isMissing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::vector<std::string> replaceFile(const std::string& path, std::string_view bytes,
                                     FlushToDisk flush)
{
    const std::string temporary = path + ".tmp";
    std::vector<std::string> notes;
    {
        // The handle lives only in this block, so it is closed before the move below.
        Handle file(openTemporary(temporary, notes));
        try {
            writeAll(file.get(), bytes, temporary);
            // Cuts at the current position, the end of the new bytes: 60 bytes written over an old
            // 100 would otherwise keep 40 stale ones.
            if (!::SetEndOfFile(file.get()))
                failOn("Cannot write", temporary, ::GetLastError());
            if (flush == FlushToDisk::Yes && !::FlushFileBuffers(file.get()))
                failOn("Cannot flush", temporary, ::GetLastError());
        } catch (...) {
            ::DeleteFileW(detail::widePath(temporary).c_str());
            throw;
        }
    }
    std::string kind;
    // Done only once the new content is complete, so a failed write leaves the target name
    // untouched.
    if (holdsOtherThanRegularFile(path, kind)) {
        try {
            notes.push_back(setAsideNote(path, kind));
        } catch (...) {
            ::DeleteFileW(detail::widePath(temporary).c_str());
            throw;
        }
    }
    // One rename replacing the old file; with write-through it returns once the move is on the
    // disk, as the folder's flush does on POSIX.
    DWORD how = MOVEFILE_REPLACE_EXISTING;
    if (flush == FlushToDisk::Yes)
        how |= MOVEFILE_WRITE_THROUGH;
    if (!::MoveFileExW(detail::widePath(temporary).c_str(), detail::widePath(path).c_str(), how)) {
        // Kept before the deletion, which may set an error of its own.
        const DWORD code = ::GetLastError();
        ::DeleteFileW(detail::widePath(temporary).c_str());
        failOn("Cannot rename " + temporary + " to", path, code);
    }
    return notes;
}

std::string setAsideFile(const std::string& path, const std::string& suffix)
{
    constexpr int kTries = 1000;
    // Tries path.bad, then path.bad.1 up to path.bad.999 for the suffix ".bad"; errors other than
    // a taken name end the search at once.
    for (int number = 0; number < kTries; ++number) {
        const std::string aside =
            path + suffix + (number == 0 ? std::string() : "." + std::to_string(number));
        // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken; a reparse
        // point moves as itself.
        if (::MoveFileExW(detail::widePath(path).c_str(), detail::widePath(aside).c_str(), 0))
            return aside;
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            continue;
        failOn("Cannot rename " + path + " to", aside, code);
    }
    throw EInOutError("Cannot set " + path + " aside: " + std::to_string(kTries) +
                      " earlier ones are in the way");
}

void removeFile(const std::string& path)
{
    if (!::DeleteFileW(detail::widePath(path).c_str()) && !isMissing(::GetLastError()))
        failOn("Cannot remove", path, ::GetLastError());
}

void renameFile(const std::string& from, const std::string& to)
{
    if (!::MoveFileExW(detail::widePath(from).c_str(), detail::widePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING))
        failOn("Cannot rename " + from + " to", to, ::GetLastError());
}

PathKind pathKind(const std::string& path)
{
    // The attributes of a reparse point are its own, not its target's.
    const DWORD attributes = ::GetFileAttributesW(detail::widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    // Tested before the folder bit, since a junction carries both and has to come out as Other.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? PathKind::Other : PathKind::RegularFile;
}

void makeFolders(const std::string& folder)
{
    // Each prefix up to a separator, after the drive ("C:") or the server and share of a UNC
    // path, which exist or not but are never made.
    std::size_t at = 0;
    // For "C:\a\b" the search starts at index 2, giving "C:\a" and then "C:\a\b". For
    // "\\srv\share\x" it starts at the separator after the share, so the first folder made is
    // "\\srv\share\x".
    if (folder.size() >= 2 && folder[1] == ':')
        at = 2;
    else if (folder.rfind("\\\\", 0) == 0 || folder.rfind("//", 0) == 0)
        at = folder.find_first_of("\\/", folder.find_first_of("\\/", 2) + 1);
    while (at != std::string::npos) {
        at = folder.find_first_of("\\/", at + 1);
        const std::string path = folder.substr(0, at);
        if (path.empty() || path.find_last_not_of("\\/:") == std::string::npos)
            continue;
        // A name already there is accepted even if it is a file; the attribute check after the
        // loop catches that for the last folder.
        if (!::CreateDirectoryW(detail::widePath(path).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            failOn("Cannot create", path, ::GetLastError());
    }
    const DWORD attributes = ::GetFileAttributesW(detail::widePath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        failOn("Cannot create", folder, ::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        failOn("Cannot create", folder, ERROR_DIRECTORY);
}

} // namespace vek
