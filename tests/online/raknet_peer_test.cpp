// The RakNet stand-in's peer on loopback: connection notices, ordered messages, time-outs, refusals,
// start-up and connect results, bounded shut-down and what it drops.
#include "raknet_test_endpoints.h"

#include "raknet/raknet_message_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace online_test;
using namespace std::chrono_literals;
using RakNet::RakPeerInterface;

namespace {

using Clock = std::chrono::steady_clock;

// Builds the same bytes for the same number, so the receiver's side can recreate what was sent
// instead of storing it. Five bytes go to the identifier and the number, so message 3 has 5005
// bytes.
std::vector<uint8_t> NumberedMessage(uint32_t number) {
    static const size_t sizes[] = {1, 64, 1400, 5000}; // 5000 crosses several datagrams
    std::vector<uint8_t> message(sizes[number % 4] + 5);
    message[0] = RakNet::ID_USER_PACKET_ENUM + 2;
    std::memcpy(message.data() + 1, &number, 4);
    // The pattern depends on both number and position, so swapped messages or pieces in the wrong
    // place show up. Byte 5 of message 3 is 3 * 31 + 5 = 98.
    for (size_t i = 5; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(number * 31 + i);
    return message;
}

// Send returns 0 when it takes nothing, so each call is checked. All messages use ordering channel
// 0, because order is kept only within a channel. A failed ASSERT leaves this helper, not the
// calling test.
void SendNumbered(RakPeerInterface& from, const RakNet::RakNetGUID& to, uint32_t count) {
    for (uint32_t n = 0; n < count; ++n) {
        const auto message = NumberedMessage(n);
        ASSERT_NE(from.Send(reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()),
                            RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false),
                  0u);
    }
}

// Walks the inbox once, skipping notices, and compares each numbered message with the next one
// due, so a lost, doubled or swapped message stops it at the first difference. The count at the
// end catches missing messages at the tail.
void ExpectNumberedInOrder(const inbox_owner& receiver, const RakNet::RakNetGUID& from, uint32_t count) {
    uint32_t expected = 0;
    for (const received_packet& packet : receiver.inbox) {
        if (packet.id != RakNet::ID_USER_PACKET_ENUM + 2) continue;
        ASSERT_EQ(packet.bytes, NumberedMessage(expected)) << "message " << expected;
        EXPECT_EQ(packet.guid, from);
        ++expected;
    }
    EXPECT_EQ(expected, count);
}

} // namespace

TEST(RakPeer, AnnouncesAConnectionToBothSidesWithTheOtherSidesAddressAndGuid) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));

    const received_packet* accepted = client.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED);
    EXPECT_EQ(accepted->from, server.address());
    EXPECT_EQ(accepted->guid, server.guid());
    const received_packet* incoming = server.Find(RakNet::ID_NEW_INCOMING_CONNECTION);
    EXPECT_EQ(incoming->from, client.address());
    EXPECT_EQ(incoming->guid, client.guid());

    EXPECT_EQ(client.rak().GetConnectionState(server.guid()), RakNet::IS_CONNECTED);
    EXPECT_EQ(server.rak().GetConnectionState(client.address()), RakNet::IS_CONNECTED);
    EXPECT_EQ(client.rak().GetGuidFromSystemAddress(server.address()), server.guid());
    EXPECT_EQ(server.rak().GetSystemAddressFromGuid(client.guid()), client.address());
    // Asking for the unassigned address gives the peer's own GUID.
    EXPECT_EQ(client.rak().GetGuidFromSystemAddress(RakNet::UNASSIGNED_SYSTEM_ADDRESS), client.guid());
}

TEST(RakPeer, DeliversReliableOrderedMessagesWholeInBothDirections) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    // The sizes repeat every four numbers, so 200 messages make 50 of each size.
    constexpr uint32_t kCount = 200;
    // Both sides queue everything before anyone is pumped, so the two streams cross each other.
    SendNumbered(client.rak(), server.guid(), kCount);
    SendNumbered(server.rak(), client.guid(), kCount);
    const uint8_t id = RakNet::ID_USER_PACKET_ENUM + 2;
    // The exact counts only end the wait; content and order are checked afterwards.
    ASSERT_TRUE(PumpUntil({&client, &server},
                          [&] { return client.Count(id) == kCount && server.Count(id) == kCount; }));
    ExpectNumberedInOrder(server, client.guid(), kCount);
    ExpectNumberedInOrder(client, server.guid(), kCount);
}

TEST(RakPeer, ClosingWithNotificationTellsOnlyTheOtherSide) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    client.rak().CloseConnection(server.guid(), true);
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION); }));
    const received_packet* notice = server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION);
    EXPECT_EQ(notice->from, client.address());
    EXPECT_EQ(notice->guid, client.guid());
    // The closing side should hear nothing, and that can only be checked after giving a wrong
    // notice time to arrive.
    PumpFor({&client, &server}, 50ms);
    EXPECT_EQ(client.Count(RakNet::ID_DISCONNECTION_NOTIFICATION) + client.Count(RakNet::ID_CONNECTION_LOST),
              0u);
    EXPECT_EQ(server.rak().GetConnectionState(client.guid()), RakNet::IS_NOT_CONNECTED);
}

TEST(RakPeer, ClosingAFreshConnectionAtOnceStillSendsTheHelloBeforeTheNotice) {
    test_endpoint client(0), server;
    ASSERT_EQ(client.rak().Connect("127.0.0.1", server.port(), nullptr, 0),
              RakNet::CONNECTION_ATTEMPT_STARTED);
    // The server's hello is queued when it announces the connection; it closes before sending it.
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Find(RakNet::ID_NEW_INCOMING_CONNECTION); }));
    server.rak().CloseConnection(client.guid(), true);
    // Either outcome ends the wait, so a lost hello shows up as a clear failure below rather than
    // as a time-out.
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] {
        return client.Find(RakNet::ID_DISCONNECTION_NOTIFICATION) ||
               client.Find(RakNet::ID_CONNECTION_ATTEMPT_FAILED);
    }));
    EXPECT_EQ(client.Count(RakNet::ID_CONNECTION_ATTEMPT_FAILED), 0u);
    // An ASSERT, because the next two lines index the inbox. Exactly two packets also rules out a
    // repeated notice.
    ASSERT_EQ(client.inbox.size(), 2u);
    EXPECT_EQ(client.inbox[0].id, RakNet::ID_CONNECTION_REQUEST_ACCEPTED);
    EXPECT_EQ(client.inbox[1].id, RakNet::ID_DISCONNECTION_NOTIFICATION);
}

TEST(RakPeer, APeerThatStopsAnsweringEndsInConnectionLost) {
    test_endpoint client(0), server;
    // Set before connecting; with the unassigned address the time applies to connections in
    // general rather than to one system.
    client.rak().SetTimeoutTime(300, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    // Without the notification the client can only find out by silence, after about 300 ms.
    server.rak().CloseConnection(client.guid(), false); // gone without a word
    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return client.Find(RakNet::ID_CONNECTION_LOST); }));
    const received_packet* lost = client.Find(RakNet::ID_CONNECTION_LOST);
    EXPECT_EQ(lost->from, server.address());
    EXPECT_EQ(lost->guid, server.guid());
    EXPECT_EQ(server.Count(RakNet::ID_DISCONNECTION_NOTIFICATION), 0u);
}

TEST(RakPeer, AHostThatNeverAnswersEndsInAttemptFailedAfterTheAttempts) {
    silent_host silent;
    test_endpoint client(0);
    const auto start = Clock::now();
    // The last two arguments ask for 3 attempts, 50 ms apart.
    ASSERT_EQ(client.rak().Connect("127.0.0.1", silent.port(), nullptr, 0, nullptr, 0, 3, 50),
              RakNet::CONNECTION_ATTEMPT_STARTED);
    EXPECT_EQ(client.rak().GetConnectionState(RakNet::SystemAddress("127.0.0.1", silent.port())),
              RakNet::IS_CONNECTING);
    ASSERT_TRUE(PumpUntil({&client}, [&] { return client.Find(RakNet::ID_CONNECTION_ATTEMPT_FAILED); }));
    // The three intervals come to 150 ms; the limit leaves 10 ms for timer tolerance.
    EXPECT_GE(Clock::now() - start, 140ms);
    const received_packet* failed = client.Find(RakNet::ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_EQ(failed->from, RakNet::SystemAddress("127.0.0.1", silent.port()));
    // A GUID is learned from the other side's answer, so a host that never answered has none and
    // is known by address only.
    EXPECT_EQ(failed->guid, RakNet::UNASSIGNED_RAKNET_GUID);
    EXPECT_EQ(client.rak().GetConnectionState(failed->from), RakNet::IS_NOT_CONNECTED);
}

TEST(RakPeer, RefusesConnectionsBeyondTheIncomingLimit) {
    // The server takes one incoming connection, which the first client uses up.
    test_endpoint first(0), second(0), server(1);
    ASSERT_TRUE(ConnectAndWait(first, server, server.address()));
    // The attempt itself starts normally, because the caller can't know that the server is full;
    // the refusal comes back as a notice.
    ASSERT_EQ(second.rak().Connect("127.0.0.1", server.port(), nullptr, 0),
              RakNet::CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(
        PumpUntil({&second, &server}, [&] { return second.Find(RakNet::ID_NO_FREE_INCOMING_CONNECTIONS); }));
    EXPECT_EQ(second.Find(RakNet::ID_NO_FREE_INCOMING_CONNECTIONS)->from, server.address());
    // Further pumping gives a connection made in spite of the refusal time to show.
    PumpFor({&first, &second, &server}, 50ms);
    EXPECT_EQ(server.Count(RakNet::ID_NEW_INCOMING_CONNECTION), 1u);
    EXPECT_EQ(second.Count(RakNet::ID_CONNECTION_REQUEST_ACCEPTED), 0u);
}

TEST(RakPeer, ConnectReportsWhyAnAttemptCannotStart) {
    test_endpoint client(0), server;
    // A peer that was never started can't connect, even with valid arguments.
    RakPeerInterface* unstarted = RakPeerInterface::GetInstance();
    EXPECT_EQ(unstarted->Connect("127.0.0.1", server.port(), nullptr, 0), RakNet::INVALID_PARAMETER);
    RakPeerInterface::DestroyInstance(unstarted);

    struct row {
        const char* host;
        unsigned short port;
        RakNet::ConnectionAttemptResult expected;
    };
    silent_host silent;
    // The order matters: the fourth row starts the attempt that the fifth then finds in progress,
    // and the last opens the connection used at the end of the test.
    const row rows[] = {
        {"", server.port(), RakNet::INVALID_PARAMETER},
        {"127.0.0.1", 0, RakNet::INVALID_PARAMETER},
        {"no-such-host.invalid", server.port(), RakNet::CANNOT_RESOLVE_DOMAIN_NAME},
        {"127.0.0.1", silent.port(), RakNet::CONNECTION_ATTEMPT_STARTED},
        {"127.0.0.1", silent.port(), RakNet::CONNECTION_ATTEMPT_ALREADY_IN_PROGRESS},
        {"127.0.0.1", server.port(), RakNet::CONNECTION_ATTEMPT_STARTED},
    };
    for (const row& r : rows)
        EXPECT_EQ(client.rak().Connect(r.host, r.port, nullptr, 0), r.expected)
            << "host \"" << r.host << "\" port " << r.port;
    // The null host stands apart because the loop's failure message prints the host.
    EXPECT_EQ(client.rak().Connect(nullptr, server.port(), nullptr, 0), RakNet::INVALID_PARAMETER);
    ASSERT_TRUE(
        PumpUntil({&client, &server}, [&] { return client.Find(RakNet::ID_CONNECTION_REQUEST_ACCEPTED); }));
    EXPECT_EQ(client.rak().Connect("127.0.0.1", server.port(), nullptr, 0),
              RakNet::ALREADY_CONNECTED_TO_ENDPOINT);
}

TEST(RakPeer, SendsToUnknownSystemsAndOutsideItsLifeAreIgnored) {
    const char message[] = {static_cast<char>(RakNet::ID_USER_PACKET_ENUM), 1, 2};
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    // Returns what Send returns, where 0 means that nothing was queued.
    const auto send = [&](const RakNet::AddressOrGUID& to) {
        return peer->Send(message, sizeof message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to,
                          false);
    };
    EXPECT_EQ(send(RakNet::RakNetGUID(42)), 0u) << "before start-up";
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    ASSERT_EQ(peer->Startup(2, &socket, 1), RakNet::RAKNET_STARTED);
    EXPECT_EQ(send(RakNet::RakNetGUID(42)), 0u) << "unknown GUID";
    EXPECT_EQ(send(RakNet::SystemAddress("127.0.0.1", 9)), 0u) << "unknown address";
    // Refused as well when the length is 0, whatever the receiver.
    EXPECT_EQ(peer->Send(message, 0, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                         RakNet::RakNetGUID(42), false),
              0u);
    // With a wait of 0 the peer stops at once. The calls after it must still return harmless
    // results: no packet, not connected, and a close that does nothing.
    peer->Shutdown(0);
    EXPECT_EQ(send(RakNet::RakNetGUID(42)), 0u) << "after shut-down";
    EXPECT_EQ(peer->Receive(), nullptr);
    EXPECT_EQ(peer->GetConnectionState(RakNet::RakNetGUID(42)), RakNet::IS_NOT_CONNECTED);
    peer->CloseConnection(RakNet::RakNetGUID(42), true);
    RakPeerInterface::DestroyInstance(peer);
}

TEST(RakPeer, StartupReportsEachFailure) {
    test_endpoint busy;
    RakPeerInterface* peer = RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor samePort(busy.port(), "127.0.0.1");
    RakNet::SocketDescriptor badHost(0, "not-an-address");
    RakNet::SocketDescriptor ipv6(0, nullptr);
    ipv6.socketFamily = 23;
    // A single peer goes through all the failures, so each one must leave it in a state from which
    // it can be started again; the successful start further down depends on this.
    EXPECT_EQ(peer->Startup(8, &samePort, 1), RakNet::SOCKET_PORT_ALREADY_IN_USE);
    EXPECT_EQ(peer->Startup(8, nullptr, 0), RakNet::INVALID_SOCKET_DESCRIPTORS);
    // The port is still the busy one, yet the connection limit is reported, so the arguments are
    // checked before the socket is bound.
    EXPECT_EQ(peer->Startup(0, &samePort, 1), RakNet::INVALID_MAX_CONNECTIONS);
    EXPECT_EQ(peer->Startup(8, &ipv6, 1), RakNet::SOCKET_FAMILY_NOT_SUPPORTED);
    EXPECT_EQ(peer->Startup(8, &badHost, 1), RakNet::SOCKET_FAILED_TO_BIND);
    RakNet::SocketDescriptor any(0, "127.0.0.1");
    EXPECT_EQ(peer->Startup(8, &any, 1), RakNet::RAKNET_STARTED);
    EXPECT_EQ(peer->Startup(8, &any, 1), RakNet::RAKNET_ALREADY_STARTED);
    RakPeerInterface::DestroyInstance(peer);
}

TEST(RakPeer, ShutdownReturnsAsSoonAsTheConnectedSystemsConfirm) {
    test_endpoint server;
    auto client = std::make_unique<test_endpoint>(0);
    ASSERT_TRUE(ConnectAndWait(*client, server, server.address()));
    const auto start = Clock::now();
    // The server isn't pumped while this call blocks, so its confirmation must come without the
    // test's help. Waiting for the full 30 seconds would break the limit below.
    client->rak().Shutdown(30000);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(client->rak().IsActive());
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION); }));
    // The client's GUID can still be read after it has shut down.
    EXPECT_EQ(server.Find(RakNet::ID_DISCONNECTION_NOTIFICATION)->guid, client->guid());
}

TEST(RakPeer, ShutdownWaitsNoLongerThanItsBlockDurationForASilentSystem) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    // The client isn't told, so it still counts the server as connected and waits for a
    // confirmation that never comes.
    server.rak().CloseConnection(client.guid(), false); // the server no longer answers this client
    const auto start = Clock::now();
    client.rak().Shutdown(300);
    const auto waited = Clock::now() - start;
    // The lower limit is 50 ms under the requested 300 to allow for timer tolerance; the upper one
    // shows that the wait is bounded.
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);
}

TEST(RakPeer, DropsMalformedAndForgedFramesWithALogLineAndKeepsTheConnection) {
    // Created first, so that no dropped frame is logged before the capture begins.
    captured_log log;
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    // The first byte is the frame's kind. Identifiers reserved for notices must not arrive in
    // message frames, or a connected system could imitate the peer's own announcements.
    const std::vector<std::vector<uint8_t>> bad = {
        {3},                                         // a message frame without its identifier
        {9, 1, 2},                                   // unknown frame kind
        {3, RakNet::ID_CONNECTION_REQUEST_ACCEPTED}, // a forged notice
        {3, 254, 0, 0},                              // a forged proxy notice
        {1, 1, 2, 3},                                // truncated hello
        {2},                                         // truncated refusal
        {4, 200},                                    // unknown plugin message
    };
    for (const auto& frame : bad)
        ASSERT_TRUE(client.rak().SendUnframedForTesting(frame, server.guid()));
    // An application send of a notice identifier is dropped on arrival as well.
    const char forged = static_cast<char>(RakNet::ID_DISCONNECTION_NOTIFICATION);
    client.rak().Send(&forged, 1, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server.guid(), false);
    // Sent last, so its arrival shows that the connection outlived the bad frames and that the
    // counts below are taken after them.
    const char good[] = {static_cast<char>(RakNet::ID_USER_PACKET_ENUM), 7};
    client.rak().Send(good, 2, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server.guid(), false);

    ASSERT_TRUE(PumpUntil({&client, &server}, [&] { return server.Find(RakNet::ID_USER_PACKET_ENUM); }));
    EXPECT_EQ(server.Count(RakNet::ID_CONNECTION_REQUEST_ACCEPTED), 0u);
    EXPECT_EQ(server.Count(RakNet::ID_DISCONNECTION_NOTIFICATION), 0u);
    EXPECT_EQ(server.Count(254), 0u);
    EXPECT_EQ(server.inbox.size(), 2u) << "the announcement and the good message";
    EXPECT_EQ(server.rak().GetConnectionState(client.guid()), RakNet::IS_CONNECTED);
    // The seven frames fall under a few reasons, so one line of each is looked for rather than one
    // for each frame.
    for (const char* reason : {"truncated", "unknown kind", "reserved message identifier"})
        EXPECT_TRUE(log.Contains(std::string("RakNet: dropped ") + reason)) << reason;
}

TEST(RakPeer, NoticesPushedAtTheHeadComeBeforeQueuedPackets) {
    test_endpoint client(0), server;
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    const char message[] = {static_cast<char>(RakNet::ID_USER_PACKET_ENUM)};
    client.rak().Send(message, 1, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server.guid(), false);
    // With an empty list nobody is pumped, so the message stays in the server's own queue instead
    // of moving to its inbox.
    PumpFor({}, 50ms); // let the message reach the server's queue
    RakNet::Packet* notice = server.rak().AllocatePacket(1);
    notice->data[0] = 250;
    // The flag puts the packet at the head of the queue, and the peer takes over the packet with
    // this call.
    server.rak().PushBackPacket(notice, true);
    // Removes the connection announcement, so index 0 is the first packet received after the push.
    server.inbox.clear();
    ASSERT_TRUE(PumpUntil({&server}, [&] { return server.inbox.size() >= 2; }));
    EXPECT_EQ(server.inbox[0].id, 250);
    // A packet pushed on this side is marked local, which tells it from one that came over the
    // network.
    EXPECT_TRUE(server.inbox[0].local);
    EXPECT_EQ(server.inbox[1].id, RakNet::ID_USER_PACKET_ENUM);
}
