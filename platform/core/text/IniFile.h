#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vek {

/// A profile (INI) file read once into memory: "[Section]" lines and "key=value" lines below
/// them. Section and key names compare without regard to ASCII letter case; the first section
/// and the first key of a name win. Blanks around names and values are dropped, a value in
/// matching double or single quotes loses them, lines starting with ";" or "#" are comments.
/// Texts are Windows-1252 bytes, kept as they are.
class IniFile
{
public:
    /// The longest value text returned; a longer value is cut to its first characters.
    static constexpr std::size_t kMaxValueLength = 2047;

    /// The longest file read; a longer one is an empty profile.
    static constexpr std::uint64_t kMaxFileBytes = 1 << 20;

    /// Reads the file at path. A missing or unreadable file is an empty profile, not an error,
    /// and so is anything else than a regular file (a named pipe is never waited on) and a file
    /// longer than kMaxFileBytes.
    explicit IniFile(std::string path);

    const std::string& path() const { return m_path; }
    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;

    /// The value's text, cut to kMaxValueLength; defaultValue when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;

    /// The value as a whole number by the rules of toInteger; defaultValue when the key is
    /// missing or its text is not such a number.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

    /// readInteger with the default 0 (or 1 for a true defaultValue): 0 is false, every other
    /// number true. Words such as "true" or "yes" are not numbers and give defaultValue.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    /// A whole number, optionally signed, in decimal, or in hexadecimal after "$", "0x", "0X",
    /// "x" or "X", within the 32-bit signed range. Anything else, empty text included, gives
    /// defaultValue.
    static std::int32_t toInteger(std::string_view text, std::int32_t defaultValue);

    /// The product family's settings file: the file named by the environment variable VEK_INI
    /// when it is set and not empty, else /etc/vek/VEK.ini (C:\VEK\Bin\VEK.ini on Windows).
    static std::string settingsPath();

private:
    struct NoCase
    {
        bool operator()(const std::string& left, const std::string& right) const;
    };
    using Section = std::map<std::string, std::string, NoCase>;

    const std::string* find(std::string_view section, std::string_view key) const;

    std::string m_path;
    std::map<std::string, Section, NoCase> m_sections;
};

} // namespace vek
