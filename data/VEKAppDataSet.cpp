#include "data/VEKAppDataSet.h"

#include "data/InfoIBResources.h"
#include "data/VEKUtils.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/base/WaitSeam.h"
#include "platform/core/http/HttpClient.h"
#include "protocol/RequestLimits.h"
#include "protocol/WebProtocol.h"

#include <exception>
#include <sstream>

namespace vek {
namespace {

bool isBlankOrControl(char c)
{
    // Without the cast, bytes above 127 would be negative where char is signed and count as
    // blanks: 0xE3 must compare as 227, not -29.
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

// The answer limit is read once here; a later change of the environment variable does not reach an
// existing data set.
TVEKAppDataSet::TVEKAppDataSet(std::string name)
    : TClientDataSet(std::move(name)), m_http(std::make_unique<HttpClient>()),
      m_answerLimit(answerLimitSetting())
{
    setRequestLimits(kDefaultConnectLimit, kDefaultStallLimit);
}

TVEKAppDataSet::~TVEKAppDataSet() = default;

void TVEKAppDataSet::setRequestLimits(std::chrono::milliseconds connect,
                                      std::chrono::milliseconds stall)
{
    m_http->setConnectTimeout(connect);
    m_http->setStallTimeout(stall);
}

void TVEKAppDataSet::applyProxySettings()
{
    if (!useProxy()) {
        // The client is reused for each request, so a proxy set for an earlier one has to be
        // cleared.
        m_http->setProxy({}, 0, {}, {});
        return;
    }
    // Credentials go only with a user name; a password alone is never sent.
    if (proxyUser().empty())
        m_http->setProxy(proxyHost(), proxyPort(), {}, {});
    else
        m_http->setProxy(proxyHost(), proxyPort(), proxyUser(), proxyPass());
}

std::string TVEKAppDataSet::extractServerMessage(std::string_view answer)
{
    return resources::serverMessageOf(answer);
}

std::string TVEKAppDataSet::inlineParams(std::string_view sql) const
{
    return vek::inlineParams(sql, params(), regionalSettings());
}

bool TVEKAppDataSet::isSelectStatement(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    // The blank is part of the match, so "selection" fails. A statement whose first line is just
    // "select" passes in openFromWebServer because inlineParams has already turned its line break
    // into a blank.
    constexpr std::string_view kSelect = "select ";
    if (text.size() < kSelect.size())
        return false;
    for (std::size_t i = 0; i < kSelect.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kSelect[i])
            return false;
    }
    return true;
}

std::string TVEKAppDataSet::requestAddress() const
{
    return url() + "/" + webServer() + resources::kSqlPath;
}

std::vector<std::string> TVEKAppDataSet::requestFields(bool compressedAnswer,
                                                       const std::string& sql) const
{
    return {
        compressedAnswer ? "z=true" : "z=false",
        "db=" + m_dataBaseName,
        "u=" + m_user,
        "p=" + m_password,
        "q=" + sql,
    };
}

void TVEKAppDataSet::openFromWebServer(const std::string& sql, bool showWait)
{
    // Released on every way out; reset by hand before any box.
    std::unique_ptr<WaitWindow> wait;
    if (showWait)
        wait = openWaitWindow(resources::kWaitCaption, resources::kWaitText);
    applyProxySettings();
    // Has to come before close(): a value that cannot be written throws here, while the data set
    // still holds its old rows.
    const std::string statement = inlineParams(sql);
    close();
    const bool select = isSelectStatement(statement);
    const std::string address = requestAddress();
    // One limit for whatever the answer holds at each step: its bytes as they arrive, inflated,
    // and loaded with what its rows cost.
    m_http->setAnswerLimit(m_answerLimit);
    setLoadLimit(m_answerLimit);

    // Statements other than a select take the plain path even with compression on, as their answer
    // is only searched for an error page.
    if (compressed() && select) {
        std::stringstream packed;
        m_http->post(address, requestFields(true, statement), packed);
        std::stringstream packet;
        // Zero means no limit here, so it is passed on as the largest std::size_t.
        decompressStream(packed, packet,
                         m_answerLimit > 0 ? m_answerLimit : static_cast<std::size_t>(-1));
        // Drops the compressed bytes before loading, so they do not take up memory while the rows
        // are built.
        packed = std::stringstream();
        loadFromStream(packet);
        wait.reset();
        return;
    }

    std::string answer = m_http->post(address, requestFields(false, statement));
    wait.reset();
    // Tested before the select check, so that a failed update is reported too. The data set stays
    // closed.
    if (answer.find(resources::kErrorPageTitle) != std::string::npos) {
        showMessage(MessageKind::Error, applicationTitle(), extractServerMessage(answer), ButtonOk);
        return;
    }
    if (!select)
        return;
    // Cut out before the answer moves into the data set, so that it is never held twice.
    const std::string serverMessage = extractServerMessage(answer);
    try {
        setXmlData(std::move(answer));
    } catch (const std::exception& failure) {
        showMessage(MessageKind::Error, applicationTitle(),
                    std::string(failure.what()) + "\r\r" + serverMessage, ButtonOk);
    }
}

} // namespace vek
