// The module's settings file (VEK.ini and any profile the module reads), from a file of the
// bytes: every file reads, as settings or as none, never a crash. What the module asks of it
// agrees with itself: a missing key gives the default, a present one its text within the length
// limit, the same for any letter case of section and key, and its number is the number of that
// text. A file of one [General] section with a key set to a line of the bytes gives the line
// back as it stands.
#include "FuzzFile.h"

#include "data/InfoIBResources.h"
#include "platform/core/text/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace r = vek::resources;

const char* const kKeys[] = {r::kWebServerActive, r::kWebServerShowWait, r::kURLBase,
                             r::kProxyEnabled,    r::kProxyHost,         r::kProxyPorta,
                             r::kProxyUsuario,    r::kProxySenha};

std::string caseSwapped(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

void checkSettings(const vek::IniFile& settings)
{
    const std::string missing = "\x01 missing";
    for (const char* key : kKeys) {
        const bool exists = settings.valueExists(r::kGeneralSection, key);
        const std::string text = settings.readString(r::kGeneralSection, key, missing);
        const std::int32_t number = settings.readInteger(r::kGeneralSection, key, -7);
        if (!exists && (text != missing || number != -7 ||
                        settings.readBool(r::kGeneralSection, key, true) != true))
            std::abort();
        if (text.size() > vek::IniFile::kMaxValueLength)
            std::abort();
        if (exists && number != vek::IniFile::toInteger(text, -7))
            std::abort();
        if (settings.readBool(r::kGeneralSection, key, false) !=
            (settings.readInteger(r::kGeneralSection, key, 0) != 0))
            std::abort();
        if (settings.readString(caseSwapped(r::kGeneralSection), caseSwapped(key), missing) != text)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkSettings(vek::IniFile(vek::fuzz::fileOf(bytes, "VEK.ini")));

    // The first line of the bytes as a value: kept byte for byte (Windows-1252 and all) unless
    // blanks around it or matching quotes, which the format drops.
    std::string line = bytes.substr(0, bytes.find_first_of("\r\n"));
    const vek::IniFile one(
        vek::fuzz::fileOf("; settings\r\n[General]\r\nURLBase = " + line + "\r\n", "VEK.ini"));
    checkSettings(one);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool plain = !line.empty() && !blank(line.front()) && !blank(line.back()) &&
                       line.front() != '"' && line.front() != '\'';
    if (plain && one.readString(r::kGeneralSection, r::kURLBase, {}) !=
                     line.substr(0, vek::IniFile::kMaxValueLength))
        std::abort();

    // A number written in any of the forms the reader takes reads back.
    std::int32_t value = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i)
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8 | data[i]);
    if (vek::IniFile::toInteger(std::to_string(value), value ^ 1) != value)
        std::abort();
    return 0;
}
