// Connections the accepting side refuses: banned addresses, wrong passwords, a system that is
// already connected, and systems of another protocol version, each with its notice.
#include "raknet_test_endpoints.h"

#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_wire.h"
#include "raknet/udp_forwarder.h"

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace online_test;
using namespace std::chrono_literals;

namespace {

// A bare ENet host on loopback that plays a system speaking another version of the peer's frames.
class raw_enet_host {
public:
    // The local port stays zero, so the system picks a free one and port() has to ask the socket
    // for it. ENet gets two peer slots, one channel and no bandwidth limits.
    raw_enet_host() {
        enet_initialize();
        ENetAddress local{};
        enet_address_set_host(&local, "127.0.0.1");
        host_ = enet_host_create(&local, 2, 1, 0, 0);
    }
    ~raw_enet_host() { enet_host_destroy(host_); }

    uint16_t port() const {
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        return bound.port;
    }
    // This only starts the handshake. Await has to see the CONNECT event before the returned peer
    // is used for sending.
    ENetPeer* Connect(uint16_t port) {
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        return enet_host_connect(host_, &address, 1, 0);
    }
    // Reliable delivery keeps a lost datagram from failing a test, and the flush puts the frame on
    // the wire now rather than at the next Await.
    void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    // Serves the host, and pumps the other side, until an event of that type; its bytes for a
    // received packet. False when none came within the wait.
    bool Await(ENetEventType type, inbox_owner& other, std::vector<uint8_t>* bytes = nullptr,
               ENetPeer** from = nullptr) {
        // Servicing with a zero wait never blocks, so PumpUntil can take turns between this host
        // and the other side. Events of another type are consumed and lost, so callers must await
        // them in the order they come: waiting for DISCONNECT first would discard a frame that
        // arrived before it. Events behind the matching one stay queued for the next call.
        return PumpUntil({&other}, [&] {
            ENetEvent event;
            while (enet_host_service(host_, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    if (type == ENET_EVENT_TYPE_RECEIVE && bytes)
                        bytes->assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    // ENet hands a received packet to the caller, so it is freed here whether or
                    // not its bytes were wanted, and only after they were copied.
                    enet_packet_destroy(event.packet);
                }
                if (event.type == type) {
                    if (from) *from = event.peer;
                    return true;
                }
            }
            return false;
        });
    }

private:
    ENetHost* host_ = nullptr;
};

// Only byte 1, the version, differs from a valid hello, so a refusal can have no other cause.
std::vector<uint8_t> HelloOfVersion(uint8_t version, uint64_t guid) {
    auto hello = RakNet::wire::MakeHello(guid);
    hello[1] = version;
    return hello;
}

} // namespace

// Each row prepares a server, lets a client dial it and names the one packet the client must get.
// The rows with an accepted connection guard against a server that refuses too much.
TEST(RakPeerRefusal, BannedAddressesAndWrongPasswordsAreRefusedWithTheirNotices) {
    struct row {
        const char* name;
        std::function<void(RakNet::RakPeerInterface&)> setUp;
        std::string password; // sent by the side that connects
        uint8_t expected;
    };
    const auto ban = [](const char* pattern) {
        return [pattern](RakNet::RakPeerInterface& server) { server.AddToBanList(pattern); };
    };
    // The length goes without the terminating zero, to match the size the client passes for its
    // own password.
    const auto require = [](const char* password) {
        return [password](RakNet::RakPeerInterface& server) {
            server.SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
        };
    };
    // "secreT" differs from "secret" in the case of one letter, so the comparison must be exact. A
    // password sent to a server that has none is refused too: both sides must agree, even on
    // having no password.
    const row rows[] = {
        {"banned address", ban("127.0.0.1"), "", RakNet::ID_CONNECTION_BANNED},
        {"banned by wildcard", ban("127.*.*.1"), "", RakNet::ID_CONNECTION_BANNED},
        {"another address banned", ban("127.0.0.2"), "", RakNet::ID_CONNECTION_REQUEST_ACCEPTED},
        {"no password where one is needed", require("secret"), "", RakNet::ID_INVALID_PASSWORD},
        {"wrong password", require("secret"), "secreT", RakNet::ID_INVALID_PASSWORD},
        {"password where none is needed", [](RakNet::RakPeerInterface&) {}, "secret",
         RakNet::ID_INVALID_PASSWORD},
        {"right password", require("secret"), "secret", RakNet::ID_CONNECTION_REQUEST_ACCEPTED},
    };
    for (const row& r : rows) {
        // A fresh pair for each row keeps bans, passwords and received packets from leaking into
        // the next. The client takes no incoming connections; it only dials.
        test_endpoint client(0), server;
        r.setUp(server.rak());
        ASSERT_EQ(client.rak().Connect("127.0.0.1", server.port(), r.password.data(),
                                       static_cast<int>(r.password.size())),
                  RakNet::CONNECTION_ATTEMPT_STARTED);
        ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(r.expected); })) << r.name;
        const received_packet* notice = client.Find(r.expected);
        EXPECT_EQ(notice->from, server.address()) << r.name;
        EXPECT_EQ(notice->bytes.size(), 1u) << r.name;
        // The extra time lets a late or surplus packet arrive; without it the counts below could
        // pass too early.
        PumpFor({&client, &server}, 30ms);
        // This one flag decides the rest of the row: an accepted client learns the server's GUID
        // and stays connected, a refused one gets the unassigned GUID and the server announces
        // nothing.
        const bool accepted = r.expected == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
        EXPECT_EQ(server.Count(RakNet::ID_NEW_INCOMING_CONNECTION), accepted ? 1u : 0u) << r.name;
        EXPECT_EQ(notice->guid, accepted ? server.guid() : RakNet::UNASSIGNED_RAKNET_GUID) << r.name;
        EXPECT_EQ(client.rak().GetConnectionState(server.address()),
                  accepted ? RakNet::IS_CONNECTED : RakNet::IS_NOT_CONNECTED)
            << r.name;
        EXPECT_EQ(client.inbox.size(), 1u) << r.name << ": a refusal ends silently";
    }
}

TEST(RakPeerRefusal, BansCanBeTimedRemovedAndCleared) {
    test_endpoint server;
    RakNet::RakPeerInterface& rak = server.rak();
    // This ban lasts 20 milliseconds, so its check has to come soon after; the sleep of 40 below
    // then outlasts it. The other two have no time limit.
    rak.AddToBanList("10.0.0.*", 20);
    rak.AddToBanList("10.1.0.1");
    rak.AddToBanList("10.2.0.1");
    EXPECT_TRUE(rak.IsBanned("10.0.0.7"));
    EXPECT_FALSE(rak.IsBanned("10.0.1.7"));
    EXPECT_FALSE(rak.IsBanned("10.1.0.10")) << "an octet matches whole";
    EXPECT_FALSE(rak.IsBanned("not an address"));
    rak.RemoveFromBanList("10.1.0.1");
    EXPECT_FALSE(rak.IsBanned("10.1.0.1"));
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(rak.IsBanned("10.0.0.7")) << "the timed ban ended";
    // The untimed ban outlives both the removal of its neighbour and the sleep, which leaves
    // ClearBanList something to clear.
    EXPECT_TRUE(rak.IsBanned("10.2.0.1"));
    rak.ClearBanList();
    EXPECT_FALSE(rak.IsBanned("10.2.0.1"));
}

// The relay's port gives the same server a second address, so the repeat cannot be recognised by
// the address dialled. The direct connection must be complete first, or there would be nothing to
// repeat.
TEST(RakPeerRefusal, ASystemConnectingASecondTimeThroughARelayIsAlreadyConnected) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    RakNet::UDPForwarder relay;
    const uint16_t relayPort = relay.StartForwarding(client.address(), server.address(), 10000);
    ASSERT_NE(relayPort, 0);
    ASSERT_EQ(client.rak().Connect("127.0.0.1", relayPort, nullptr, 0), RakNet::CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(RakNet::ID_ALREADY_CONNECTED); }));
    // The notice names the address that was dialled, the relay's, and not the server's own.
    EXPECT_EQ(client.Find(RakNet::ID_ALREADY_CONNECTED)->from, RakNet::SystemAddress("127.0.0.1", relayPort));
    PumpFor({&client, &server}, 30ms);
    // The one announcement belongs to the direct connection; the relayed attempt adds none.
    EXPECT_EQ(server.Count(RakNet::ID_NEW_INCOMING_CONNECTION), 1u);
    EXPECT_EQ(client.rak().GetConnectionState(server.guid()), RakNet::IS_CONNECTED) << "the first one stays";
    // The refused attempt must not rebind the GUID to the relay's address.
    EXPECT_EQ(client.rak().GetSystemAddressFromGuid(server.guid()), server.address());
}

TEST(RakPeerRefusal, ASystemOfAnotherProtocolVersionIsRefusedEitherWay) {
    const uint8_t otherVersion = RakNet::wire::kProtocolVersion + 1;
    {
        // It connects: its hello is answered with a refusal, and nothing is announced.
        test_endpoint server;
        raw_enet_host other;
        ENetPeer* link = other.Connect(server.port());
        // The ENet link comes up whatever the version is, because the version travels in the hello
        // sent over it.
        ASSERT_TRUE(other.Await(ENET_EVENT_TYPE_CONNECT, server));
        other.Send(link, HelloOfVersion(otherVersion, 0x1234));
        std::vector<uint8_t> answer;
        // The refusal is awaited before the disconnect, since Await would drop it while looking
        // for the later event.
        ASSERT_TRUE(other.Await(ENET_EVENT_TYPE_RECEIVE, server, &answer));
        EXPECT_EQ(answer, RakNet::wire::MakeReject(RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION));
        EXPECT_TRUE(other.Await(ENET_EVENT_TYPE_DISCONNECT, server));
        EXPECT_EQ(server.Count(RakNet::ID_NEW_INCOMING_CONNECTION), 0u);
    }
    {
        // We connect to it: our hello goes out, its hello of the other version ends the attempt.
        test_endpoint client(0);
        raw_enet_host other;
        ASSERT_EQ(client.rak().Connect("127.0.0.1", other.port(), nullptr, 0),
                  RakNet::CONNECTION_ATTEMPT_STARTED);
        ENetPeer* link = nullptr;
        // Here the raw host is the side being dialled, so it learns its peer from the event and
        // keeps it for the reply.
        ASSERT_TRUE(other.Await(ENET_EVENT_TYPE_CONNECT, client, nullptr, &link));
        std::vector<uint8_t> hello;
        ASSERT_TRUE(other.Await(ENET_EVENT_TYPE_RECEIVE, client, &hello));
        // The client sends its hello before it has heard anything from the other side.
        EXPECT_EQ(hello, RakNet::wire::MakeHello(client.guid().g));
        other.Send(link, HelloOfVersion(otherVersion, 0x1234));
        ASSERT_TRUE(
            PumpUntil({&client}, [&] { return client.Find(RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION); }));
        const received_packet* notice = client.Find(RakNet::ID_INCOMPATIBLE_PROTOCOL_VERSION);
        EXPECT_EQ(notice->from, RakNet::SystemAddress("127.0.0.1", other.port()));
        // The other system's hello carried 0x1234, yet the notice reports no GUID for a system
        // that was refused.
        EXPECT_EQ(notice->guid, RakNet::UNASSIGNED_RAKNET_GUID);
        EXPECT_EQ(client.Count(RakNet::ID_CONNECTION_REQUEST_ACCEPTED), 0u);
        EXPECT_TRUE(other.Await(ENET_EVENT_TYPE_DISCONNECT, client));
    }
}

// The server has a single incoming place and the mute host takes it, so the last connection can
// succeed only if the drop gave the place back.
TEST(RakPeerRefusal, AConnectionThatNeverSaysHelloIsDroppedAfterTheTimeOut) {
    test_endpoint server(1);
    // The unassigned address applies the time-out to every system rather than to one. It is set
    // before the mute host dials, and 200 milliseconds is far below the ten seconds Await allows.
    server.rak().SetTimeoutTime(200, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    // The log has to be captured before the drop happens, or the line looked for below would be
    // missed.
    captured_log log;
    raw_enet_host mute;
    mute.Connect(server.port());
    ASSERT_TRUE(mute.Await(ENET_EVENT_TYPE_CONNECT, server));
    ASSERT_TRUE(mute.Await(ENET_EVENT_TYPE_DISCONNECT, server));
    EXPECT_TRUE(log.Contains("dropped a connection that sent no hello"));
    // Its place is free again.
    test_endpoint client(0);
    EXPECT_TRUE(ConnectAndWait(client, server, server.address()));
}
