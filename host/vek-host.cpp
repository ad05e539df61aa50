// The demo host: loads the module, lists it in its menu and opens its screen in a work area.

#include "host/DemoSession.h"
#include "host/HostMainWindow.h"
#include "host/HostOptions.h"
#include "host/HostSignals.h"
#include "host/PluginLibrary.h"
#include "host/QtTranslations.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/ExecutablePath.h"
#include "platform/qt/text/QtText.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern "C" {

// The module tells the host of its screen opening and closing through these two.
__attribute__((visibility("default"))) void SetLibOpen(std::int32_t token)
{
    std::printf("SetLibOpen %d\n", static_cast<int>(token));
    std::fflush(stdout);
}

__attribute__((visibility("default"))) void ResetLibOpen(std::int32_t token)
{
    std::printf("ResetLibOpen %d\n", static_cast<int>(token));
    std::fflush(stdout);
}

} // extern "C"

namespace {

std::string defaultDatabase()
{
    const std::filesystem::path executable = vek::executablePath();
    if (executable.empty())
        return "build/demo/vek-demo.fdb";
    return (executable.parent_path().parent_path() / "demo" / "vek-demo.fdb").string();
}

// Without a display the scripted session (and --help) runs offscreen by itself; anything else
// would open a window nobody sees, so it says so instead.
bool chooseDisplay(int argc, char** argv)
{
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--demo" || argument.rfind("--demo=", 0) == 0 || argument == "--help" ||
            argument == "-h") {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return true;
        }
    }
    std::fprintf(stderr,
                 "vek-host: no display (DISPLAY and WAYLAND_DISPLAY are unset); run\n"
                 "  vek-host --demo DIR        for the scripted session offscreen, or\n"
                 "  QT_QPA_PLATFORM=offscreen vek-host ...   to run without showing anything\n");
    return false;
}

// The offscreen platform warns that it cannot pass size hints on, for every window, nor shape
// the screens' windows: noise to a user of the scripted session. Outside a desktop session
// (a terminal, ssh, a container) Qt warns that XDG_RUNTIME_DIR is unset before it makes a
// private folder of its own in its place: nothing for the user to do.
QtMessageHandler g_standardHandler = nullptr;

void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
        message.contains(QLatin1String("does not support setting window masks")) ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_standardHandler)
        g_standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The module's users work with Brazilian regional settings (1.234,56 and 25/12/2026): without a
// locale of the user's own (nothing set, or only C or POSIX) the host runs with those, as
// ./run.sh does. Qt reads them from LANG whether or not the system has the locale installed.
void defaultToBrazilianLocale()
{
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        const std::string text = value;
        if (text != "C" && text != "POSIX" && text != "C.UTF-8" && text != "C.utf8")
            return;
    }
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES"})
        ::unsetenv(name);
    ::setenv("LANG", "pt_BR.UTF-8", 1);
}

// Qt's application takes "-plugin NAME" (and "--plugin NAME") for a plug-in of its own and
// removes it from the arguments; the host's --plugin is taken out before Qt sees it. Returns
// its value, or nothing when it is not given; a --plugin without a value stays for the parser
// to refuse.
std::optional<std::string> takePluginArgument(int& argc, char** argv)
{
    std::optional<std::string> value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            while (i < argc)
                argv[kept++] = argv[i++];
            break;
        }
        if ((argument == "--plugin" || argument == "-plugin") && i + 1 < argc) {
            value = argv[++i];
            continue;
        }
        if (argument.rfind("--plugin=", 0) == 0) {
            value = argument.substr(9);
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    argc = kept;
    return value;
}

bool wantsDemo(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--demo" || argument.rfind("--demo=", 0) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    vek::HostSignals::blockBeforeThreadsStart();
    defaultToBrazilianLocale();
    if (!chooseDisplay(argc, argv))
        return 1;
    // The scripted session fills in the module's file dialog itself, so it must be Qt's own.
    if (wantsDemo(argc, argv))
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    g_standardHandler = qInstallMessageHandler(dropPlatformNoise);
    const std::optional<std::string> pluginArgument = takePluginArgument(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vek-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the deliveries report module"));
    parser.addHelpOption();
    const QCommandLineOption pluginOption(
        QStringLiteral("plugin"), QStringLiteral("The module to load."), QStringLiteral("PATH"));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"), QStringLiteral("The database name."), QStringLiteral("NAME"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("The user name."),
                                        QStringLiteral("NAME"), QStringLiteral("SYSDBA"));
    const QCommandLineOption captionOption(
        QStringLiteral("caption"), QStringLiteral("The screen's caption."), QStringLiteral("TEXT"));
    const QCommandLineOption tokenOption(QStringLiteral("token"),
                                         QStringLiteral("The host token of every opening."),
                                         QStringLiteral("N"));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("Open the screen at start."));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Run the demo session, writing into DIR."),
                                        QStringLiteral("DIR"));
    parser.addOptions({pluginOption, databaseOption, userOption, captionOption, tokenOption,
                       openOption, demoOption});
    parser.process(application);

    vek::HostOptions options;
    options.pluginPath = pluginArgument ? *pluginArgument : vek::PluginLibrary::defaultPath();
    options.database = parser.isSet(databaseOption)
                           ? vek::qt::toCp1252(parser.value(databaseOption))
                           : defaultDatabase();
    options.user = vek::qt::toCp1252(parser.value(userOption));
    // The password never comes from the command line, where other users could read it.
    if (const char* password = std::getenv("VEK_PASSWORD"))
        options.password = vek::qt::toCp1252(QString::fromLocal8Bit(password));
    if (parser.isSet(captionOption))
        options.caption = vek::qt::toCp1252(parser.value(captionOption));
    if (parser.isSet(tokenOption)) {
        bool valid = false;
        const int token = parser.value(tokenOption).toInt(&valid);
        if (!valid) {
            std::fprintf(stderr, "vek-host: --token needs a whole number\n");
            return 2;
        }
        options.token = token;
    }
    options.open = parser.isSet(openOption);
    options.demoDirectory = parser.value(demoOption).toStdString();

    // Qt's own texts (the print, page-setup and file dialogs) in the user's language.
    vek::installQtTranslations();

    try {
        const vek::PluginLibrary plugin(options.pluginPath);
        vek::HostMainWindow window(plugin, options);
        // Ctrl+C and SIGTERM close the screens as closing the window does, then end the host.
        // A box or the preview may be up, each in a loop of its own inside the module: they are
        // answered first, as their cancel or only button, and the host closes once none is left.
        int interrupted = 0;
        QTimer closing;
        closing.setInterval(20);
        QObject::connect(&closing, &QTimer::timeout, [&] {
            if (vek::dismissModalWindow())
                return;
            closing.stop();
            window.close();
            QApplication::quit();
        });
        vek::HostSignals signalHandler([&](int signal) {
            if (interrupted)
                return;
            std::fprintf(stderr, "vek-host: %s, closing\n",
                         signal == SIGINT ? "interrupted" : "terminated");
            interrupted = signal;
            closing.start();
        });
        if (!options.demoDirectory.empty()) {
            const int status = vek::runDemoSession(window, parser.value(demoOption));
            return interrupted ? 1 : status;
        }
        window.show();
        if (options.open)
            window.openScreen();
        // A signal while the opening's box was up: the opening is over, the host closes now.
        if (interrupted) {
            window.close();
            return 0;
        }
        return QApplication::exec();
    } catch (const vek::Exception& failure) {
        std::fprintf(stderr, "vek-host: %s\n", failure.what());
        return 1;
    }
}
