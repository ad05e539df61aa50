#pragma once

#include "platform/core/base/TComponent.h"

#include <functional>
#include <vector>

namespace vek {

/// What a data set registered with a connection hears of it.
class ConnectionClient
{
public:
    virtual ~ConnectionClient() = default;
    /// Called after the connection came up (connecting true) and before it goes down (false).
    virtual void connectionChanged(bool connecting) = 0;
    /// Called when the connection is destroyed with the client still registered: the client
    /// lets go of it without calling it again (it is unregistered already).
    virtual void connectionDestroyed() {}
};

/// The connection base: the write of Connected runs the before and after events, the
/// notification of the registered clients and the three virtual operations below.
class TCustomConnection : public TComponent
{
public:
    using Event = std::function<void(TCustomConnection&)>;

    explicit TCustomConnection(TComponent* owner);
    ~TCustomConnection() override;

    const char* className() const override { return "TCustomConnection"; }

    /// What getConnected answers.
    bool connected() const { return getConnected(); }

    /// Connects or disconnects. While loading, true is only remembered (loaded() connects) and
    /// false forgets that request and disconnects. Nothing happens when value equals
    /// connected(). True: before-connect, doConnect, clients told, after-connect. False:
    /// before-disconnect, clients told, doDisconnect, after-disconnect. Failures of doConnect
    /// and doDisconnect propagate, and the events after them do not run.
    void setConnected(bool value);
    void open() { setConnected(true); }
    void close() { setConnected(false); }

    Event beforeConnect;
    Event afterConnect;
    Event beforeDisconnect;
    Event afterDisconnect;

    /// Clients are not owned; a client unregisters before it is destroyed. Those still
    /// registered when the connection is destroyed hear connectionDestroyed.
    void registerClient(ConnectionClient* client);
    void unregisterClient(ConnectionClient* client);

protected:
    virtual void doConnect() {}
    virtual void doDisconnect() {}
    virtual bool getConnected() const = 0;
    void loaded() override;

private:
    void notifyClients(bool connecting);

    std::vector<ConnectionClient*> m_clients;
    bool m_streamedConnected = false;
};

} // namespace vek
