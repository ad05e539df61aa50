#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vek::server {

class Cancellation;

/// The form fields of one request: name to value (Windows-1252 bytes, decoded), the first
/// field of a repeated name winning.
class FormFields
{
public:
    FormFields() = default;
    explicit FormFields(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
    /// The value of name, or empty text when the request has no such field.
    std::string value(const std::string& name) const;
    bool has(const std::string& name) const { return m_values.count(name) != 0; }
    /// The same fields with name set to value.
    FormFields with(const std::string& name, std::string value) const;

private:
    std::map<std::string, std::string> m_values;
};

/// The fields of an application/x-www-form-urlencoded body: pairs apart at "&", each name apart
/// from its value at the first "=", "+" a blank and %XX a byte; a broken escape stays as it
/// stands. Empty when a name or value holds a NUL byte, which no field may carry.
std::optional<FormFields> parseFormBody(const std::string& body);

/// What a handler answers.
struct WebAnswer
{
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
};

/// What an action's admission decides of a request: the answer that takes the handler's
/// place, or none, and then what the handler is given (pass).
struct Admission
{
    std::optional<WebAnswer> answer;
    std::any pass;
};

/// The actions of the web protocol: POST ".../<module>/<action>" goes to the handler of the
/// action, with the request's fields and its cancellation (set when the client hangs up or
/// its time runs out). A request whose fields cannot be read gets the action's refusal. An
/// action may have an admission, which decides each request before it takes a worker.
class WebRouter
{
public:
    using Handler = std::function<WebAnswer(const FormFields&, Cancellation&)>;
    using Refusal = std::function<WebAnswer(const std::string& message)>;
    /// Decides a request of the client at address without blocking: calls done once, at once
    /// or later from a thread of its own. abandoned tells that the client has left.
    using Admit =
        std::function<void(const FormFields&, const std::string& address,
                           std::function<bool()> abandoned, std::function<void(Admission)> done)>;
    /// A handler given what its admission passed.
    using AdmittedHandler =
        std::function<WebAnswer(const FormFields&, const std::any& pass, Cancellation&)>;

    /// Adds the handler of action ("login", "sql"); refusal answers its unreadable requests
    /// (by default status 400 with the message).
    void add(const std::string& action, Handler handler, Refusal refusal = {});
    /// Adds the handler of action, each request of which admit decides first.
    void addAdmitted(const std::string& action, Admit admit, AdmittedHandler handler,
                     Refusal refusal = {});
    /// Whether path names an action: its last part, with a part before it.
    bool serves(const std::string& path) const { return action(path) != nullptr; }
    /// The admission of path's action; nullptr for none (or no action).
    const Admit* admission(const std::string& path) const;
    /// Runs the handler of path's action, which must be served.
    WebAnswer run(const std::string& path, const FormFields& fields, const std::any& pass,
                  Cancellation& cancellation) const;
    WebAnswer refuse(const std::string& path, const std::string& message) const;

    /// Fields whose values the request log shows, in this order; the others are left out.
    void setLoggedFields(std::vector<std::string> names) { m_loggedFields = std::move(names); }
    /// The log's text of fields: " name=value" for each logged one present, control bytes
    /// replaced so that a request cannot forge log lines.
    std::string loggedText(const FormFields& fields) const;

private:
    struct Action
    {
        AdmittedHandler handler;
        Refusal refusal;
        Admit admit;
    };
    const Action* action(const std::string& path) const;

    std::map<std::string, Action> m_actions;
    std::vector<std::string> m_loggedFields;
};

/// text with control bytes replaced by "?", for a log line.
std::string printable(const std::string& text);

} // namespace vek::server
