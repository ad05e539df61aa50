#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vek::test {

struct CommandRun
{
    int status = -1; ///< the exit status, -1 when the command did not exit by itself
    std::string out;
};

/// Runs a shell command and collects its standard output (add 2>&1 to the command for both).
inline CommandRun runCommand(const std::string& command)
{
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The text in single quotes for the shell.
inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace vek::test
