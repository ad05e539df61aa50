#include "plugin/USarvel.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/text/Cp1252.h"
#include "platform/core/text/WideString.h"
#include "plugin/HostNotifications.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginScreen.h"
#include "plugin/ScreenFactory.h"

#include "platform/core/base/SharedLibrary.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "platform/core/base/ExecutablePath.h"

#include <windows.h>

#include <oleauto.h>
#else
#include <dlfcn.h>
#endif

namespace vek {
namespace {

constexpr const char* kDescription = "Relat\xF3rio de Entregas";
constexpr const char* kCategory = "Relat\xF3rios";
constexpr const char* kLimitedResources = "M\xF3"
                                          "dulo iniciando com recursos limitados.";

std::string textArgument(const char* text)
{
    return text ? std::string(text) : std::string();
}

#if defined(_WIN32)
// The wide results come from the system's shared allocator, which the host frees them with.
char16_t* allocResult(const char16_t* text, std::uint32_t length)
{
    BSTR fresh = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length);
    if (!fresh)
        throw std::bad_alloc();
    return reinterpret_cast<char16_t*>(fresh);
}

void freeResult(char16_t* text) noexcept
{
    ::SysFreeString(reinterpret_cast<BSTR>(text));
}
#else
char16_t* allocResult(const char16_t* text, std::uint32_t length)
{
    return allocWideString(text, length);
}

void freeResult(char16_t* text) noexcept
{
    freeWideString(text);
}
#endif

// Stores a new wide string in the host's result slot and releases the one it held.
void storeWide(char16_t** slot, const char* cp1252)
{
    if (!slot)
        return;
    const std::u16string text = fromCp1252(cp1252);
    char16_t* fresh = allocResult(text.data(), static_cast<std::uint32_t>(text.size()));
    freeResult(*slot);
    *slot = fresh;
}

void openScreen(const char* captionText, std::uintptr_t parent, std::int32_t token,
                const char* databaseText, const char* userText, const char* passwordText)
{
    // The host's texts are copied before anything else can run the event loop.
    const std::string caption = textArgument(captionText);
    const std::string database = textArgument(databaseText);
    const std::string user = textArgument(userText);
    const std::string password = textArgument(passwordText);

    const std::unique_ptr<PluginScreen> screen = screenFactory().create(parent);
    moduleState().screenWindow = screen->windowId();
    moduleState().hostToken = token;
    NotifyHostOpened();
    screen->setCaption(caption);
    screen->disconnectDatabase();
    screen->setDatabaseName(database);
    screen->clearConnectionParams();
    screen->addConnectionParam("user_name=" + user);
    screen->addConnectionParam("password=" + password);
    screen->connectDatabase();
    screen->setPanelLeft(screen->width() / 2 - screen->panelWidth() / 2);
    screen->showPanel();
    screen->styleGridTitles();
    screen->focusOrderField();
    screen->show();
}

// Writes the failure being handled to the error log.
void logOpeningFailure(const char* caption) noexcept
{
    try {
        throw;
    } catch (const Exception& failure) {
        screenFactory().logFailure(failure.what(), failure.className(), textArgument(caption));
    } catch (const std::exception& failure) {
        screenFactory().logFailure(failure.what(), "Exception", textArgument(caption));
    } catch (...) {
        screenFactory().logFailure("Unknown failure", "Exception", textArgument(caption));
    }
}

// Look-ups the module makes when it is loaded. Nothing uses their results; a missing library
// or routine leaves a null entry, and a library that was found stays loaded.
struct StartupLookups
{
    void* inp32 = nullptr;
    void* out32 = nullptr;
    void* blockInput = nullptr;

    StartupLookups() noexcept
    {
        inp32 = lookUp("inpout32.dll", "Inp32");
        out32 = lookUp("inpout32.dll", "Out32");
        blockInput = lookUp("USER32.DLL", "BlockInput");
    }

#if defined(_WIN32)
    // A plain name is looked for beside the host and in the system's folder only, never in the
    // current folder, where a document's folder may hold a library of that name.
    static void* lookUp(const char* library, const char* routine) noexcept
    {
        try {
            static std::vector<std::unique_ptr<SharedLibrary>> kept;
            wchar_t system[MAX_PATH] = {};
            const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
            std::vector<std::string> folders = {executableFolder()};
            char folder[4 * MAX_PATH] = {};
            if (length > 0 && length<MAX_PATH&& ::WideCharToMultiByte(
                                  CP_UTF8, 0, system, static_cast<int>(length), folder,
                                  sizeof folder - 1, nullptr, nullptr)> 0)
                folders.emplace_back(folder);
            for (std::string folder : folders) {
                if (folder.empty())
                    continue;
                if (folder.back() != '\\' && folder.back() != '/')
                    folder += '\\';
                auto loaded =
                    std::make_unique<SharedLibrary>(SharedLibrary::load(folder + library));
                if (!loaded->isLoaded())
                    continue;
                void* address = loaded->routine(routine);
                kept.push_back(std::move(loaded));
                return address;
            }
        } catch (...) {
        }
        return nullptr;
    }
#else
    static void* lookUp(const char* library, const char* routine) noexcept
    {
        void* handle = dlopen(library, RTLD_LAZY);
        return handle ? dlsym(handle, routine) : nullptr;
    }
#endif
};

#if defined(_WIN32)
// Windows forbids loading libraries while a DLL is being loaded (the loader's lock is held):
// the look-ups run at the first call of an entry point instead.
void startUp() noexcept
{
    static const StartupLookups lookups;
    (void)lookups;
}
#else
const StartupLookups g_startupLookups;

void startUp() noexcept {}
#endif

} // namespace
} // namespace vek

extern "C" {

void SARVEL_HOST_CALL Description(char16_t** result)
{
    vek::startUp();
    try {
        vek::storeWide(result, vek::kDescription);
    } catch (...) {
        // Out of memory: the slot keeps what it held.
    }
}

void SARVEL_HOST_CALL Category(char16_t** result)
{
    vek::startUp();
    try {
        vek::storeWide(result, vek::kCategory);
    } catch (...) {
    }
}

std::int32_t SARVEL_HOST_CALL SelectIcon(void)
{
    vek::startUp();
    return 24;
}

std::int32_t SARVEL_HOST_CALL CategoryIcon(void)
{
    vek::startUp();
    return 8;
}

std::uint32_t SARVEL_HOST_CALL NewPosition(void)
{
    vek::startUp();
    try {
        return vek::screenFactory().newPosition(vek::moduleState().screenWindow);
    } catch (...) {
        return 0;
    }
}

#if defined(__i386__)
void SARVEL_HOST_CALL CallProc(const char* caption, std::uintptr_t parent, std::int32_t token,
                               const char* /*unused8*/, const char* password, const char* user,
                               const char* database, std::uintptr_t /*unused4*/)
#else
void CallProc(const char* caption, std::uintptr_t parent, std::int32_t token,
              std::uintptr_t /*unused4*/, const char* database, const char* user,
              const char* password, const char* /*unused8*/)
#endif
{
    vek::startUp();
    try {
        vek::openScreen(caption, parent, token, database, user, password);
    } catch (...) {
        // What was done stays done: the screen, the host's notice and the module state. The
        // box alone does not say why: the failure goes to the error log first.
        vek::logOpeningFailure(caption);
        try {
            vek::showMessage(vek::MessageKind::Information, vek::applicationTitle(),
                             vek::kLimitedResources, vek::ButtonOk);
        } catch (...) {
        }
    }
}

#if !defined(_WIN32)
char16_t* SysAllocStringLen(const char16_t* text, std::uint32_t length)
{
    try {
        return vek::allocWideString(text, length);
    } catch (...) {
        return nullptr;
    }
}

void SysFreeString(char16_t* text)
{
    vek::freeWideString(text);
}

std::uint32_t SysStringLen(const char16_t* text)
{
    return vek::wideStringLength(text);
}
#endif

} // extern "C"
