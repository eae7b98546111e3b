// The engine's online client binds the port the setting OnlineLocalPort names, 0 letting the
// system choose, so that several engines can run on one host; the router forwards the same port.
#include "base/engine_settings.h"
#include "core/engine_online_client.h"
#include "core/script_fixture.h"
#include "online/conline.h"
#include "online/router_port_mapping.h"
#include "raknet/rak_peer_interface.h"
#include "support/free_udp_port.h"

#include <gtest/gtest.h>

namespace {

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
    const uint16_t port = test::FreeUdpPort();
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
