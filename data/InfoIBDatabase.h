#pragma once

#include "data/InfoIBClasses.h"
#include "platform/core/firebird/TIBDatabase.h"
#include "platform/core/firebird/TIBTransaction.h"

#include <chrono>
#include <memory>

namespace vek {

/// The database component: connects directly through the database client, or in web-server
/// mode logs in to the product family's web server. The mode is InfoMultiTierProps.Active at
/// the moment of each operation; with UseRegProps on, every connect first reloads the settings
/// from the settings file (IniFile::settingsPath()).
class TInfoIBDatabase : public TIBDatabase
{
public:
    explicit TInfoIBDatabase(TComponent* owner);
    /// Disconnects through setConnected(false) (failures are dropped), then frees the settings.
    ~TInfoIBDatabase() override;

    const char* className() const override { return "TInfoIBDatabase"; }

    /// The owned settings record; never replaced.
    TInfoMultiTierProps* infoMultiTierProps() { return m_infoMultiTierProps.get(); }
    const TInfoMultiTierProps* infoMultiTierProps() const { return m_infoMultiTierProps.get(); }
    /// Copies the settings of props into the owned record. A null props throws EConvertError
    /// "Cannot assign a nil to a TInfoMultiTierProps".
    void setInfoMultiTierProps(const TInfoMultiTierProps* props);

    bool alwaysConnected() const { return m_alwaysConnected; }
    void setAlwaysConnected(bool value) { m_alwaysConnected = value; }
    bool useRegProps() const { return m_useRegProps; }
    void setUseRegProps(bool value) { m_useRegProps = value; }

    /// Whether web-server mode is on now.
    bool webMode() const { return m_infoMultiTierProps->active(); }

    /// When UseRegProps is on, reads the eight keys of section "General" of the settings file
    /// into the settings record; a missing file, section or key gives the key's default.
    void loadRegProps();

    /// Limits of the login request, as the data set's requests have them: establishing the
    /// connection, and the longest stretch in which no byte arrives (whole seconds, rounded
    /// up). Zero turns a limit off. By default 30 seconds to connect and 5 minutes of silence.
    /// Its answer is held within the answer limit (answerLimitSetting()).
    void setRequestLimits(std::chrono::milliseconds connect, std::chrono::milliseconds stall);

protected:
    /// loadRegProps; then in direct mode the base's attach (its failures propagate), in
    /// web-server mode the login: with AlwaysConnected a POST of db, u, p to URL + "/" +
    /// WebServer + "/login", without it no request and the answer "true". Logged in when the
    /// answer, lowered, is "true"; "false" shows the refusal box and returns normally. Transport
    /// failures (EHttpError) propagate.
    void doConnect() override;
    void doDisconnect() override;
    bool getConnected() const override;

private:
    void webLogin();

    std::unique_ptr<TInfoMultiTierProps> m_infoMultiTierProps;
    bool m_webConnected = false;
    bool m_alwaysConnected = false;
    bool m_useRegProps = true;
    std::chrono::milliseconds m_loginConnectLimit;
    std::chrono::milliseconds m_loginStallLimit;
};

/// The transaction component: never in progress through this class while its database is a
/// TInfoIBDatabase in web-server mode; in direct mode it connects its database first.
class TInfoIBTransaction : public TIBTransaction
{
public:
    explicit TInfoIBTransaction(TComponent* owner);
    ~TInfoIBTransaction() override;

    const char* className() const override { return "TInfoIBTransaction"; }

    /// False when the default database is a TInfoIBDatabase in web-server mode; otherwise
    /// whether a transaction is in progress. Hides the base's, as a redeclared property does.
    bool active() const;
    /// Web-server mode: the base's write with false, whatever value is. Direct mode with a
    /// TInfoIBDatabase: connects it when it is not connected (its failures propagate), then
    /// the base's write with value. Any other database: the base's write.
    void setActive(bool value);
};

} // namespace vek
