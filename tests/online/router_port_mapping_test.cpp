// The router port mapping: a finite lease renewed while open, removed at the end, a setting that
// turns it off, and a quick failure when no router answers.
#include "online/network_peer.h"
#include "online/router_gateway.h"
#include "online/router_port_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records every call; the shared record outlives the gateway the mapping owns.
struct gateway_record {
    std::mutex lock;
    std::vector<std::string> calls;
    bool routerPresent = true;

    void Add(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    size_t Count(const std::string& call) {
        const auto all = Calls();
        return static_cast<size_t>(std::count(all.begin(), all.end(), call));
    }
};

gateway_record* currentRecord = nullptr;

class recording_gateway : public network::router_gateway {
public:
    explicit recording_gateway(gateway_record& record) : record_(record) {}
    bool Discover(int waitMs) override {
        record_.Add("discover " + std::to_string(waitMs));
        return record_.routerPresent;
    }
    bool AddPortMapping(const std::string& port, const std::string& lease) override {
        record_.Add("add " + port + " lease " + lease);
        return true;
    }
    bool HasPortMapping(const std::string& port) override {
        record_.Add("check " + port);
        return true;
    }
    bool DeletePortMapping(const std::string& port) override {
        record_.Add("delete " + port);
        return true;
    }

private:
    gateway_record& record_;
};

std::unique_ptr<network::router_gateway> MakeRecordingGateway() {
    return std::make_unique<recording_gateway>(*currentRecord);
}

// Installs the recording gateway and settings, and restores the process-wide ones after.
class RouterPortMapping : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = network::RouterPortSettings();
        currentRecord = &record;
        network::SetRouterGatewayFactory(&MakeRecordingGateway);
    }
    void TearDown() override {
        network::CloseRouterPort();
        network::SetRouterGatewayFactory(nullptr);
        network::SetRouterPortSettings(saved_);
        currentRecord = nullptr;
    }

    gateway_record record;
    network::router_port_settings saved_;
};

} // namespace

TEST_F(RouterPortMapping, MapsTheGamePortWithAFiniteLeaseAndRemovesItAtTheEnd) {
    EXPECT_TRUE(network::OpenRouterPort());
    network::CloseRouterPort();
    EXPECT_EQ(record.Calls(), (std::vector<std::string>{"discover 2000", "add 30844 lease 3600",
                                                        "check 30844", "delete 30844"}));
}

TEST_F(RouterPortMapping, RenewsTheLeaseWhileOpen) {
    network::router_port_settings settings;
    settings.lease_seconds = 60;
    settings.renew_interval = 10ms;
    network::SetRouterPortSettings(settings);
    ASSERT_TRUE(network::OpenRouterPort());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (record.Count("add 30844 lease 60") < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(record.Count("add 30844 lease 60"), 3u);
    network::CloseRouterPort();
    EXPECT_EQ(record.Calls().back(), "delete 30844");
    const size_t calls = record.Calls().size();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(record.Calls().size(), calls) << "no renewal after the mapping was removed";
}

TEST_F(RouterPortMapping, ReleasingThePeerRemovesTheMapping) {
    ASSERT_TRUE(network::OpenRouterPort());
    {
        network::peer_settings settings;
        settings.local_port = 0;
        network::peer peer(settings);
        peer.Startup();
    }
    EXPECT_EQ(record.Calls().back(), "delete 30844");
}

TEST_F(RouterPortMapping, TurnedOffItAsksNoRouter) {
    network::router_port_settings settings;
    settings.enabled = false;
    network::SetRouterPortSettings(settings);
    EXPECT_FALSE(network::OpenRouterPort());
    EXPECT_TRUE(record.Calls().empty());
}

TEST_F(RouterPortMapping, NoRouterMeansFailureAndNothingToRemove) {
    record.routerPresent = false;
    EXPECT_FALSE(network::OpenRouterPort());
    network::CloseRouterPort();
    EXPECT_EQ(record.Calls(), std::vector<std::string>{"discover 2000"});
}

TEST_F(RouterPortMapping, MiniupnpcReportsFailureQuicklyWhenNoRouterAnswers) {
    network::SetRouterGatewayFactory(nullptr);
    network::router_port_settings settings;
    settings.discover_wait_ms = 200;
    settings.port = 40999;
    network::SetRouterPortSettings(settings);
    const auto start = std::chrono::steady_clock::now();
    const bool mapped = network::OpenRouterPort();
    const auto took = std::chrono::steady_clock::now() - start;
    if (mapped) GTEST_SKIP() << "a router answered on this network";
    EXPECT_LT(took, 3s);
}
