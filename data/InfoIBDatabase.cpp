#include "data/InfoIBDatabase.h"

#include "data/InfoIBResources.h"
#include "platform/core/base/Exception.h"
#include "platform/core/base/MessageSeam.h"
#include "platform/core/http/HttpClient.h"
#include "platform/core/text/AsciiCase.h"
#include "platform/core/text/IniFile.h"
#include "protocol/RequestLimits.h"
#include "protocol/WebProtocol.h"

#include <string>
#include <vector>

namespace vek {
TInfoIBDatabase::TInfoIBDatabase(TComponent* owner)
    : TIBDatabase(owner), m_infoMultiTierProps(std::make_unique<TInfoMultiTierProps>()),
      m_loginConnectLimit(kDefaultConnectLimit), m_loginStallLimit(kDefaultStallLimit)
{
}

TInfoIBDatabase::~TInfoIBDatabase()
{
    try {
        // Virtual calls made from here still reach this class's overrides and its settings record;
        // once the base destructor runs they no longer would.
        setConnected(false);
    } catch (const std::exception&) {
        // A destructor reports nothing; the base releases the attachment it still holds.
    }
}

void TInfoIBDatabase::setInfoMultiTierProps(const TInfoMultiTierProps* props)
{
    if (!props)
        throw EConvertError(
            formatMessage("Cannot assign a %s to a %s", {"nil", TInfoMultiTierProps::className()}));
    // Copied by value into the existing record, so pointers handed out by infoMultiTierProps()
    // stay valid.
    m_infoMultiTierProps->assign(*props);
}

void TInfoIBDatabase::setRequestLimits(std::chrono::milliseconds connect,
                                       std::chrono::milliseconds stall)
{
    // Only stored here: webLogin hands both to the client it builds, so a change counts from the
    // next login.
    m_loginConnectLimit = connect;
    m_loginStallLimit = stall;
}

void TInfoIBDatabase::loadRegProps()
{
    if (!m_useRegProps)
        return;
    using namespace resources;
    const IniFile settings(IniFile::settingsPath());
    TInfoMultiTierProps& props = *m_infoMultiTierProps;
    // A missing key overwrites what was set in code: a proxy port of 8080 becomes 0 when the file
    // has none. The module names are not read here and keep their values.
    props.setActive(settings.readBool(kGeneralSection, kWebServerActive, false));
    props.setShowWait(settings.readBool(kGeneralSection, kWebServerShowWait, false));
    props.setURL(settings.readString(kGeneralSection, kURLBase, {}));
    props.setUseProxy(settings.readBool(kGeneralSection, kProxyEnabled, false));
    props.setProxyHost(settings.readString(kGeneralSection, kProxyHost, {}));
    props.setProxyPort(settings.readInteger(kGeneralSection, kProxyPorta, 0));
    props.setProxyUser(settings.readString(kGeneralSection, kProxyUsuario, {}));
    props.setProxyPass(settings.readString(kGeneralSection, kProxySenha, {}));
}

void TInfoIBDatabase::doConnect()
{
    // Must precede the webMode() test, because the reload may switch the mode this very connect
    // uses.
    loadRegProps();
    if (!webMode()) {
        TIBDatabase::doConnect();
        return;
    }
    webLogin();
}

void TInfoIBDatabase::webLogin()
{
    const std::vector<std::string> fields = {
        "db=" + databaseName(),
        "u=" + paramValue(params(), "user_name"),
        "p=" + paramValue(params(), "password"),
    };
    std::string answer = "true";
    if (m_alwaysConnected) {
        // A fresh client with its defaults: the login never goes through the proxy.
        HttpClient client;
        // A server that accepts and never answers would otherwise hold the screen for good.
        client.setConnectTimeout(m_loginConnectLimit);
        client.setStallTimeout(m_loginStallLimit);
        client.setAnswerLimit(answerLimitSetting());
        const TInfoMultiTierProps& props = *m_infoMultiTierProps;
        answer = client.post(props.url() + "/" + props.webServer() + resources::kLoginPath, fields);
    }
    const std::string lowered = asciiLower(answer);
    // Assigned only after the post returned, so a transport failure leaves the flag as it was.
    // Letter case is ignored but the whole answer must match: "TRUE" logs in, "true" with text
    // after it does not.
    m_webConnected = lowered == "true";
    if (lowered == "false") {
        showMessage(MessageKind::Error, applicationTitle(),
                    std::string(resources::kLoginRefused) + "\r" + answer, ButtonOk);
    }
}

void TInfoIBDatabase::doDisconnect()
{
    if (webMode()) {
        m_webConnected = false;
        return;
    }
    TIBDatabase::doDisconnect();
}

bool TInfoIBDatabase::getConnected() const
{
    // After Active is changed this reports the state of the new mode, not of the one last
    // connected.
    return webMode() ? m_webConnected : TIBDatabase::getConnected();
}

TInfoIBTransaction::TInfoIBTransaction(TComponent* owner) : TIBTransaction(owner) {}

TInfoIBTransaction::~TInfoIBTransaction() = default;

bool TInfoIBTransaction::active() const
{
    const auto* database = dynamic_cast<const TInfoIBDatabase*>(defaultDatabase());
    // Without a default database the cast gives null, and the question goes to inTransaction().
    if (database && database->webMode())
        return false;
    return inTransaction();
}

void TInfoIBTransaction::setActive(bool value)
{
    auto* database = dynamic_cast<TInfoIBDatabase*>(defaultDatabase());
    if (!database) {
        TIBTransaction::setActive(value);
        return;
    }
    if (database->webMode()) {
        TIBTransaction::setActive(false);
        return;
    }
    if (!database->connected())
        database->setConnected(true);
    TIBTransaction::setActive(value);
}

} // namespace vek
