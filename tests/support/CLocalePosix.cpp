/*
 * Tries the installed locale first, then one compiled into a per-process folder that LOCPATH names
 * only while setlocale looks it up.
 */
#include "support/CLocale.h"
#include "support/ScopedVariable.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vek::test {

bool setLocaleWithLongDecimalPoint()
{
    constexpr const char* kLocale = "ps_AF.UTF-8";
    if (!std::setlocale(LC_ALL, kLocale)) {
        // Made for this test where the system lacks it, in a folder of its own.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vek-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string command =
            "localedef -i ps_AF -f UTF-8 '" + (folder / kLocale).string() + "' >/dev/null 2>&1";
        const int made = std::system(command.c_str());
        bool set = false;
        {
            const ScopedVariable path("LOCPATH", folder.string());
            // A non-zero status from localedef skips setlocale, leaving the locale unchanged and
            // the result false.
            set = made == 0 && std::setlocale(LC_ALL, kLocale);
        }
        // The folder can go even on success: glibc keeps a loaded locale's data in memory.
        std::filesystem::remove_all(folder);
        return set;
    }
    return true;
}

} // namespace vek::test
