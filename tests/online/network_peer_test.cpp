// network::peer on loopback: start-up and connect error texts, messages both ways, shut-down, and
// the punch-through and proxy results as the online client sees them.
#include "raknet_test_endpoints.h"

#include "online/network_peer.h"
#include "online/network_udp_proxy_result_handler.h"
#include "online/router_port_mapping.h"
#include "raknet/nat_punchthrough_client.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/udp_proxy_coordinator.h"
#include "raknet/udp_proxy_server.h"
#include "stx/exceptions.h"
#include "stx/memfile.h"

#include <gtest/gtest.h>

#include <memory>

using namespace online_test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 leaves the choice of a free port to the system, so several peers can run side by side on
// one machine; the real port is read back through client_peer::address(). Four attempts at 50 ms
// intervals come to about 200 ms, which keeps attempts that nobody answers short.
network::peer_settings QuickSettings() {
    network::peer_settings settings;
    settings.local_port = 0;
    settings.connection_attempts = 4;
    settings.attempt_interval_ms = 50;
    settings.shutdown_wait_ms = 2000;
    return settings;
}

// A started wrapper with both plugins, as the online client keeps it.
class client_peer : public inbox_owner {
public:
    // Startup has to come first, since the lines after it work on the running rak_peer, and it
    // throws critical_exception when the peer can't start. Attaching both plugins here lets the
    // tests use nat_punchthrough_client and RequestForwarding at once; without the proxy client
    // RequestForwarding throws.
    explicit client_peer(const network::peer_settings& settings = QuickSettings()) : peer(settings) {
        peer.Startup();
        // A client_peer also plays the accepting side in these tests, and RakNet admits incoming
        // connections only up to this limit.
        peer.rak_peer->SetMaximumIncomingConnections(8);
        peer.AttachNatPunchthrough();
        peer.AttachUdpProxy();
    }
    // This override lets a client_peer be handed to PumpUntil and ConnectAndWait next to plain
    // test_endpoint objects.
    RakNet::RakPeerInterface& rak() override { return *peer.rak_peer; }
    // Builds the loopback address from the port actually bound, because the port in the settings
    // is usually 0. It relies on the constructor having started the peer.
    RakNet::SystemAddress address() const {
        return RakNet::SystemAddress("127.0.0.1", peer.rak_peer->GetMyBoundAddress().GetPort());
    }
    RakNet::RakNetGUID guid() const { return peer.rak_peer->GetMyGUID(); }

    network::peer peer;
};

// The peer lives only for this call. A start that unexpectedly succeeds comes back as "started",
// so the caller's text comparison fails with a readable value; an exception of another type passes
// through and fails the test.
std::string StartupError(const network::peer_settings& settings) {
    network::peer peer(settings);
    try {
        peer.Startup();
    } catch (const stx::critical_exception& e) {
        return e.message();
    }
    return "started";
}

} // namespace

TEST(NetworkPeer, ASecondStartOnABusyPortRaisesTheStartupText) {
    client_peer first;
    network::peer_settings samePort = QuickSettings();
    // The port of the running first peer is reused, so the bind of the second one must collide
    // with it.
    samePort.local_port = first.address().GetPort();
    EXPECT_EQ(StartupError(samePort), "raknet peer failed to start SOCKET_PORT_ALREADY_IN_USE");
    // These settings go back to port 0, so the busy port can't be what stops this start; only the
    // connection limit of zero can.
    network::peer_settings noConnections = QuickSettings();
    noConnections.max_connections = 0;
    EXPECT_EQ(StartupError(noConnections), "raknet peer failed to start INVALID_MAX_CONNECTIONS");
    EXPECT_THROW(first.peer.Startup(), stx::critical_exception) << "already started";
}

TEST(NetworkPeer, ConnectSetsTheLastErrorTextOfAnAttemptThatCannotStart) {
    client_peer client, server;
    struct row {
        std::string host;
        uint16_t port;
        const char* expected;
    };
    // The expected texts are compared letter by letter, spelling included, so changing a text in
    // the wrapper means changing it here.
    const row rows[] = {
        {"", server.address().GetPort(), "invalide parameter"},
        {"127.0.0.1", 0, "invalide parameter"},
        {"no-such-host.invalid", server.address().GetPort(), "can not resolve domain name"},
    };
    for (const row& r : rows) {
        // Two neighbouring rows expect the same text. Without clearing, the text left by the first
        // could satisfy the check of the second even if Connect set nothing.
        client.peer.last_error.clear();
        EXPECT_FALSE(client.peer.Connect(r.host, r.port)) << r.host << "|" << r.port;
        EXPECT_EQ(client.peer.last_error, r.expected) << r.host << "|" << r.port;
    }
    // The silent host never answers, so the first attempt is still pending when the second call
    // asks for the same endpoint straight after it.
    silent_host silent;
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", silent.port()));
    EXPECT_FALSE(client.peer.Connect("127.0.0.1", silent.port()));
    EXPECT_EQ(client.peer.last_error, "connection attempt already in progress");
    ASSERT_TRUE(client.peer.Connect(server.address()));
    // Being connected is decided by the answer, not by the call, so the acceptance must arrive
    // before the next Connect can report "already connected".
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return client.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED); }));
    EXPECT_FALSE(client.peer.Connect(server.address()));
    EXPECT_EQ(client.peer.last_error, "already connected");
    // This client has neither a connection nor a pending attempt to port 9, so a new attempt
    // starts. True only means started; whether anyone answers would be told later by a notice.
    EXPECT_TRUE(client.peer.Connect("127.0.0.1", 9));
    EXPECT_EQ(client.peer.last_error, "already connected") << "a started attempt leaves the text alone";
}

TEST(NetworkPeer, ExchangesMessagesAndWritersInBothDirectionsAndClosesWithNotice) {
    client_peer client, server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    stx::memfile::writer message;
    // The first byte is the identifier that Find and Count look for, and the rest is payload.
    const uint8_t bytes[] = {140, 'h', 'i'};
    message.write(bytes, sizeof bytes);
    client.peer.Send(server.guid(), message);
    stx::memfile::writer empty;
    client.peer.Send(server.guid(), empty); // nothing goes out for an empty writer
    // With a length of 1 only the identifier travels, so the client must receive exactly {140} and
    // none of the payload behind it in the array.
    server.peer.Send(client.guid(), bytes, 1);
    client.peer.Send(RakNet::RakNetGUID(12345), bytes, sizeof bytes); // an unknown GUID: ignored
    // The two directions finish independently, so the wait ends only when both messages are in.
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return server.Find(140) && client.Find(140); }));
    EXPECT_EQ(server.Find(140)->bytes, std::vector<uint8_t>(bytes, bytes + 3));
    EXPECT_EQ(server.Find(140)->guid, client.guid());
    EXPECT_EQ(client.Find(140)->bytes, std::vector<uint8_t>{140});

    client.peer.CloseConnection(server.guid());
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION); }));
    EXPECT_EQ(server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION)->from, client.address());
    // Counted after the closing notice has come through: of the client's three sends only the
    // first may have reached the server, so a second 140 would mean that the empty writer or the
    // unknown GUID sent something.
    EXPECT_EQ(server.Count(140), 1u);
}

TEST(NetworkPeer, ReleasingThePeerIsQuickWhenTheOtherSideAnswers) {
    client_peer server;
    network::peer_settings settings = QuickSettings();
    // A release that waited out this bound would take 30 seconds, so the limit of two seconds
    // below clearly tells an early return from a full wait.
    settings.shutdown_wait_ms = 30000; // the game's bound
    // Held by pointer so that the test chooses the moment of destruction and can time it.
    auto client = std::make_unique<client_peer>(settings);
    ASSERT_TRUE(ConnectAndWait(*client, server, server.address()));
    const auto start = Clock::now();
    // This thread pumps nobody while the client is being destroyed, so the server's confirmation
    // can't depend on PumpUntil being called. The server's notice is collected only afterwards.
    client.reset();
    EXPECT_LT(Clock::now() - start, 2s);
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION); }));
}

TEST(NetworkPeer, PluginsAttachOnceAndForwardingNeedsTheProxyClient) {
    // This peer is never started: the attach calls and the missing-plugin check work before
    // Startup too.
    network::peer peer(QuickSettings());
    // The inner handler checks the text and throws again, because EXPECT_THROW has to see the
    // exception itself to check its type.
    EXPECT_THROW(
        {
            try {
                peer.RequestForwarding(RakNet::SystemAddress("127.0.0.1", 1),
                                       RakNet::SystemAddress("127.0.0.1", 2));
            } catch (const stx::critical_exception& e) {
                EXPECT_EQ(e.message(), "udp_proxy_client not started");
                throw;
            }
        },
        stx::critical_exception);
    peer.AttachNatPunchthrough();
    peer.AttachUdpProxy();
    // The raw pointers are kept only to compare identity. A second attach that replaced an object
    // would leave users of the old one with a dangling pointer.
    const auto* nat = peer.nat_punchthrough_client.get();
    const auto* proxy = peer.udp_proxy_client.get();
    const auto* handler = peer.proxy_result_handler.get();
    peer.AttachNatPunchthrough();
    peer.AttachUdpProxy();
    EXPECT_EQ(peer.nat_punchthrough_client.get(), nat);
    EXPECT_EQ(peer.udp_proxy_client.get(), proxy);
    EXPECT_EQ(peer.proxy_result_handler.get(), handler);
    // Attaching also ties the plugin to the peer it will send through.
    EXPECT_EQ(peer.nat_punchthrough_client->GetRakPeerInterface(), peer.rak_peer);
}

// The flag decides whether the port follows the host after a bar. The unassigned values give their
// names instead of numbers, and for the address that holds even when the port is asked for.
TEST(NetworkPeer, TextFormsForLogLines) {
    EXPECT_EQ(network::ToString(RakNet::SystemAddress("127.0.0.1", 30844), true), "127.0.0.1|30844");
    EXPECT_EQ(network::ToString(RakNet::SystemAddress("127.0.0.1", 30844), false), "127.0.0.1");
    EXPECT_EQ(network::ToString(RakNet::UNASSIGNED_SYSTEM_ADDRESS, true), "UNASSIGNED_SYSTEM_ADDRESS");
    EXPECT_EQ(network::ToString(RakNet::RakNetGUID(987654321)), "987654321");
    EXPECT_EQ(network::ToString(RakNet::UNASSIGNED_RAKNET_GUID), "UNASSIGNED_RAKNET_GUID");
}

// The game server's side on loopback: facilitator and proxy coordinator in one endpoint, a proxy
// server logged in to it, and two players connected to it.
class MatchConnections : public ::testing::Test {
protected:
    // Both plugins and the login password are in place before anyone connects. The password must
    // match the one StartProxy logs in with.
    void SetUp() override {
        server.rak().AttachPlugin(&facilitator);
        server.rak().AttachPlugin(&coordinator);
        coordinator.SetRemoteLoginPassword("relay secret");
        for (client_peer* player : {&first, &second}) {
            ASSERT_TRUE(ConnectAndWait(*player, server, server.address()));
            auto* configuration = player->peer.nat_punchthrough_client->GetPunchthroughConfiguration();
            // Five attempts 20 ms apart let a hopeless punch end after roughly 100 ms instead of
            // stretching the failure tests.
            configuration->punchAttempts = 5;
            configuration->timeBetweenPunchAttempts = 20;
        }
    }

    // Kept out of SetUp because some tests need a coordinator without any proxy server. The number
    // of relays can be lowered to 1 to make the proxy server run full.
    void StartProxy(unsigned relays = 8) {
        relay.rak().AttachPlugin(&relayServer);
        relayServer.SetMaxForwardEntries(relays);
        // The connection must exist before the login, which is sent to the coordinator over it.
        ASSERT_TRUE(ConnectAndWait(relay, server, server.address()));
        ASSERT_TRUE(relayServer.LoginToCoordinator("relay secret", server.address()));
        // A true result from LoginToCoordinator doesn't mean the login was accepted, so both sides
        // are pumped before a test asks for forwarding.
        PumpFor({&relay, &server}, 50ms); // the login reaches the coordinator
    }

    // Members are destroyed in reverse order, so the plugins would go before the endpoints they
    // are attached to, leaving those with pointers to dead objects. The relay's plugin is detached
    // here even in tests that never attached it.
    void TearDown() override {
        relay.rak().DetachPlugin(&relayServer);
        server.rak().DetachPlugin(&facilitator);
        server.rak().DetachPlugin(&coordinator);
    }

    // Waits for the notice with that identifier on the first player and returns it.
    const received_packet& Await(uint8_t id) {
        // All four endpoints are pumped because a result may depend on messages between the
        // others. The condition searches the whole inbox, so an older notice with the same
        // identifier ends the wait at once; tests that repeat a request clear the inbox first.
        const bool arrived = PumpUntil({&first, &second, &server, &relay}, [&] { return first.Find(id); });
        EXPECT_TRUE(arrived) << "notice " << int(id);
        // ASSERT can't be used in a function that returns a value, so a missing notice is recorded
        // as a failure and the caller gets this static packet, to which a reference stays valid.
        static const received_packet none;
        return arrived ? *first.Find(id) : none;
    }

    test_endpoint server;
    // The argument is the limit of incoming connections: the relay only connects outwards, to the
    // server.
    test_endpoint relay{0};
    RakNet::NatPunchthroughServer facilitator;
    RakNet::UDPProxyCoordinator coordinator;
    RakNet::UDPProxyServer relayServer;
    client_peer first, second;
};

TEST_F(MatchConnections, PunchThroughSucceedsOnBothSidesWithThePartnerAsSender) {
    // The partner is named by GUID and the address is the facilitator's, which must already be
    // connected to both players.
    ASSERT_TRUE(first.peer.nat_punchthrough_client->OpenNAT(second.guid(), server.address()));
    const received_packet& punched = Await(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    // The byte after the identifier tells the roles apart: 1 on the side that called OpenNAT, 0 on
    // its partner.
    EXPECT_EQ(punched.bytes, (std::vector<uint8_t>{RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED, 1}));
    EXPECT_EQ(punched.guid, second.guid());
    EXPECT_EQ(punched.from, second.address());
    ASSERT_TRUE(PumpUntil({&first, &second, &server},
                          [&] { return second.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED); }));
    const received_packet* other = second.Find(RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
    EXPECT_EQ(other->bytes[1], 0) << "the side that did not ask";
    EXPECT_EQ(other->guid, first.guid());
    // The punched address is the one to connect to.
    ASSERT_TRUE(ConnectAndWait(first, second, punched.from));
}

TEST_F(MatchConnections, PunchThroughFailuresNameTheTarget) {
    const RakNet::RakNetGUID stranger(0xABCDEF);
    // The facilitator is connected, so the request goes out and OpenNAT returns true; that the
    // target is unknown comes back later as a notice.
    ASSERT_TRUE(first.peer.nat_punchthrough_client->OpenNAT(stranger, server.address()));
    const received_packet& notConnected = Await(RakNet::ID_NAT_TARGET_NOT_CONNECTED);
    EXPECT_EQ(notConnected.bytes, (std::vector<uint8_t>{RakNet::ID_NAT_TARGET_NOT_CONNECTED, 1}));
    EXPECT_EQ(notConnected.guid, stranger);

    // A target without the punch-through client never answers the pings.
    test_endpoint deaf(0);
    ASSERT_TRUE(ConnectAndWait(deaf, server, server.address()));
    // Both calls return true. The second finds the first still running, and its refusal arrives as
    // a notice while the first punch goes on until its attempts are used up.
    ASSERT_TRUE(first.peer.nat_punchthrough_client->OpenNAT(deaf.guid(), server.address()));
    ASSERT_TRUE(first.peer.nat_punchthrough_client->OpenNAT(deaf.guid(), server.address()));
    EXPECT_EQ(Await(RakNet::ID_NAT_ALREADY_IN_PROGRESS).guid, deaf.guid());
    const received_packet& failed = Await(RakNet::ID_NAT_PUNCHTHROUGH_FAILED);
    EXPECT_EQ(failed.guid, deaf.guid());
    EXPECT_EQ(failed.from, deaf.address());
    // Here the first player has no connection to the given facilitator, so OpenNAT fails directly
    // and no notice is needed.
    EXPECT_FALSE(
        first.peer.nat_punchthrough_client->OpenNAT(deaf.guid(), RakNet::SystemAddress("127.0.0.1", 9)))
        << "no facilitator at that address";
}

TEST_F(MatchConnections, LosingTheTargetWhilePunchingEndsInConnectionToTargetLost) {
    // A target without the punch-through client never answers, so the punch runs until it leaves.
    first.peer.nat_punchthrough_client->GetPunchthroughConfiguration()->punchAttempts = 100;
    // With 100 attempts at 20 ms the punch lasts about two seconds, long enough for the target to
    // leave in the middle of it.
    test_endpoint deaf(0);
    ASSERT_TRUE(ConnectAndWait(deaf, server, server.address()));
    // Must exist before OpenNAT, or the line awaited below could be written before anything
    // captures it.
    captured_log log;
    ASSERT_TRUE(first.peer.nat_punchthrough_client->OpenNAT(deaf.guid(), server.address()));
    // The target has no plugin to take the facilitator's message and logs it as dropped. That line
    // is the sign that the punch is under way; closing earlier would test a target that was never
    // contacted.
    ASSERT_TRUE(PumpUntil({&first, &server, &deaf}, [&] {
        return log.Contains("dropped plugin message 112");
    })) << "the facilitator started both sides";
    deaf.rak().CloseConnection(server.address(), true);
    const received_packet& lost = Await(RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST);
    EXPECT_EQ(lost.bytes, (std::vector<uint8_t>{RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST, 1}));
    EXPECT_EQ(lost.guid, deaf.guid());
    // The lost target ends the punch with one kind of notice, not with a failure notice as well.
    EXPECT_EQ(first.Count(RakNet::ID_NAT_PUNCHTHROUGH_FAILED), 0u);
    EXPECT_TRUE(server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION)) << "the application still hears of it";
}

TEST_F(MatchConnections, ProxyForwardingGivesTheProxyAddressAndCarriesTheConnection) {
    StartProxy();
    // The first address is the coordinator's and the second the system to be reached through the
    // proxy.
    ASSERT_TRUE(first.peer.RequestForwarding(server.address(), second.address()));
    const received_packet& accepted = Await(network::ID_REQUEST_FORWARD_ACCEPTED);
    // One identifier byte and a 20-byte address record make 21. This is an ASSERT because the read
    // below goes through those 20 bytes.
    ASSERT_EQ(accepted.bytes.size(), 21u);
    EXPECT_TRUE(accepted.local);
    EXPECT_EQ(accepted.from, second.address()) << "the target is the sender";
    RakNet::SystemAddress proxy;
    ASSERT_TRUE(RakNet::ReadAddressRecord(accepted.bytes.data() + 1, 20, proxy));
    EXPECT_EQ(proxy.ToString(false), "127.0.0.1");
    // The forwarding has a port of its own, apart from the one on which the relay talks to the
    // coordinator.
    EXPECT_NE(proxy.GetPort(), relay.port());

    // SetUp already left a connection acceptance from the server in the first player's inbox;
    // without clearing it, the wait below could end before the proxy connection exists.
    first.inbox.clear();
    second.inbox.clear();
    ASSERT_TRUE(first.peer.Connect(proxy));
    ASSERT_TRUE(PumpUntil({&first, &second, &server, &relay}, [&] {
        return first.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED) &&
               second.Find(RakNet::ID_NEW_INCOMING_CONNECTION);
    }));
    // The GUIDs are those of the two players, although the second one sees the proxy's address as
    // the sender. Identify the partner by GUID, not by address.
    EXPECT_EQ(first.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED)->guid, second.guid());
    EXPECT_EQ(second.Find(RakNet::ID_NEW_INCOMING_CONNECTION)->guid, first.guid());
    EXPECT_EQ(second.Find(RakNet::ID_NEW_INCOMING_CONNECTION)->from, proxy);
    const uint8_t input[] = {146, 1, 2, 3};
    first.peer.Send(second.guid(), input, sizeof input);
    ASSERT_TRUE(PumpUntil({&first, &second, &server, &relay}, [&] { return second.Find(146); }));
    EXPECT_EQ(second.Find(146)->bytes, std::vector<uint8_t>(input, input + 4));
}

TEST_F(MatchConnections, ProxyFailuresGiveTheirReasonsWithTheTargetAsSender) {
    // StartProxy hasn't run yet, so the coordinator has no proxy server to offer.
    ASSERT_TRUE(first.peer.RequestForwarding(server.address(), second.address()));
    const received_packet& noServers = Await(network::ID_REQUEST_FORWARD_FAILED);
    EXPECT_EQ(noServers.bytes, (std::vector<uint8_t>{254, network::forward_no_servers_online}));
    EXPECT_EQ(noServers.from, second.address());

    StartProxy(1);
    const RakNet::SystemAddress absent("127.0.0.1", 9);
    struct row {
        RakNet::SystemAddress target;
        uint8_t reason;
    };
    // The order of the rows matters: the second takes the only relay, and the third repeats the
    // same pair while that forwarding is running. A reason of 0 stands for success.
    const row rows[] = {
        {absent, network::forward_recipient_not_connected},
        {second.address(), 0}, // takes the only relay
        {second.address(), network::forward_in_progress},
    };
    for (const row& r : rows) {
        // Two rows end in the same failure identifier, and Await would return the older notice.
        first.inbox.clear();
        ASSERT_TRUE(first.peer.RequestForwarding(server.address(), r.target));
        const uint8_t id =
            r.reason ? network::ID_REQUEST_FORWARD_FAILED : network::ID_REQUEST_FORWARD_ACCEPTED;
        const received_packet& result = Await(id);
        EXPECT_EQ(result.from, r.target);
        if (r.reason) {
            EXPECT_EQ(result.bytes, (std::vector<uint8_t>{254, r.reason}));
        }
    }
    first.inbox.clear();
    // The reversed pair counts as a new forwarding rather than the running one, so it needs a
    // second relay and is told that all servers are busy.
    ASSERT_TRUE(second.peer.RequestForwarding(server.address(), first.address()));
    // Await looks only in the first player's inbox, and this answer goes to the second.
    ASSERT_TRUE(PumpUntil({&first, &second, &server, &relay}, [&] { return second.Find(254); }));
    EXPECT_EQ(second.Find(254)->bytes, (std::vector<uint8_t>{254, network::forward_all_servers_busy}));
    EXPECT_EQ(second.Find(254)->from, first.address());
}

TEST_F(MatchConnections, AProxyServerWithTheWrongPasswordIsNotUsed) {
    // StartProxy would log in with the right password, so its steps are done by hand here.
    relay.rak().AttachPlugin(&relayServer);
    ASSERT_TRUE(ConnectAndWait(relay, server, server.address()));
    captured_log log;
    // True again only says that the login was sent; the refusal shows in the log, and the player
    // is told the same as if no proxy server existed.
    ASSERT_TRUE(relayServer.LoginToCoordinator("guess", server.address()));
    ASSERT_TRUE(first.peer.RequestForwarding(server.address(), second.address()));
    EXPECT_EQ(Await(network::ID_REQUEST_FORWARD_FAILED).bytes,
              (std::vector<uint8_t>{254, network::forward_no_servers_online}));
    EXPECT_TRUE(log.Contains("RakNet: refused proxy server login"));
}
