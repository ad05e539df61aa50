// The module's boundary built for i386 and called as the host calls it: arguments in EAX, EDX and
// ECX, the rest pushed first to last, the callee removing them. The screen is a recording
// stand-in. GoogleTest has no i386 build here, so the program counts its own checks.

#include "HostCallThunk.h"

#include "platform/core/base/MessageSeam.h"
#include "plugin/HostNotifications.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginScreen.h"
#include "plugin/ScreenFactory.h"
#include "plugin/USarvel.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int g_passed = 0;
int g_failed = 0;
std::string g_case;

// Only counts and prints, so a failed check does not end its case. Code that would index past a
// failed size check has to guard itself, as failures() does.
void check(bool condition, const std::string& what)
{
    if (condition) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED %s: %s\n", g_case.c_str(), what.c_str());
    }
}

// Both arguments have to deduce to the same type, which is why callers write 0u or
// std::string(...) for the expected value.
template <typename Value>
void checkEqual(const Value& actual, const Value& expected, const std::string& what)
{
    check(actual == expected, what);
}

// --- the recording screen -------------------------------------------------------------------

struct Recording
{
    // The calls in order, with their arguments written into the text, so a whole run can be
    // compared as one list.
    std::vector<std::string> calls;
    std::string failAt;        // the call that throws; empty for none
    int width = 800;
    // Counts up with each screen created: after a reset the first one is 1000 and the second 1001.
    std::uintptr_t nextWindow = 1000;
    std::vector<std::uintptr_t> newPositionIds;
    // Runs inside the factory's create, which lets a case act while CallProc is still under way.
    std::function<void()> onCreate;
    // Stays at -1 if the caption was never set, which differs from "set before the host was told",
    // recorded as 0.
    int setLibOpenCallsAtCaption = -1;
};

// Global because the module owns the screens it creates; the cases read what happened from here
// and not from a screen.
Recording g_recording;

class RecordingScreen : public vek::PluginScreen
{
public:
    explicit RecordingScreen(std::uintptr_t window) : m_window(window) {}

    std::uintptr_t windowId() const override { return m_window; }
    void setCaption(const std::string& caption) override
    {
        // Sampled before record, which may throw when the caption is the step chosen to fail.
        g_recording.setLibOpenCallsAtCaption = vekSetLibOpenCalls;
        record("caption " + caption);
    }
    void disconnectDatabase() override { record("disconnect"); }
    void setDatabaseName(const std::string& name) override { record("database " + name); }
    void clearConnectionParams() override { record("clear params"); }
    void addConnectionParam(const std::string& line) override { record("param " + line); }
    void connectDatabase() override { record("connect"); }
    int width() const override
    {
        record("width");
        return g_recording.width;
    }
    int panelWidth() const override
    {
        record("panel width");
        // An odd width, so that centring in an even form width has a half to round.
        return 719;
    }
    void setPanelLeft(int left) override { record("panel left " + std::to_string(left)); }
    void showPanel() override { record("show panel"); }
    void styleGridTitles() override { record("style grid titles"); }
    void focusOrderField() override { record("focus order field"); }
    void show() override { record("show"); }

private:
    // Static and working on the global record, so the const methods can use it too.
    static void record(const std::string& call)
    {
        // Stored before the throw, so the failing call is itself part of the list and of the
        // counts in failures().
        g_recording.calls.push_back(call);
        if (call == g_recording.failAt)
            throw std::runtime_error("failure at " + call);
    }

    std::uintptr_t m_window;
};

class RecordingFactory : public vek::ScreenFactory
{
public:
    std::unique_ptr<vek::PluginScreen> create(std::uintptr_t parent) override
    {
        g_recording.calls.push_back("create " + std::to_string(parent));
        // Runs before the failure check, and before a window id is used up.
        if (g_recording.onCreate)
            g_recording.onCreate();
        if (g_recording.failAt == "create")
            throw std::runtime_error("no screen");
        return std::make_unique<RecordingScreen>(g_recording.nextWindow++);
    }
    std::uint32_t newPosition(std::uintptr_t windowId) override
    {
        g_recording.newPositionIds.push_back(windowId);
        return 0;
    }
    void logFailure(const std::string&, const std::string&, const std::string&) noexcept override {}
};

// Answers OK at once and keeps the request, so a case that provokes a message box does not wait
// for a user.
class RecordingSeam : public vek::MessageSeam
{
public:
    int show(const vek::MessageRequest& request) override
    {
        boxes.push_back(request);
        return vek::ButtonOk;
    }
    std::vector<vek::MessageRequest> boxes;
};

RecordingSeam g_seam;

// Puts the recording, the boxes and the host's counters back to their starting values. The
// module's own state is left alone, so cases that depend on it set it themselves.
void reset()
{
    g_recording = Recording{};
    g_seam.boxes.clear();
    vekSetLibOpenCalls = vekResetLibOpenCalls = 0;
    vekSetLibOpenToken = vekResetLibOpenToken = 0;
}

// --- calls in the host's convention ---------------------------------------------------------

std::uint32_t address(const void* pointer)
{
    // Pointers have 32 bits on i386, so the narrowing loses nothing; going through uintptr_t makes
    // the conversion explicit.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint32_t callRegisters(const void* entry, std::uint32_t eax)
{
    // EDX and ECX get recognisable junk, since an entry point with a single argument has no
    // business reading them.
    const std::uint32_t registers[3] = {eax, 0xBAD0EDA, 0xBAD0ECA};
    // Starts at -1, so a thunk that did not store a result would fail the check for 0.
    std::int32_t left = -1;
    const std::uint32_t result = vekHostCall(entry, registers, nullptr, 0, &left);
    checkEqual(left, 0, "no stack arguments, nothing left on the stack");
    return result;
}

// The entry point receives the address of the caller's pointer and stores its string there. The
// slot keeps the string, and the caller has to free it.
std::u16string callWide(const void* entry, char16_t*& slot)
{
    callRegisters(entry, address(&slot));
    return slot ? std::u16string(slot, SysStringLen(slot)) : std::u16string();
}

// The defaults describe a normal call, and the expected lists in the cases repeat them: changing
// one here means changing it there.
struct CallProcArguments
{
    const char* caption = "Entregas";
    std::uint32_t parent = 77;
    std::int32_t token = 5;
    const char* database = "/srv/vek.fdb";
    const char* user = "SYSDBA";
    const char* password = "masterkey";
};

void callProc(const CallProcArguments& arguments)
{
    // The first three arguments travel in registers and the other five on the stack, 5 * 4 = 20
    // bytes, which the callee removes.
    const std::uint32_t registers[3] = {address(arguments.caption), arguments.parent,
                                        static_cast<std::uint32_t>(arguments.token)};
    // Arguments 4 and 8 are never read: values that no reader would survive.
    const std::uint32_t stack[5] = {0xFFFFFFF0u, address(arguments.database),
                                    address(arguments.user), address(arguments.password), 1u};
    std::int32_t left = -1;
    vekHostCall(reinterpret_cast<const void*>(&CallProc), registers, stack, 5, &left);
    checkEqual(left, 0, "CallProc removes its 20 bytes of stack arguments");
}

// Takes a function of any signature, as the thunk needs nothing more than the address.
const void* entry(auto function)
{
    return reinterpret_cast<const void*>(function);
}

// Reads the 4-byte length that lies directly before the text and counts bytes, not characters.
// memcpy avoids reading character storage through a pointer of another type.
std::uint32_t byteLength(const char16_t* text)
{
    std::uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const unsigned char*>(text) - 4, 4);
    return length;
}

// --- cases ----------------------------------------------------------------------------------

void menuTexts()
{
    struct Case
    {
        const char* name;
        const void* entry;
        std::u16string text;
    };
    const Case cases[] = {
        {"Description", entry(&Description), u"Relat\u00F3rio de Entregas"},
        {"Category", entry(&Category), u"Relat\u00F3rios"},
    };
    for (const Case& row : cases) {
        g_case = row.name;
        char16_t* slot = nullptr;
        checkEqual(callWide(row.entry, slot), row.text, "text");
        checkEqual(SysStringLen(slot), static_cast<std::uint32_t>(row.text.size()), "length");
        // Two bytes per character: the 21 characters of the description give a prefix of 42.
        checkEqual(byteLength(slot), static_cast<std::uint32_t>(2 * row.text.size()), "prefix");
        check(slot[row.text.size()] == u'\0', "NUL after the text");

        // A slot that holds a string: the old one is released.
        char16_t* old = SysAllocStringLen(nullptr, 4000);
        char16_t* held = old;
        // The old string takes over 8000 bytes and the new one far less, so the heap in use has to
        // shrink if the old one was freed, even though a new one was allocated.
        const std::size_t before = mallinfo2().uordblks;
        callWide(row.entry, held);
        const std::size_t after = mallinfo2().uordblks;
        check(held != nullptr && std::u16string(held, SysStringLen(held)) == row.text,
              "the slot holds the new text");
        if (before != 0) // the sanitizers keep their own books and check releases themselves
            check(after < before, "the old string was released");
        SysFreeString(held);
        SysFreeString(slot);
    }
}

void iconIndices()
{
    g_case = "IconIndices";
    // The second round comes after a screen has been opened and expects the same indices, so
    // opening one does not change them.
    for (int round = 0; round < 2; ++round) {
        checkEqual(callRegisters(entry(&SelectIcon), 0), 24u, "SelectIcon");
        checkEqual(callRegisters(entry(&CategoryIcon), 0), 8u, "CategoryIcon");
        callProc({});
    }
}

void callProcSteps()
{
    g_case = "CallProcSteps";
    reset();
    callProc({});
    // The connection comes after all its parameters, and the old ones are cleared first. The
    // form's width and the panel's are read before the panel is placed and shown.
    const std::vector<std::string> expected = {
        "create 77",     "caption Entregas",     "disconnect",    "database /srv/vek.fdb",
        "clear params",  "param user_name=SYSDBA", "param password=masterkey", "connect",
        "width",         "panel width",          "panel left 41", "show panel",
        "style grid titles", "focus order field", "show"};
    checkEqual(g_recording.calls, expected, "the fourteen steps in order");
    checkEqual(vekSetLibOpenCalls, 1, "SetLibOpen called once");
    checkEqual(vekSetLibOpenToken, 5, "SetLibOpen received the token in EAX");
    // The recorded count of 1 means that SetLibOpen had already run when the caption was set.
    checkEqual(g_recording.setLibOpenCallsAtCaption, 1, "the host is told before the caption");
    check(g_seam.boxes.empty(), "no message box");
    checkEqual(vek::moduleState().hostToken, 5, "token kept");
    // The first window id after a reset.
    checkEqual(vek::moduleState().screenWindow, std::uintptr_t{1000}, "window id kept");
}

// A null text is treated as an empty one: the connection lines are still added, with nothing after
// the equals sign.
void emptyTexts()
{
    g_case = "NullTexts";
    reset();
    CallProcArguments arguments;
    arguments.caption = nullptr;
    arguments.database = nullptr;
    arguments.user = nullptr;
    arguments.password = nullptr;
    callProc(arguments);
    checkEqual(g_recording.calls.at(1), std::string("caption "), "empty caption");
    checkEqual(g_recording.calls.at(3), std::string("database "), "empty database name");
    checkEqual(g_recording.calls.at(5), std::string("param user_name="), "user line");
    checkEqual(g_recording.calls.at(6), std::string("param password="), "password line");
}

void textsCopied()
{
    g_case = "TextsCopiedAndCp1252";
    reset();
    // Writable arrays, so that the callback can change them during the call. The accented letters
    // are single CP1252 bytes, which have to reach the screen unconverted.
    char caption[] = "Relat\xF3rio";
    char user[] = "Jo\xE3o";
    // The host may change its strings once the call runs on: the module reads them first.
    g_recording.onCreate = [&] {
        caption[0] = 'X';
        user[0] = 'X';
    };
    CallProcArguments arguments;
    arguments.caption = caption;
    arguments.user = user;
    callProc(arguments);
    // Had the module kept only the pointer, the caption would now begin with X.
    checkEqual(g_recording.calls.at(1), std::string("caption Relat\xF3rio"), "caption bytes");
    checkEqual(g_recording.calls.at(5), std::string("param user_name=Jo\xE3o"), "user bytes");
}

void panelCentring()
{
    struct Case
    {
        const char* name;
        int width;
        const char* left;
    };
    // With the panel at 719, halves go up: (800 - 719) / 2 = 40.5 gives 41, and (300 - 719) / 2 =
    // -209.5 gives -209. A form narrower than the panel therefore gets a negative left edge and is
    // not clamped to 0.
    const Case cases[] = {
        {"Width800", 800, "panel left 41"},
        {"Width1025", 1025, "panel left 153"},
        {"Width801", 801, "panel left 41"},
        {"Width719", 719, "panel left 0"},
        {"Width300", 300, "panel left -209"},
    };
    for (const Case& row : cases) {
        g_case = std::string("PanelLeft") + row.name;
        reset();
        g_recording.width = row.width;
        callProc({});
        checkEqual(g_recording.calls.at(10), std::string(row.left), "left edge");
    }
}

void failures()
{
    struct Case
    {
        const char* name;
        const char* failAt;
        std::size_t callsMade;
        int hostTold;
        bool stateWritten;
    };
    // callsMade includes the failing call, so "connect" as the eighth step gives 8. Only a failure
    // in create comes before the host is told and the state is written.
    const Case cases[] = {
        {"Create", "create", 1, 0, false},
        {"Caption", "caption Entregas", 2, 1, true},
        {"Connect", "connect", 8, 1, true},
        {"Width", "width", 9, 1, true},
        {"ShowPanel", "show panel", 12, 1, true},
        {"Focus", "focus order field", 14, 1, true},
        {"Show", "show", 15, 1, true},
    };
    for (const Case& row : cases) {
        g_case = std::string("Failure") + row.name;
        reset();
        // Values that a normal call would not write (it gives 5 and 1000), so untouched state can
        // be told from written state.
        vek::moduleState() = vek::ModuleState{3, 3};
        g_recording.failAt = row.failAt;
        callProc({});
        checkEqual(g_recording.calls.size(), row.callsMade, "no step after the failure");
        checkEqual(vekSetLibOpenCalls, row.hostTold, "host told when step 4 ran");
        checkEqual(g_seam.boxes.size(), std::size_t{1}, "one box");
        // Guards the access to element 0, as a failed check above does not end the loop.
        if (g_seam.boxes.size() == 1) {
            // The literal is split after \xF3 because the following d is a hexadecimal digit and
            // would otherwise be read as part of the escape.
            checkEqual(g_seam.boxes[0].text,
                       std::string("M\xF3" "dulo iniciando com recursos limitados."), "box text");
            check(g_seam.boxes[0].kind == vek::MessageKind::Information, "information box");
            checkEqual(g_seam.boxes[0].buttons, int{vek::ButtonOk}, "one OK button");
        }
        checkEqual(vek::moduleState().hostToken, row.stateWritten ? 5 : 3, "token");
        checkEqual(vek::moduleState().screenWindow,
                   row.stateWritten ? std::uintptr_t{1000} : std::uintptr_t{3}, "window id");
    }
}

void newPosition()
{
    g_case = "NewPosition";
    reset();
    // Starts without a screen, so that the first request reaches the factory with window id 0.
    vek::moduleState() = vek::ModuleState{};
    checkEqual(callRegisters(entry(&NewPosition), 0), 0u, "before any screen");
    callProc({});
    CallProcArguments second;
    second.token = 7;
    callProc(second);
    checkEqual(callRegisters(entry(&NewPosition), 0), 0u, "with screens");
    // Two screens were opened, 1000 and 1001, and the call after them addresses only the newer
    // one.
    const std::vector<std::uintptr_t> expected = {0, 1001};
    checkEqual(g_recording.newPositionIds, expected, "addresses no window, then the newest");
}

void tokensOfTwoScreens()
{
    g_case = "TwoScreensClosingTheFirst";
    reset();
    callProc({});
    CallProcArguments second;
    second.token = 7;
    callProc(second);
    // Called as an ordinary function, not through the thunk: what is checked is the token it hands
    // to the host's ResetLibOpen.
    vek::NotifyHostClosed();
    checkEqual(vekResetLibOpenCalls, 1, "ResetLibOpen called once");
    checkEqual(vekResetLibOpenToken, 7, "the newest token, in EAX");
}

void allocator()
{
    g_case = "Allocator";
    checkEqual(SysStringLen(nullptr), 0u, "null is empty");
    SysFreeString(nullptr);
    // Without source text the string still has its full length, and index 3 is the terminator
    // after three zeroed characters.
    char16_t* blank = SysAllocStringLen(nullptr, 3);
    checkEqual(SysStringLen(blank), 3u, "length of an uninitialised string");
    check(blank[0] == 0 && blank[2] == 0 && blank[3] == 0, "zeroed and terminated");
    SysFreeString(blank);
    // Only the requested 2 of the 6 characters are copied and a terminator is added; the prefix
    // then holds 4 bytes.
    char16_t* text = SysAllocStringLen(u"abcdef", 2);
    checkEqual(std::u16string(text), std::u16string(u"ab"), "the first two characters");
    checkEqual(byteLength(text), 4u, "byte length");
    SysFreeString(text);
}

} // namespace

namespace vek {

// The module obtains its factory through this function, so defining it here is what puts the
// recording screens behind CallProc.
ScreenFactory& screenFactory()
{
    static RecordingFactory factory;
    return factory;
}

} // namespace vek

// The seam is installed before the first case and removed after the last, as the cases in
// failures() raise boxes. The exit code is 0 only if no check failed, which lets a test runner
// judge the result.
int main()
{
    vek::setMessageSeam(&g_seam);
    newPosition();
    menuTexts();
    iconIndices();
    callProcSteps();
    emptyTexts();
    textsCopied();
    panelCentring();
    failures();
    tokensOfTwoScreens();
    allocator();
    vek::setMessageSeam(nullptr);
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
