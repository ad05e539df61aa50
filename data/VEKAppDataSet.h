#pragma once

#include "data/WebSettings.h"
#include "platform/core/dataset/ClientDataSet.h"
#include "platform/core/dataset/TParams.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class HttpClient;

/// The in-memory result set that can take its rows from the product family's web server: the
/// SQL text, with the parameter values written into it, is posted with the database name and
/// credentials to URL + "/" + WebServer + "/sql", and the data packet answered, plain or
/// zlib-compressed, is loaded into the data set. Owns one HTTP client for all its requests.
/// Runs on the user-interface thread; each request blocks it.
class TVEKAppDataSet : public TClientDataSet, public WebSettings
{
public:
    explicit TVEKAppDataSet(std::string name = {});
    ~TVEKAppDataSet() override;

    const std::string& dataBaseName() const { return m_dataBaseName; }
    void setDataBaseName(std::string value) { m_dataBaseName = std::move(value); }
    const std::string& user() const { return m_user; }
    void setUser(std::string value) { m_user = std::move(value); }
    const std::string& password() const { return m_password; }
    void setPassword(std::string value) { m_password = std::move(value); }

    /// The parameters whose values are written into the SQL text before it is sent.
    TParams& params() { return m_params; }
    const TParams& params() const { return m_params; }

    /// Runs sql on the web server and, for a select statement, fills the data set with the
    /// answer. With showWait the wait window is open from the start of the call until the
    /// answer is in (closed on every way out, before any box). The data set is closed before
    /// the request; it ends open only when a select's packet was loaded. An error page, and a
    /// plain answer that is no readable packet, are shown in an error box and the call returns
    /// normally. Raises EConvertError when a parameter value cannot be written into the text
    /// (nothing sent, the data set untouched), EHttpError when the request fails, EZlibError
    /// or EDatabaseError when a compressed answer cannot be inflated or loaded.
    void openFromWebServer(const std::string& sql, bool showWait);

    /// Copies the proxy properties into the HTTP client: host and port when UseProxy is on,
    /// with basic authentication only when ProxyUser is not empty; no proxy otherwise.
    void applyProxySettings();

    /// The message of a web-server error page: the text between the page's opening and
    /// closing message markers, unchanged; empty when a marker is missing.
    static std::string extractServerMessage(std::string_view answer);

    /// The SQL text with line breaks turned into blanks and the parameters' values written in
    /// (the data set's parameter list and regional settings). Throws EConvertError.
    std::string inlineParams(std::string_view sql) const;

    /// Whether text, without leading and trailing characters of code 32 or below and with the
    /// letters A to Z lowered, begins with "select" and one blank.
    static bool isSelectStatement(std::string_view text);

    /// URL + "/" + WebServer + "/sql", joined as they stand.
    std::string requestAddress() const;

    /// The form fields of a request, in the order z, db, u, p, q.
    std::vector<std::string> requestFields(bool compressedAnswer, const std::string& sql) const;

    /// Limits of the requests: establishing the connection, and the longest stretch in which
    /// no byte arrives (a stalled server; whole seconds, rounded up). Zero turns a limit off.
    /// By default 30 seconds to connect and 5 minutes of silence.
    void setRequestLimits(std::chrono::milliseconds connect, std::chrono::milliseconds stall);

    /// The most memory taking one answer may hold, in bytes: the answer's bytes (inflated, when
    /// it came compressed) and what its rows cost in the data set, against the same limit for
    /// plain and compressed answers. Past it the request or the load stops with "The answer is
    /// larger than the limit of N MB allows" (EHttpError while it arrives, EZlibError while it
    /// inflates, EDatabaseError while it loads; a plain answer's load failure is shown in a box)
    /// and the data set is left closed without data. 0 for no limit. By default the setting
    /// answerLimitSetting() reads (512 MB).
    std::size_t answerLimit() const { return m_answerLimit; }
    void setAnswerLimit(std::size_t bytes) { m_answerLimit = bytes; }

private:
    std::unique_ptr<HttpClient> m_http;
    TParams m_params;
    std::string m_dataBaseName;
    std::string m_user;
    std::string m_password;
    std::size_t m_answerLimit;
};

} // namespace vek
