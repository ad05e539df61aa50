/*
 * Turns a form body into named fields and routes a request to the handler registered under the
 * last part of its path. Each way of registering ends in one table of type-erased routes, which
 * the calls for a request look up again by path. A caller checks that the path is served, reads
 * the body into a request, lets the admission decide it where the route has one, and then runs it
 * with what the admission passed.
 */
#include "server/WebRouter.h"

namespace vek::server {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "+" is tested on the raw text, so an escaped plus, "%2B", still decodes to a plus sign
        // and not to a blank.
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0
                   && hexDigit(text[i + 2]) >= 0) {
            // "%4a" gives 4 * 16 + 10 = 74, the letter J; the index then skips both digits. "%4"
            // at the end or "%zz" falls to the last branch and keeps its percent sign.
            out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    return out;
}

std::string FormFields::value(const std::string& name) const
{
    const auto where = m_values.find(name);
    return where == m_values.end() ? std::string() : where->second;
}

std::optional<FormFields> parseFormBody(const std::string& body)
{
    std::map<std::string, std::string> values;
    std::string_view rest = body;
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the last pair would be read for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        // With no "=", the count is npos and the whole pair becomes the name, so "z" alone is a
        // field that is present with an empty value.
        std::string name = decoded(pair.substr(0, equals));
        std::string value =
            equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1));
        // Tested after decoding, so that "%00" is caught as well as a raw NUL byte.
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            return std::nullopt;
        // emplace leaves an existing entry alone: "a=1&a=2" keeps 1.
        values.emplace(std::move(name), std::move(value));
    }
    return FormFields(std::move(values));
}

void WebRouter::add(const std::string& action, Handler handler, Refusal refusal)
{
    // The empty admission makes admits() false for this action, and the wrapper drops the pass
    // that the handler does not take.
    addAdmitted(
        action, {},
        [handler = std::move(handler)](const FormFields& fields, const std::any&,
                                       Cancellation& cancellation) {
            return handler(fields, cancellation);
        },
        std::move(refusal));
}

void WebRouter::addAdmitted(const std::string& action, Admit admit, AdmittedHandler handler,
                            Refusal refusal)
{
    addRoute<FormFields>(action, {[](const FormFields& fields) { return fields; }, std::move(admit),
                                  std::move(handler), std::move(refusal)});
}

void WebRouter::addAction(const std::string& action, Action added)
{
    // Filled in before the route is stored, so read() can call the refusal without testing it.
    if (!added.refusal)
        added.refusal = [](const std::string& message) { return WebAnswer{400, message}; };
    m_actions[action] = std::move(added);
}

const WebRouter::Action* WebRouter::action(const std::string& path) const
{
    // ".../<module>/<action>": at least one part before the action, as the module's
    // addresses have.
    const std::size_t slash = path.rfind('/');
    // "/vek/login" has its last slash at 4 and passes; "/login" (0) and "//login" (1) have no part
    // before the action.
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash < 2)
        return nullptr;
    const auto where = m_actions.find(path.substr(slash + 1));
    return where == m_actions.end() ? nullptr : &where->second;
}

std::variant<WebRouter::Request, WebAnswer> WebRouter::read(const std::string& path,
                                                            const std::string& body) const
{
    const Action* found = action(path);
    std::optional<FormFields> fields = parseFormBody(body);
    if (!fields)
        return found->refusal("A form field holds a NUL byte");
    return Request{found->read(*fields), loggedText(*fields)};
}

bool WebRouter::admits(const std::string& path) const
{
    const Action* found = action(path);
    return found && found->admit;
}

void WebRouter::admit(const std::string& path, const Request& request, const std::string& address,
                      std::function<bool()> abandoned, std::function<void(Admission)> done) const
{
    // Only for a path that admits() accepts: calling an empty admission throws
    // std::bad_function_call.
    action(path)->admit(request.typed, address, std::move(abandoned), std::move(done));
}

WebAnswer WebRouter::run(const std::string& path, const Request& request, const std::any& pass,
                         Cancellation& cancellation) const
{
    // The request must come from read() for the same action, since the handler casts it back to
    // its route's own type and a mismatch throws std::bad_any_cast.
    return action(path)->handler(request.typed, pass, cancellation);
}

std::string WebRouter::loggedText(const FormFields& fields) const
{
    std::string text;
    for (const std::string& name : m_loggedFields) {
        if (fields.has(name))
            text += " " + name + "=" + printable(fields.value(name));
    }
    return text;
}

} // namespace vek::server
