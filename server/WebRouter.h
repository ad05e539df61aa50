#pragma once

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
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

/// The actions of the web protocol: POST ".../<module>/<action>" goes to the route of the
/// action. The route reads the request's form once into its typed request (a form with a NUL
/// byte in a field gets the route's refusal, since no field may carry one), which its
/// admission, if any, decides before the request takes a worker, and which its handler then
/// runs with its cancellation (set when the client hangs up or its time runs out).
class WebRouter
{
public:
    using Refusal = std::function<WebAnswer(const std::string& message)>;

    /// The route of an action for the typed request Typed.
    template <class Typed> struct Route
    {
        /// The typed request of a form.
        std::function<Typed(const FormFields&)> read;
        /// Decides a request of the client at address without blocking: calls done once, at
        /// once or later from a thread of its own. abandoned tells that the client has left.
        /// None: every request runs.
        std::function<void(const Typed&, const std::string& address,
                           std::function<bool()> abandoned, std::function<void(Admission)> done)>
            admit;
        /// Runs a request given what its admission passed.
        std::function<WebAnswer(const Typed&, const std::any& pass, Cancellation&)> handler;
        /// Answers its unreadable requests; by default status 400 with the message.
        Refusal refusal;
    };

    /// A request its route has read: the typed request, and the log's text of its fields.
    struct Request
    {
        std::any typed;
        std::string logged;
    };

    /// The routes whose typed request is the form itself.
    using Handler = std::function<WebAnswer(const FormFields&, Cancellation&)>;
    using Admit = decltype(Route<FormFields>::admit);
    using AdmittedHandler = decltype(Route<FormFields>::handler);

    /// Adds the route of action ("login", "sql").
    template <class Typed> void addRoute(const std::string& action, Route<Typed> route);
    /// Adds the handler of action, given the form; refusal answers its unreadable requests.
    void add(const std::string& action, Handler handler, Refusal refusal = {});
    /// The same, each request of which admit decides first.
    void addAdmitted(const std::string& action, Admit admit, AdmittedHandler handler,
                     Refusal refusal = {});

    /// Whether path names an action: its last part, with a part before it.
    bool serves(const std::string& path) const { return action(path) != nullptr; }
    /// Reads body, the form of a request to path's action (which must be served), into the
    /// route's request; a form that cannot be read answers the route's refusal instead.
    std::variant<Request, WebAnswer> read(const std::string& path, const std::string& body) const;
    /// Whether path's action decides its requests before they run.
    bool admits(const std::string& path) const;
    /// Decides request of path's action as its admission does.
    void admit(const std::string& path, const Request& request, const std::string& address,
               std::function<bool()> abandoned, std::function<void(Admission)> done) const;
    /// Runs the handler of path's action, which must be served.
    WebAnswer run(const std::string& path, const Request& request, const std::any& pass,
                  Cancellation& cancellation) const;

    /// Fields whose values the request log shows, in this order; the others are left out.
    void setLoggedFields(std::vector<std::string> names) { m_loggedFields = std::move(names); }
    /// The log's text of fields: " name=value" for each logged one present, control bytes
    /// replaced so that a request cannot forge log lines.
    std::string loggedText(const FormFields& fields) const;

private:
    struct Action
    {
        std::function<std::any(const FormFields&)> read;
        std::function<void(const std::any&, const std::string&, std::function<bool()>,
                           std::function<void(Admission)>)>
            admit;
        std::function<WebAnswer(const std::any&, const std::any&, Cancellation&)> handler;
        Refusal refusal;
    };
    void addAction(const std::string& action, Action added);
    const Action* action(const std::string& path) const;

    std::map<std::string, Action> m_actions;
    std::vector<std::string> m_loggedFields;
};

template <class Typed> void WebRouter::addRoute(const std::string& action, Route<Typed> route)
{
    Action added;
    added.read = [read = std::move(route.read)](const FormFields& fields) -> std::any {
        return read(fields);
    };
    if (route.admit) {
        added.admit = [admit = std::move(route.admit)](
                          const std::any& typed, const std::string& address,
                          std::function<bool()> abandoned, std::function<void(Admission)> done) {
            admit(std::any_cast<const Typed&>(typed), address, std::move(abandoned),
                  std::move(done));
        };
    }
    added.handler = [handler = std::move(route.handler)](
                        const std::any& typed, const std::any& pass, Cancellation& cancellation) {
        return handler(std::any_cast<const Typed&>(typed), pass, cancellation);
    };
    added.refusal = std::move(route.refusal);
    addAction(action, std::move(added));
}

/// text with control bytes replaced by "?", for a log line.
std::string printable(const std::string& text);

} // namespace vek::server
