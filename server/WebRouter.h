#pragma once

#include <functional>
#include <map>
#include <string>

namespace httplib {
class Server;
} // namespace httplib

namespace vek::server {

/// The form fields of one request: name to value (Windows-1252 bytes, decoded), the first
/// field of a repeated name winning.
class FormFields
{
public:
    explicit FormFields(std::map<std::string, std::string> values) : m_values(std::move(values)) {}
    /// The value of name, or empty text when the request has no such field.
    std::string value(const std::string& name) const;
    bool has(const std::string& name) const { return m_values.count(name) != 0; }

private:
    std::map<std::string, std::string> m_values;
};

/// What a handler answers.
struct WebAnswer
{
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
};

/// Routes POST requests for ".../<module>/<action>" to the handler of the action. Each request
/// is logged as one line to standard error: method, path, status, and the fields named as safe
/// to log (never a password). A request that carries an Origin header (one a web page made a
/// browser send) is refused with status 403 before any handler runs.
class WebRouter
{
public:
    using Handler = std::function<WebAnswer(const FormFields&)>;

    /// Adds the handler of action ("login", "sql").
    void add(const std::string& action, Handler handler);
    /// Fields whose values the request log shows, in this order; the others are left out.
    void setLoggedFields(std::vector<std::string> names) { m_loggedFields = std::move(names); }
    /// Installs the routes, the request log and the handler of failures into server.
    void install(httplib::Server& server) const;

private:
    std::map<std::string, Handler> m_handlers;
    std::vector<std::string> m_loggedFields;
};

} // namespace vek::server
