// The web server's reading of a form body, two ways. The bytes as a body: read, or refused for a
// NUL, never a crash. The bytes as fields (names and values apart at byte 0x01, each byte
// written plain, as "+" for a blank or as %XX in either letter case, as the bytes choose): the
// encoded body reads back to each name's first value, and a NUL anywhere refuses the body.
#include "server/WebRouter.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kHex[] = {"0123456789ABCDEF", "0123456789abcdef"};

// Encodes text so that the form encoding gives it back, choosing among the encodings a client
// may use by the bits of choice.
std::string encoded(std::string_view text, std::uint32_t choice)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        choice = choice * 1103515245u + 12345u;
        const bool escape = (choice >> 16) & 1;
        if (c == ' ' && !escape) {
            out += '+';
        } else if (escape || c == '&' || c == '=' || c == '+' || c == '%') {
            const char* digits = kHex[(choice >> 17) & 1];
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<vek::server::FormFields> raw = vek::server::parseFormBody(bytes);
    // A body that parses holds no NUL in a field; one without any "%00" or NUL always parses.
    if (!raw && bytes.find('\0') == std::string::npos && bytes.find("%00") == std::string::npos)
        std::abort();

    std::vector<std::string> parts;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\x01');
        parts.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::map<std::string, std::string> first;
    std::string body;
    bool nul = false;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& name = parts[i];
        const std::string& value = parts[i + 1];
        if (name.empty() && value.empty())
            continue;
        nul = nul || name.find('\0') != std::string::npos || value.find('\0') != std::string::npos;
        first.emplace(name, value);
        if (!body.empty())
            body += i % 4 == 2 ? "&&" : "&"; // an empty pair between fields is skipped
        body += encoded(name, static_cast<std::uint32_t>(i * 7919 + size)) + "=" +
                encoded(value, static_cast<std::uint32_t>(i * 104729 + size));
    }
    const std::optional<vek::server::FormFields> fields = vek::server::parseFormBody(body);
    if (nul != !fields)
        std::abort();
    if (fields) {
        for (const auto& [name, value] : first) {
            if (!fields->has(name) || fields->value(name) != value)
                std::abort();
        }
    }
    return 0;
}
