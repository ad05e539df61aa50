// The Firebird client library loaded at run time: the Windows build, where no import library
// binds the client, so that the module loads without it and says which library is missing.
#include "platform/core/firebird/FirebirdClientLibrary.h"

#include "platform/core/base/Exception.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace vek {
namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

// The system's words for error, in the user's language, without the line break it ends with.
std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text) {
        const int size = WideCharToMultiByte(1252, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(1252, 0, text, static_cast<int>(length), message.data(), size, nullptr,
                            nullptr);
    }
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

bool plainName(const std::string& name)
{
    return name.find_first_of("\\/:") == std::string::npos;
}

// Loads a library by its plain name from the program's folder, the system's folders and the
// folders of PATH that are absolute, in that order, or a library by its path; never from the
// current folder, where a document opened from a share or a download folder may have put a
// library of the same name. A library from PATH finds the libraries it needs beside itself.
// Sets the last error of the last place tried when it fails.
HMODULE loadLibrary(const std::string& name)
{
    const std::wstring wideName = wide(name);
    if (!plainName(name))
        return LoadLibraryExW(wideName.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (HMODULE module =
            LoadLibraryExW(wideName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return module;
    const DWORD firstError = GetLastError();
    const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(length, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), length));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        start = end + 1;
        // Only absolute folders ("C:\\...", "\\\\server\\..."): "." or a relative entry
        // names the current folder again.
        const bool absolute = (folder.size() >= 3 && folder[1] == L':' &&
                               (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.rfind(L"\\\\", 0) == 0;
        if (!absolute)
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        if (HMODULE module =
                LoadLibraryExW((folder + wideName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
    }
    SetLastError(firstError);
    return nullptr;
}

} // namespace

struct FirebirdClientLibrary::Module
{
    HMODULE handle = nullptr;
    ~Module()
    {
        if (handle)
            FreeLibrary(handle);
    }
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
        const HMODULE handle = loadLibrary(name);
        if (handle) {
            m_module->handle = handle;
            m_name = name;
            break;
        }
        failures +=
            (failures.empty() ? "" : "; ") + name + " (" + systemMessage(GetLastError()) + ")";
    }
    if (!m_module->handle)
        throw EDatabaseError("The Firebird client library cannot be loaded: " + failures +
                             ". Install the Firebird client (fbclient.dll) beside the program or "
                             "in the system's folders");
    std::string missing;
    for (const std::string_view routine : routineNames()) {
        const FARPROC address = GetProcAddress(m_module->handle, std::string(routine).c_str());
        if (!address)
            missing += (missing.empty() ? "" : ", ") + std::string(routine);
        m_routines.push_back(reinterpret_cast<void*>(address));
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
