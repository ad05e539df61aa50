// The Firebird client library loaded at run time: the Windows build, where no import library
// binds the client, so that the module loads without it and says which library is missing.
#include "platform/core/firebird/FirebirdClientLibrary.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/core/base/SharedLibrary.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace vek {
namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        length, nullptr, nullptr);
    return result;
}

std::wstring environmentVariable(const wchar_t* name)
{
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return value;
}

std::wstring systemFolder(UINT(WINAPI* ask)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ask(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

bool plainName(const std::string& name)
{
    return name.find_first_of("\\/:") == std::string::npos;
}

// The folders a library of a plain name is looked for in, in this order: the program's, the
// system's, Windows' own, and the folders of PATH that are absolute. Never the current folder,
// where a document opened from a share or a download folder may have put a library of the same
// name ("." or a relative entry of PATH names it too).
std::vector<std::string> searchFolders()
{
    std::vector<std::string> folders;
    const auto add = [&folders](std::string folder) {
        if (folder.empty())
            return;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(executableFolder());
    add(utf8(systemFolder(&GetSystemDirectoryW)));
    add(utf8(systemFolder(&GetWindowsDirectoryW)));
    const std::wstring path = environmentVariable(L"PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        const bool absolute = (folder.size() >= 3 && folder[1] == L':' &&
                               (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.rfind(L"\\\\", 0) == 0;
        if (absolute)
            add(utf8(folder));
    }
    return folders;
}

// Loads name: a path as it is, a plain name from the first of searchFolders() that has it.
// The failure names the system's reason: for a plain name, the first folder's.
std::optional<SharedLibrary> loadLibrary(const std::string& name, std::string& reason)
{
    if (!plainName(name)) {
        SharedLibrary library = SharedLibrary::load(name);
        if (library.isLoaded())
            return library;
        reason = library.error();
        return std::nullopt;
    }
    reason.clear();
    for (const std::string& folder : searchFolders()) {
        SharedLibrary library = SharedLibrary::load(folder + name);
        if (library.isLoaded())
            return library;
        if (reason.empty())
            reason = library.error();
    }
    return std::nullopt;
}

} // namespace

struct FirebirdClientLibrary::Module
{
    std::optional<SharedLibrary> library;
};

const std::vector<std::string_view>& FirebirdClientLibrary::routineNames()
{
    // Every routine of the client that the core calls; FirebirdRoutinesWin32.cpp forwards each.
    static const std::vector<std::string_view> kNames = {
        "fb_cancel_operation",
        "fb_interpret",
        "fb_sqlstate",
        "isc_attach_database",
        "isc_cancel_blob",
        "isc_close_blob",
        "isc_commit_retaining",
        "isc_commit_transaction",
        "isc_create_blob2",
        "isc_detach_database",
        "isc_dsql_allocate_statement",
        "isc_dsql_describe",
        "isc_dsql_describe_bind",
        "isc_dsql_execute2",
        "isc_dsql_fetch",
        "isc_dsql_free_statement",
        "isc_dsql_prepare",
        "isc_dsql_sql_info",
        "isc_get_segment",
        "isc_open_blob2",
        "isc_put_segment",
        "isc_rollback_retaining",
        "isc_rollback_transaction",
        "isc_start_multiple",
        "isc_vax_integer",
    };
    return kNames;
}

FirebirdClientLibrary::FirebirdClientLibrary(const std::vector<std::string>& names)
    : m_module(std::make_unique<Module>())
{
    std::string failures;
    for (const std::string& name : names) {
        std::string reason;
        std::optional<SharedLibrary> library = loadLibrary(name, reason);
        if (library) {
            m_module->library = std::move(library);
            m_name = name;
            break;
        }
        failures += (failures.empty() ? "" : "; ") + name + " (" + reason + ")";
    }
    if (!m_module->library)
        throw EDatabaseError("The Firebird client library cannot be loaded: " + failures +
                             ". Install the Firebird client (fbclient.dll) beside the program or "
                             "in the system's folders");
    std::string missing;
    for (const std::string_view routine : routineNames()) {
        void* address = m_module->library->routine(std::string(routine).c_str());
        if (!address)
            missing += (missing.empty() ? "" : ", ") + std::string(routine);
        m_routines.push_back(address);
    }
    if (!missing.empty())
        throw EDatabaseError("The Firebird client library " + m_name +
                             " lacks routines the module calls: " + missing);
}

FirebirdClientLibrary::~FirebirdClientLibrary() = default;

void* FirebirdClientLibrary::routine(std::string_view name) const
{
    const auto& names = routineNames();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? nullptr
                                : m_routines[static_cast<std::size_t>(found - names.begin())];
}

const FirebirdClientLibrary& FirebirdClientLibrary::process()
{
    // Loaded once and never unloaded: handles of the client may live until the process ends.
    static std::atomic<FirebirdClientLibrary*> loaded{nullptr};
    static std::mutex loading;
    if (FirebirdClientLibrary* library = loaded.load(std::memory_order_acquire))
        return *library;
    const std::lock_guard<std::mutex> lock(loading);
    if (FirebirdClientLibrary* library = loaded.load(std::memory_order_acquire))
        return *library;
    auto* library = new FirebirdClientLibrary({"fbclient.dll", "gds32.dll"});
    loaded.store(library, std::memory_order_release);
    return *library;
}

} // namespace vek
