// The engine's online client binds the port the setting OnlineLocalPort names, 0 letting the
// system choose, so that several engines can run on one host; the router forwards the same port.
#include "base/engine_settings.h"
#include "core/engine_online_client.h"
#include "core/script_fixture.h"
#include "online/conline.h"
#include "online/router_port_mapping.h"
#include "raknet/rak_peer_interface.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A UDP port that was free a moment ago.
uint16_t FreeUdpPort() {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    close(sock);
    return ntohs(address.sin_port);
}

class OnlineLocalPort : public test::EngineScriptFixture {
protected:
    void SetUp() override {
        EngineScriptFixture::SetUp();
        saved_ = network::RouterPortSettings();
        network::router_port_settings off = saved_;
        off.enabled = false; // no router discovery in a test
        off.port = 1;
        network::SetRouterPortSettings(off);
    }
    void TearDown() override {
        network::SetRouterPortSettings(saved_);
        EngineScriptFixture::TearDown();
    }
    // The port the client's peer bound once a login started it.
    static uint16_t BoundPort(EngineOnlineClient& online) {
        online.Client().Login("Tester");
        const std::shared_ptr<network::peer>& peer = online.Client().peer;
        return peer ? peer->rak_peer->GetMyBoundAddress().GetPort() : 0;
    }

    network::router_port_settings saved_;
};

TEST_F(OnlineLocalPort, ThePeerBindsTheSettingsPortAndTheRouterForwardsIt) {
    const uint16_t port = FreeUdpPort();
    engine_settings->onlineLocalPort = port;
    EngineOnlineClient online;
    EXPECT_EQ(BoundPort(online), port);
    EXPECT_EQ(network::RouterPortSettings().port, port);
}

TEST_F(OnlineLocalPort, PortZeroLetsTheSystemChooseAndMapsNothing) {
    engine_settings->onlineLocalPort = 0;
    EngineOnlineClient first;
    EngineOnlineClient second;
    const uint16_t a = BoundPort(first);
    const uint16_t b = BoundPort(second);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(a, DefaultOnlineLocalPort);
    EXPECT_EQ(network::RouterPortSettings().port, 1) << "no mapping was asked for";
}

} // namespace
