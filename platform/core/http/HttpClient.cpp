// What the HTTP client's implementations share: the form encoding and the settings.
#include "platform/core/http/HttpClient.h"

namespace vek {

// Both post overloads pass their fields to perform, which in the libcurl build gets the request
// body from encodeForm; a proxy stored here takes effect only when the next request compares it
// with the settings last applied.
void HttpClient::setProxy(const std::string& host, int port, const std::string& user,
                          const std::string& password)
{
    m_proxy = Proxy{host, port, user, password};
}

std::string HttpClient::encodeValue(std::string_view value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size() * 3);
    for (const char c : value) {
        // Where char is signed, a byte such as 0xE9 would be negative and its shift would index
        // before kHex; as unsigned it gives "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9')) {
            encoded.push_back(c);
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string HttpClient::encodeForm(const std::vector<std::string>& fields)
{
    std::string body;
    for (const std::string& line : fields) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            body += line;
            body += "=&";
            continue;
        }
        // Only the first "=" separates: "a=b=c" is written as "a=b%3Dc&".
        body.append(line, 0, equals + 1);
        body += encodeValue(std::string_view(line).substr(equals + 1));
        body += '&';
    }
    return body;
}

std::string HttpClient::post(const std::string& url, const std::vector<std::string>& fields)
{
    std::string text;
    // Exactly one of the two targets is set; libcurl's writeBody appends to the text when there is
    // no stream.
    perform(url, fields, nullptr, &text);
    return text;
}

void HttpClient::post(const std::string& url, const std::vector<std::string>& fields,
                      std::ostream& answer)
{
    perform(url, fields, &answer, nullptr);
}

} // namespace vek
