#include "plugin/USarvel.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/text/Cp1252.h"
#include "platform/core/text/WideString.h"
#include "plugin/HostNotifications.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginScreen.h"
#include "plugin/ScreenFactory.h"

#include <dlfcn.h>

#include <string>

namespace vek {
namespace {

constexpr const char* kDescription = "Relat\xF3rio de Entregas";
constexpr const char* kCategory = "Relat\xF3rios";
constexpr const char* kLimitedResources = "M\xF3" "dulo iniciando com recursos limitados.";

std::string textArgument(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Stores a new wide string in the host's result slot and releases the one it held.
void storeWide(char16_t** slot, const char* cp1252)
{
    if (!slot)
        return;
    const std::u16string text = fromCp1252(cp1252);
    char16_t* fresh = allocWideString(text.data(), static_cast<std::uint32_t>(text.size()));
    freeWideString(*slot);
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

    static void* lookUp(const char* library, const char* routine) noexcept
    {
        void* handle = dlopen(library, RTLD_LAZY);
        return handle ? dlsym(handle, routine) : nullptr;
    }
};

const StartupLookups g_startupLookups;

} // namespace
} // namespace vek

extern "C" {

void SARVEL_HOST_CALL Description(char16_t** result)
{
    try {
        vek::storeWide(result, vek::kDescription);
    } catch (...) {
        // Out of memory: the slot keeps what it held.
    }
}

void SARVEL_HOST_CALL Category(char16_t** result)
{
    try {
        vek::storeWide(result, vek::kCategory);
    } catch (...) {
    }
}

std::int32_t SARVEL_HOST_CALL SelectIcon(void)
{
    return 24;
}

std::int32_t SARVEL_HOST_CALL CategoryIcon(void)
{
    return 8;
}

std::uint32_t SARVEL_HOST_CALL NewPosition(void)
{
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

} // extern "C"
