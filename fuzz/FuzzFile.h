// A file of the fuzzer's input, for readers that take a path: written afresh for each input in a
// folder of this process's own (mkdtemp), in memory (/dev/shm) where the system has it so that
// the disk does not set the pace, which goes when the process ends (a crash leaves it, beside
// the crash's input).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vek::fuzz {

inline const std::filesystem::path& fuzzFolder()
{
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vek-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

/// The path of a file that holds bytes exactly.
inline std::string fileOf(std::string_view bytes, const char* name = "input")
{
    const std::filesystem::path path = fuzzFolder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

} // namespace vek::fuzz
