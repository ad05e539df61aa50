/*
 * Switches a connection on and off through doConnect and doDisconnect, with events around them,
 * and tells the registered clients of each change. A request to connect while the component is
 * loading is only noted, and loaded carries it out.
 */
#include "platform/core/firebird/TCustomConnection.h"

#include <algorithm>

namespace vek {

TCustomConnection::TCustomConnection(TComponent* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection()
{
    // The list is emptied before anyone is told, so a client that unregisters in response does not
    // disturb this walk.
    const std::vector<ConnectionClient*> clients = std::move(m_clients);
    m_clients.clear();
    for (ConnectionClient* client : clients)
        client->connectionDestroyed();
}

void TCustomConnection::setConnected(bool value)
{
    if (loading() && value) {
        m_streamedConnected = true;
        return;
    }
    // A later false during loading takes back the noted request.
    if (loading())
        m_streamedConnected = false;
    if (value == getConnected())
        return;
    if (value) {
        if (beforeConnect)
            beforeConnect(*this);
        doConnect();
        notifyClients(true);
        if (afterConnect)
            afterConnect(*this);
    } else {
        if (beforeDisconnect)
            beforeDisconnect(*this);
        // Clients are told before the disconnect but after the connect, so both times the
        // connection is still usable to them.
        notifyClients(false);
        doDisconnect();
        if (afterDisconnect)
            afterDisconnect(*this);
    }
}

void TCustomConnection::registerClient(ConnectionClient* client)
{
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void TCustomConnection::unregisterClient(ConnectionClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

void TCustomConnection::loaded()
{
    if (m_streamedConnected) {
        m_streamedConnected = false;
        setConnected(true);
    }
}

void TCustomConnection::notifyClients(bool connecting)
{
    // A client may unregister while it is told; walk a copy.
    const std::vector<ConnectionClient*> clients = m_clients;
    for (ConnectionClient* client : clients)
        client->connectionChanged(connecting);
}

} // namespace vek
