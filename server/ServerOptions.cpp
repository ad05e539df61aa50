/*
 * Builds the server's options from the command line and an optional configuration file, and prints
 * the usage text from the same table. Both sources are first collected as name, value and origin,
 * and are applied only afterwards through the table's setters, file first, so that the command
 * line wins wherever it stands. Checks that concern several options together run last, on the
 * merged result. Bad input ends in an exception whose message names the option or the file and
 * line at fault.
 */
#include "server/ServerOptions.h"

#include "platform/core/base/Exception.h"
#include "platform/core/base/WholeFile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace vek::server {
namespace {

constexpr std::size_t kMaxConfigBytes = 1 << 20;
// 365 days, 31536000 seconds; as milliseconds this still fits easily in 64 bits.
constexpr std::uint64_t kMaxSeconds = 365ull * 24 * 3600;
constexpr std::uint64_t kMaxCount = 1ull << 31;

/// One option's value and where it came from, for messages: "--port" or "port (in FILE)".
struct Setting
{
    // The name without the leading "--", the same for both sources, so that one lookup in the
    // table serves them.
    std::string name;
    std::string value;
    // Put in front of error messages; it travels with the value because the value is checked only
    // when it is applied, long after its line was read.
    std::string where;
};

// Accepts decimal digits alone: a sign, a blank or a unit makes the value invalid, as does a
// number outside minimum to maximum, both of which are allowed themselves. Leading zeros are
// harmless, so "007" gives 7.
std::uint64_t wholeNumber(const Setting& setting, std::uint64_t minimum, std::uint64_t maximum)
{
    const std::string& text = setting.value;
    std::uint64_t number = 0;
    // The 19-character cap keeps the sum below from wrapping: the largest such number,
    // 9999999999999999999, is still under the 64-bit limit of 18446744073709551615. Without it, a
    // long digit string could wrap round into the allowed range.
    bool valid = !text.empty() && text.size() <= 19
                 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (valid) {
        for (const char c : text)
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        valid = number >= minimum && number <= maximum;
    }
    if (!valid)
        throw OptionError(setting.where + ": \"" + text + "\" is not a whole number from "
                          + std::to_string(minimum) + " to " + std::to_string(maximum));
    return number;
}

// The caller chooses the minimum: the time-outs pass 1, while the credential cache passes 0 and so
// accepts a zero duration.
std::chrono::seconds seconds(const Setting& setting, std::uint64_t minimum)
{
    return std::chrono::seconds(static_cast<std::int64_t>(wholeNumber(setting, minimum, kMaxSeconds)));
}

// Zero is refused, so a limit read this way cannot shut out everything or stand for "unlimited".
// Callers that shift the result to bytes pass a smaller maximum.
std::size_t count(const Setting& setting, std::uint64_t maximum = kMaxCount)
{
    return static_cast<std::size_t>(wholeNumber(setting, 1, maximum));
}

std::string nonEmpty(const Setting& setting)
{
    if (setting.value.empty())
        throw OptionError(setting.where + ": needs a value");
    return setting.value;
}

// Drops a fraction of a second: 1500 ms becomes 1 s. It serves the usage text, not the stored
// options.
std::chrono::seconds wholeSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration);
}

std::string shownSeconds(std::chrono::milliseconds duration)
{
    return std::to_string(wholeSeconds(duration).count());
}

/// One option: "--name VALUE" on the command line and, for a setting, the key name of the
/// configuration file's [server] section; its value's name and its line of the usage text,
/// where "{}" stands for its default.
struct Option
{
    const char* name;
    const char* value;
    const char* help;
    /// Sets a setting's value; none for the options read apart (database, config,
    /// hash-password, help), which are no key of the file.
    std::function<void(ServerOptions&, const Setting&)> apply;
    /// The default, as the usage text shows it; none for an option without one.
    std::function<std::string(const ServerOptions&)> shown;
};

/// Every option, in the usage text's order.
const std::vector<Option>& optionTable()
{
    using O = ServerOptions;
    using S = Setting;
    // Built once, on the first call, and never changed, so pointers into it stay valid. An entry
    // with a setter is at once a command-line option and a key of the file; adding one here is
    // enough for parsing and usage text. The megabyte options are stored as bytes and shifted back
    // for display: 16 is kept as 16777216. Their maximum of 2^20 MB gives 2^40 bytes, which does
    // not overflow a 64-bit size.
    static const std::vector<Option> options = {
        {"port", "P", "TCP port (0: the system picks one)",
         [](O& o, const S& s) { o.port = static_cast<int>(wholeNumber(s, 0, 65535)); }},
        {"bind", "ADDR", "address to listen on ({})",
         [](O& o, const S& s) { o.bind = nonEmpty(s); }, [](const O& o) { return o.bind; }},
        {"encoding", "xml|binary", "packet encoding of answers ({})",
         [](O& o, const S& s) {
             // The comparison is exact, so "XML" is refused.
             if (s.value != "xml" && s.value != "binary")
                 throw OptionError(s.where + ": \"" + s.value + "\" is neither xml nor binary");
             o.encoding = s.value;
         },
         [](const O& o) { return o.encoding; }},
        {"cert", "FILE", "https only: PEM certificate chain (with --key)",
         [](O& o, const S& s) { o.certificate = nonEmpty(s); }},
        {"key", "FILE", "https only: its private key (with --cert)",
         [](O& o, const S& s) { o.key = nonEmpty(s); }},
        {"database", "NAME=TARGET",
         "repeatable: a request's db NAME is served from\n"
         "TARGET, a file (embedded engine) or host:path"},
        {"users", "FILE",
         "lines user:hash (from --hash-password), needed\n"
         "for a file TARGET",
         [](O& o, const S& s) { o.usersPath = nonEmpty(s); }},
        {"config", "FILE",
         "INI file: [server] keys as the options without\n"
         "\"--\", [databases] lines NAME=TARGET"},
        {"statement-timeout", "SECONDS", "a statement running longer is cancelled ({})",
         [](O& o, const S& s) { o.http.runTime = seconds(s, 1); },
         [](const O& o) { return shownSeconds(o.http.runTime); }},
        {"header-timeout", "SECONDS", "total time for a request's headers ({})",
         [](O& o, const S& s) { o.http.headerTime = seconds(s, 1); },
         [](const O& o) { return shownSeconds(o.http.headerTime); }},
        {"body-timeout", "SECONDS", "total time for a request's body ({})",
         [](O& o, const S& s) { o.http.bodyTime = seconds(s, 1); },
         [](const O& o) { return shownSeconds(o.http.bodyTime); }},
        {"idle-timeout", "SECONDS", "an idle kept-alive connection is closed ({})",
         [](O& o, const S& s) { o.http.idleTime = seconds(s, 1); },
         [](const O& o) { return shownSeconds(o.http.idleTime); }},
        {"stop-timeout", "SECONDS",
         "SIGTERM: what still runs this long after it is\n"
         "cut, and the server exits ({})",
         [](O& o, const S& s) { o.http.stopTime = seconds(s, 1); },
         [](const O& o) { return shownSeconds(o.http.stopTime); }},
        {"max-header-count", "N", "more header fields are answered 431 ({})",
         [](O& o, const S& s) { o.http.headerCount = count(s); },
         [](const O& o) { return std::to_string(o.http.headerCount); }},
        {"max-header-bytes", "N", "larger request line and headers: 431 ({})",
         [](O& o, const S& s) { o.http.headerBytes = count(s); },
         [](const O& o) { return std::to_string(o.http.headerBytes); }},
        {"max-body-bytes", "N", "a larger body is answered 413 ({})",
         [](O& o, const S& s) { o.http.bodyBytes = count(s, 1ull << 40); },
         [](const O& o) { return std::to_string(o.http.bodyBytes); }},
        {"max-connections-per-address", "N", "connections from one address ({})",
         [](O& o, const S& s) { o.http.connectionsPerAddress = count(s); },
         [](const O& o) { return std::to_string(o.http.connectionsPerAddress); }},
        {"max-connections", "N", "connections in all ({})",
         [](O& o, const S& s) { o.http.connections = count(s); },
         [](const O& o) { return std::to_string(o.http.connections); }},
        {"max-answer-mb", "N", "a larger answer is the error page ({})",
         [](O& o, const S& s) { o.sql.answerBytes = count(s, 1ull << 20) << 20; },
         [](const O& o) { return std::to_string(o.sql.answerBytes >> 20); }},
        {"max-arriving-mb", "N",
         "request bodies still arriving, in all; past it\n"
         "(or a quarter of it for one address) a new\n"
         "request is answered 503 ({})",
         [](O& o, const S& s) { o.http.arrivingBodyBytes = count(s, 1ull << 20) << 20; },
         [](const O& o) { return std::to_string(o.http.arrivingBodyBytes >> 20); }},
        {"max-unsent-mb", "N", "answers not yet sent, in all, the same ({})",
         [](O& o, const S& s) { o.http.unsentAnswerBytes = count(s, 1ull << 20) << 20; },
         [](const O& o) { return std::to_string(o.http.unsentAnswerBytes >> 20); }},
        {"threads", "N", "worker threads ({}: max(8, cores))",
         [](O& o, const S& s) { o.threads = static_cast<unsigned>(wholeNumber(s, 0, 4096)); },
         [](const O& o) { return std::to_string(o.threads); }},
        {"credential-cache", "SECONDS", "a verified user and password is remembered ({})",
         [](O& o, const S& s) { o.credentialCache = seconds(s, 0); },
         [](const O& o) { return shownSeconds(o.credentialCache); }},
        {"firebird-server", "FILE",
         "the Firebird server program run for the file\n"
         "TARGETs ({})",
         [](O& o, const S& s) { o.firebirdServer = nonEmpty(s); },
         [](const O& o) { return o.firebirdServer; }},
        {"hash-password", "USER", "print USER:HASH for the users file and exit"},
        {"help", "", "this text"},
    };
    return options;
}

/// The setting named name (a key of [server]), or nullptr.
const Option* setting(const std::string& name)
{
    // Entries without a setter are passed over, so "database" or "config" as a key in [server] is
    // unknown; parseServerOptions handles those names itself. A linear search will do, since it
    // runs only while options are read.
    for (const Option& option : optionTable()) {
        if (option.apply && name == option.name)
            return &option;
    }
    return nullptr;
}

void apply(ServerOptions& options, const Setting& value)
{
    // The lookup result is used unchecked: value.name must already have been accepted by
    // setting(), as both readConfig and parseServerOptions ensure before they store a Setting.
    setting(value.name)->apply(options, value);
}

/// NAME=TARGET split at the first "=", both parts needed.
DatabaseEntry databaseEntry(const std::string& text, const std::string& where)
{
    const std::size_t equals = text.find('=');
    // Only the first "=" separates, so "sales=host:/data/a=b" gives the name "sales" and the
    // target "host:/data/a=b". "=x", "x=" and a text without "=" are refused.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw OptionError(where + ": \"" + text + "\" is not NAME=TARGET");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

void addDatabase(std::vector<DatabaseEntry>& databases, DatabaseEntry entry,
                 const std::string& where)
{
    // Names are compared exactly, and only within the list passed in. The command line and the
    // file fill separate lists, so a name in both is not a repetition here but an override,
    // resolved later.
    const bool repeated = std::any_of(databases.begin(), databases.end(),
                                      [&](const DatabaseEntry& e) { return e.name == entry.name; });
    if (repeated)
        throw OptionError(where + ": the database " + entry.name + " is named twice");
    databases.push_back(std::move(entry));
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Cannot fail: a character other than a blank was found above, so the search from the end
    // meets one too.
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// The [server] settings and the [databases] entries of a configuration file. Blank lines and
/// lines starting with ";" or "#" are comments; blanks around keys and values are dropped and a
/// value in double quotes loses them. Any other line, section or key is an error, so that a
/// mistyped setting never passes unnoticed.
void readConfig(const std::string& path, std::vector<Setting>& settings,
                std::vector<DatabaseEntry>& databases)
{
    // A file that cannot be read raises StartRefused, whereas faults in its content raise
    // OptionError.
    const std::string text = readSmallFile(path, kMaxConfigBytes, "configuration file");
    if (text.find('\0') != std::string::npos)
        throw OptionError("configuration file " + path + ": holds a NUL byte");
    // Stays in force from one header to the next and is empty before the first, which is how a key
    // standing above any section is caught.
    std::string section;
    std::size_t lineNumber = 0;
    for (std::string line : splitLines(text)) {
        // Counted before blank lines and comments are skipped, so that messages give the line as
        // an editor shows it.
        ++lineNumber;
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (line.front() == '[') {
            if (line.back() != ']')
                throw OptionError(where + ": \"" + line + "\" is no section name");
            // The line has at least two characters here: a lone "[" fails the test for the closing
            // bracket. "[ server ]" is accepted as "server", while "[]" yields an empty name and
            // is refused as unknown.
            section = trimmed(line.substr(1, line.size() - 2));
            if (section != "server" && section != "databases")
                throw OptionError(where + ": unknown section [" + section + "]");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (section.empty() || equals == std::string::npos)
            throw OptionError(where + ": \"" + line + "\" is not a key=value line of a section");
        const std::string key = trimmed(line.substr(0, equals));
        // Everything after the first "=" belongs to the value; a comment cannot follow it. "port =
        // 80 ; web" gives "80 ; web", which is then refused as a number.
        std::string value = trimmed(line.substr(equals + 1));
        // Blanks inside the quotes survive, as trimming came before. The size test keeps a single
        // quote character from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (section == "databases") {
            // Joined again without the blanks and quotes, so that the file and the command line
            // share one parser. The key holds no "=", so the text splits at the same place, and an
            // empty key or value is refused there.
            addDatabase(databases, databaseEntry(key + "=" + value, where), where);
            continue;
        }
        if (!setting(key))
            throw OptionError(where + ": unknown key " + key + " in [server]");
        // Setters overwrite silently, so a second line for the same key would otherwise win
        // unnoticed.
        const bool repeated = std::any_of(settings.begin(), settings.end(),
                                          [&](const Setting& s) { return s.name == key; });
        if (repeated)
            throw OptionError(where + ": " + key + " is set twice");
        // Only stored here; the value's own check comes when it is applied. The origin reads like
        // "port (server.ini:3)".
        settings.push_back({key, value, key + " (" + where + ")"});
    }
}

} // namespace

unsigned ServerOptions::workerThreads() const
{
    // hardware_concurrency may return 0 when the number is not known; the floor of 8 covers that
    // as well. Four cores give 8 threads, sixteen give 16, and an explicit setting is taken as it
    // is, even below 8.
    return threads != 0 ? threads : std::max(8u, std::thread::hardware_concurrency());
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line, but empty lines in between are kept: "a\r\n\r\nb\n"
    // gives "a", "" and "b". An empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Takes off one carriage return at most, and only at the line's end, so that files with
        // Windows line ends read the same.
        if (!lines.back().empty() && lines.back().back() == '\r')
            lines.back().pop_back();
        start = end + 1;
    }
    return lines;
}

bool isEmbeddedTarget(const std::string& target)
{
    // One colon anywhere in the target marks it as host:path. The answer decides whether
    // parseServerOptions insists on a users file.
    return target.find(':') == std::string::npos;
}

std::string readSmallFile(const std::string& path, std::size_t maxBytes, const std::string& what)
{
    WholeFile file;
    try {
        file = readWhole(path, maxBytes);
    } catch (const Exception& failure) {
        // Rethrown as StartRefused, so that callers see one exception type for an unreadable file,
        // whether the read threw or returned a status.
        throw StartRefused("cannot read the " + what + " " + path + ": " + failure.what());
    }
    // Only Read leaves the switch; the other listed outcomes throw, each with its own reason.
    switch (file.status) {
    case WholeFile::Status::Read:
        break;
    case WholeFile::Status::Missing:
        throw StartRefused("cannot read the " + what + " " + path + ": it does not exist");
    case WholeFile::Status::NotRegular:
        throw StartRefused("cannot read the " + what + " " + path + ": it is " + file.kind);
    case WholeFile::Status::TooLarge:
        throw StartRefused("the " + what + " " + path + " is larger than "
                           + std::to_string(maxBytes) + " bytes");
    }
    // A member of a local is not moved implicitly on return, so without std::move the content
    // would be copied.
    return std::move(file.content);
}

ServerOptions parseServerOptions(const std::vector<std::string>& arguments)
{
    ServerOptions options;
    // --help answers whatever else the command line holds.
    if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
        options.help = true;
        return options;
    }
    // Held back rather than applied at once, because --config may come after other options and the
    // file has to be applied before them.
    std::vector<Setting> commandLine;
    std::vector<DatabaseEntry> commandLineDatabases;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--", 0) != 0)
            throw OptionError("\"" + argument + "\" is not an option");
        // The value is always a separate argument: "--port=80" looks up the name "port=80" and is
        // refused as unknown.
        const std::string name = argument.substr(2);
        const bool known =
            setting(name) || name == "database" || name == "config" || name == "hash-password";
        if (!known)
            throw OptionError(argument + ": unknown option");
        if (i + 1 >= arguments.size())
            throw OptionError(argument + ": needs a value");
        // Takes the next argument as it stands, even one starting with "--", and moves the index
        // past it so that the loop does not read it as an option.
        const std::string& value = arguments[++i];
        if (name == "database") {
            addDatabase(commandLineDatabases, databaseEntry(value, argument), argument);
        } else if (name == "config") {
            // An empty path is refused below, so a non-empty one is proof that the option was
            // given before.
            if (!options.configPath.empty())
                throw OptionError("--config: given twice");
            options.configPath = nonEmpty({name, value, argument});
        } else if (name == "hash-password") {
            // The name becomes the part before ":" in a line of the users file, so either
            // character would break that line's format.
            if (value.empty() || value.find_first_of(":\r\n") != std::string::npos)
                throw OptionError("--hash-password: a user name may neither be empty nor hold "
                                  "\":\" or a line break");
            options.hashPasswordUser = value;
        } else {
            commandLine.push_back({name, value, argument});
        }
    }
    // Leaves before the configuration file is read and before a port is required, so hashing works
    // without a server set-up. Other settings on the line have had their names checked, but not
    // their values.
    if (!options.hashPasswordUser.empty())
        return options;

    std::vector<Setting> fromFile;
    if (!options.configPath.empty())
        readConfig(options.configPath, fromFile, options.databases);
    // File first, then command line: with port=80 in the file and --port 90, the second setter
    // overwrites and 90 remains. An option repeated on the command line likewise ends with its
    // last value.
    for (const Setting& value : fromFile)
        apply(options, value);
    for (const Setting& value : commandLine)
        apply(options, value);
    for (DatabaseEntry& entry : commandLineDatabases) {
        const auto same = std::find_if(options.databases.begin(), options.databases.end(),
                                       [&](const DatabaseEntry& e) { return e.name == entry.name; });
        // A name already in the file keeps its place in the list and gets only the new target;
        // other names are appended.
        if (same != options.databases.end())
            same->target = std::move(entry.target);
        else
            options.databases.push_back(std::move(entry));
    }

    // The setter yields 0 to 65535 only, so a negative port means that neither source set one.
    // Port 0 passes.
    if (options.port < 0)
        throw OptionError("--port: needed, on the command line or in the configuration file");
    // A certificate goes with its key: one without the other is a mistake, not plain http.
    if (options.certificate.empty() != options.key.empty())
        throw OptionError(options.certificate.empty() ? "--key: needs --cert as well"
                                                      : "--cert: needs --key as well");
    // Checked after merging, since the command line can replace a target from the file and so add
    // or remove the need for users. One embedded target among several is enough to require them.
    for (const DatabaseEntry& entry : options.databases) {
        if (isEmbeddedTarget(entry.target) && options.usersPath.empty())
            throw StartRefused("the database " + entry.name + " is the file " + entry.target
                               + " of the embedded engine, which checks no password: name the "
                                 "users who may open it with --users FILE");
    }
    return options;
}

std::string usageText()
{
    std::string text = "usage: vek-webserver --port P [options]\n"
                       "       vek-webserver --hash-password USER   (reads the password on "
                       "standard input)\n"
                       "       vek-webserver --help\n"
                       "\n"
                       "Serves the module's web protocol over the Firebird databases it is "
                       "configured for.\n"
                       "\n";
    // The help starts in this column, or after two blanks where the option is longer.
    constexpr std::size_t kHelpColumn = 33;
    // A fresh object, so the text shows the built-in defaults, whatever options are in effect.
    const ServerOptions defaults;
    for (const Option& option : optionTable()) {
        std::string line = std::string("  --") + option.name;
        // An option that takes no value has an empty string here, not a null pointer.
        if (*option.value)
            line += std::string(" ") + option.value;
        // "  --port P" has 10 characters and gets 23 blanks. "  --max-connections-per-address N"
        // already has 33, so its help begins after two blanks, beyond the column.
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                               : std::string("  ");
        std::string help = option.help;
        // Only the first "{}" is replaced. An entry whose help contains it must also define shown:
        // calling an empty std::function throws.
        if (const std::size_t mark = help.find("{}"); mark != std::string::npos)
            help.replace(mark, 2, option.shown(defaults));
        // Each line break in the help starts a new output line: the first carries the option's
        // name, the rest are indented to the help column.
        for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
            end = help.find('\n', start);
            if (end == std::string::npos)
                end = help.size();
            text += (start == 0 ? line : std::string(kHelpColumn, ' ')) +
                    help.substr(start, end - start) + "\n";
        }
    }
    return text;
}

} // namespace vek::server
