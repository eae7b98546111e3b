// NAT type detection on loopback: no translation directly, a port-restricted NAT played by a relay
// that passes only its two ends, and no answer without a connected server.
#include "raknet_test_endpoints.h"

#include "raknet/nat_type_detection.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/udp_forwarder.h"

#include <gtest/gtest.h>

using namespace online_test;
using namespace std::chrono_literals;

namespace {

class NatTypeDetection : public ::testing::Test {
protected:
    void SetUp() override {
        server.rak().AttachPlugin(&detectionServer);
        client.rak().AttachPlugin(&detectionClient);
        detectionClient.SetWaits(2000, 100);
    }
    // The plugins are declared after the endpoints and so destroyed before them; detaching keeps
    // the endpoints from calling dead objects.
    void TearDown() override {
        server.rak().DetachPlugin(&detectionServer);
        client.rak().DetachPlugin(&detectionClient);
    }

    // Gives null when the wait runs out, so callers assert the pointer before using it.
    const received_packet* AwaitResult() {
        PumpUntil({&client, &server}, [&] { return client.Find(RakNet::ID_NAT_TYPE_DETECTION_RESULT); });
        return client.Find(RakNet::ID_NAT_TYPE_DETECTION_RESULT);
    }

    test_endpoint client{0}, server;
    RakNet::NatTypeDetectionServer detectionServer;
    RakNet::NatTypeDetectionClient detectionClient;
};

} // namespace

TEST_F(NatTypeDetection, ADirectConnectionHasNoTranslation) {
    ASSERT_TRUE(ConnectAndWait(client, server, server.address()));
    detectionClient.DetectNATType(server.address());
    const received_packet* result = AwaitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes,
              (std::vector<uint8_t>{RakNet::ID_NAT_TYPE_DETECTION_RESULT, RakNet::NAT_TYPE_NONE}));
    EXPECT_EQ(result->from, server.address());
    EXPECT_EQ(result->guid, server.guid());
    // Pumping on gives the late probe time to arrive; a second result would then show in the
    // count.
    PumpFor({&client, &server}, 150ms);
    EXPECT_EQ(client.Count(RakNet::ID_NAT_TYPE_DETECTION_RESULT), 1u) << "the late probe adds nothing";
}

// The relay forwards only between the two addresses it was given. A probe from any other server
// address or port can't reach the client, which is how a port-restricted NAT behaves.
TEST_F(NatTypeDetection, ARelayThatPassesOnlyItsTwoEndsIsPortRestricted) {
    RakNet::UDPForwarder relay;
    const uint16_t relayPort = relay.StartForwarding(client.address(), server.address(), 10000);
    // Port 0 means that no forwarding was started.
    ASSERT_NE(relayPort, 0);
    const RakNet::SystemAddress serverThroughRelay("127.0.0.1", relayPort);
    ASSERT_TRUE(ConnectAndWait(client, server, serverThroughRelay));
    detectionClient.DetectNATType(serverThroughRelay);
    const received_packet* result = AwaitResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes,
              (std::vector<uint8_t>{RakNet::ID_NAT_TYPE_DETECTION_RESULT, RakNet::NAT_TYPE_PORT_RESTRICTED}));
    // The client knows the server by the relay's address, while the GUID is still the server's
    // own.
    EXPECT_EQ(result->from, serverThroughRelay);
    EXPECT_EQ(result->guid, server.guid());
}

TEST_F(NatTypeDetection, WithoutAConnectedServerTheTypeIsUnknownAtOnce) {
    detectionClient.DetectNATType(server.address());
    // One pump without any waiting is enough, because the result is queued within the call when no
    // server is connected.
    client.Pump();
    const received_packet* result = client.Find(RakNet::ID_NAT_TYPE_DETECTION_RESULT);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes,
              (std::vector<uint8_t>{RakNet::ID_NAT_TYPE_DETECTION_RESULT, RakNet::NAT_TYPE_UNKNOWN}));
    EXPECT_EQ(result->from, server.address());
}
