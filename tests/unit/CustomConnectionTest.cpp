/*
 * Checks the order in which a connection runs its events, its clients and its own connect and
 * disconnect steps, and what a refusal, an exception or loading does to that order. A recording
 * subclass writes a word to a log at each step, and the tests compare the log with the expected
 * sequence. The last test covers the ownership of components, on which the loading test relies to
 * free its connections.
 */
#include "platform/core/firebird/TCustomConnection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vek::TComponent;
using vek::TCustomConnection;

// A connection that records the order of everything its Connected write runs.
class RecordingConnection : public TCustomConnection, public vek::ConnectionClient
{
public:
    explicit RecordingConnection(TComponent* owner = nullptr) : TCustomConnection(owner)
    {
        // The four handlers keep a pointer to this object, so they are valid only as long as it
        // lives and must not be handed to another connection.
        beforeConnect = [this](TCustomConnection&) { log.push_back("beforeConnect"); };
        afterConnect = [this](TCustomConnection&) { log.push_back("afterConnect"); };
        beforeDisconnect = [this](TCustomConnection&) { log.push_back("beforeDisconnect"); };
        afterDisconnect = [this](TCustomConnection&) { log.push_back("afterDisconnect"); };
        registerClient(this);
    }
    // The ConnectionClient base is destroyed before the TCustomConnection base, so without this
    // the connection would still list a client that no longer exists.
    ~RecordingConnection() override { unregisterClient(this); }

    void connectionChanged(bool connecting) override
    {
        log.push_back(connecting ? "clientsUp" : "clientsDown");
    }

    std::vector<std::string> log;
    // The only state behind getConnected; the two do... methods set it, and setConnected compares
    // against it to decide whether there is work.
    bool up = false;
    bool refuse = false; ///< doConnect returns without connecting, like a refused login
    bool fail = false;   ///< doConnect throws

protected:
    void doConnect() override
    {
        // Logged before the failure is raised, so an attempt that throws still shows in the log.
        log.push_back("doConnect");
        if (fail)
            throw std::runtime_error("no");
        up = !refuse;
    }
    void doDisconnect() override
    {
        log.push_back("doDisconnect");
        up = false;
    }
    bool getConnected() const override { return up; }
};

using Log = std::vector<std::string>;

TEST(CustomConnection, ConnectAndDisconnectRunTheirStepsInOrder)
{
    RecordingConnection connection;
    connection.setConnected(true);
    EXPECT_EQ(connection.log, (Log{"beforeConnect", "doConnect", "clientsUp", "afterConnect"}));
    connection.log.clear();
    // Clients hear of the disconnect before doDisconnect runs, so they can still use the
    // connection; on connect they hear after doConnect.
    connection.setConnected(false);
    EXPECT_EQ(connection.log,
              (Log{"beforeDisconnect", "clientsDown", "doDisconnect", "afterDisconnect"}));
}

TEST(CustomConnection, WritingTheCurrentStateDoesNothing)
{
    RecordingConnection connection;
    connection.setConnected(false);
    connection.setConnected(true);
    connection.log.clear();
    connection.setConnected(true);
    EXPECT_TRUE(connection.log.empty());
}

TEST(CustomConnection, RefusedConnectStillTellsClientsAndRunsAgainNextTime)
{
    RecordingConnection connection;
    connection.refuse = true;
    connection.setConnected(true);
    // The refusal left the connection down, so this second write is again a change and runs the
    // full sequence.
    connection.setConnected(true);
    EXPECT_EQ(connection.log, (Log{"beforeConnect", "doConnect", "clientsUp", "afterConnect",
                                   "beforeConnect", "doConnect", "clientsUp", "afterConnect"}));
}

TEST(CustomConnection, FailedConnectSkipsWhatFollows)
{
    RecordingConnection connection;
    connection.fail = true;
    EXPECT_THROW(connection.setConnected(true), std::runtime_error);
    EXPECT_EQ(connection.log, (Log{"beforeConnect", "doConnect"}));
}

TEST(CustomConnection, WhileLoadingConnectIsRememberedUntilLoaded)
{
    TComponent owner(nullptr);
    // The owner deletes it at the end of the test.
    auto* connection = new RecordingConnection(&owner);
    owner.beginLoading();
    connection->setConnected(true);
    // During loading the write is only noted; no event, not even beforeConnect, runs before
    // endLoading.
    EXPECT_TRUE(connection->log.empty());
    owner.endLoading();
    EXPECT_TRUE(connection->connected());

    auto* forgotten = new RecordingConnection(&owner);
    owner.beginLoading();
    forgotten->setConnected(true);
    // The later write cancels the remembered one, so endLoading has nothing to carry out.
    forgotten->setConnected(false);
    owner.endLoading();
    EXPECT_FALSE(forgotten->connected());
    EXPECT_TRUE(forgotten->log.empty());
}

// A client still registered when its connection goes hears it once; one that unregistered
// does not.
TEST(CustomConnection, ClientsStillRegisteredHearTheConnectionDestroyed)
{
    struct Client : vek::ConnectionClient
    {
        void connectionChanged(bool) override {}
        void connectionDestroyed() override { ++destroyed; }
        int destroyed = 0;
    } kept, gone;
    {
        // The inner block ends the connection's life while both clients still exist and can be
        // asked what they heard.
        RecordingConnection connection;
        connection.registerClient(&kept);
        connection.registerClient(&gone);
        connection.unregisterClient(&gone);
    }
    EXPECT_EQ(kept.destroyed, 1);
    EXPECT_EQ(gone.destroyed, 0);
}

TEST(Component, OwnerDestroysWhatItOwns)
{
    int destroyed = 0;
    struct Counted : TComponent
    {
        // The counter is a variable of the test, held by reference, because it has to outlive the
        // objects whose destruction it counts.
        Counted(TComponent* owner, int& counter) : TComponent(owner), m_counter(counter) {}
        ~Counted() override { ++m_counter; }
        int& m_counter;
    };
    {
        TComponent owner(nullptr);
        new Counted(&owner, destroyed);
        auto* early = new Counted(&owner, destroyed);
        delete early;
        // Deleting a component takes it off its owner's list; left there, it would be deleted a
        // second time along with the owner.
        EXPECT_EQ(owner.components().size(), 1u);
    }
    EXPECT_EQ(destroyed, 2);
}

} // namespace
