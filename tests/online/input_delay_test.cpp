// The input delay and the sync check on one client with a match of two: waits schedule an increase
// that applies where it was announced, a decrease needs every player's agreement, skipped turns are
// filled, and differing checksums are reported once and then end the match.
#include "interface/interface_fixture.h"
#include "online/conline.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t LocalId = 501;

class InputDelayTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        Make("DeclareGlobal('Statuses', '') function CallBack.OnGameLaunchStatus(s) Statuses = Statuses .. s "
             ".. '|' end");
        conline_settings options;
        options.clock = [this] { return now; };
        options.match_settings = [this] { return settings; };
        options.open_router_port = [] { return false; };
        client = std::make_unique<conline>(options);
        client->SetInterface(ui.get());
        client->match = std::make_unique<conline_match>();
        conline_match& m = *client->match;
        m.state = match_in_game;
        m.slots.resize(2);
        m.slots[0].is_local = true;
        m.slots[0].user_id = LocalId;
        m.slots[0].address = RakNet::SystemAddress("127.0.0.1", 5000);
        m.slots[1].name = "Bob";
        m.slots[1].user_id = 502;
        m.slots[1].address = RakNet::SystemAddress("127.0.0.1", 5001);
    }
    void TearDown() override {
        client.reset();
        InterfaceFixture::TearDown();
    }

    conline_match& Match() { return *client->match; }
    // The other player's turn.
    void Remote(uint32_t turn, uint32_t checksum = 0, bool agrees = false) {
        std::vector<GInputEvent> events = {GInputEvent(0)};
        Match().slots[1].StoreTurn(turn, checksum, events, agrees);
    }
    void Local(uint32_t step, uint32_t checksum = 0) {
        std::vector<GInputEvent> none;
        client->SubmitLocalInput(step, checksum, none);
    }
    // Both players' turns are present for the step, every one agreeing or not.
    void BothPresent(uint32_t step, bool agree) {
        for (conline_player_slot& slot : Match().slots) {
            slot.turns[step].agrees_to_decrease = agree;
            slot.turns[step].events = {GInputEvent(0)};
        }
    }

    int64_t now = 5'000'000'000;
    conline_match_settings settings;
    std::unique_ptr<conline> client;
};

TEST_F(InputDelayTest, TenWaitsScheduleOneIncreaseEightTurnsAhead) {
    for (uint32_t step = 1; step <= 10; ++step) {
        // A step that waits for several frames counts once.
        EXPECT_FALSE(client->AdjustInputDelay(step));
        if (step < 10) {
            EXPECT_FALSE(client->AdjustInputDelay(step));
        }
    }
    EXPECT_TRUE(test::LogHas("scheduling increase input_delay from 1 to 2 @12 10"));
    EXPECT_EQ(Match().pending_delay_changes, (std::map<uint32_t, uint32_t>{{18, 2}}));
    EXPECT_TRUE(Match().wait_history.empty());
    EXPECT_EQ(Match().long_wait_history.size(), 10u);
    // The next message announces it, and it applies when its turn runs.
    Local(10);
    EXPECT_TRUE(Match().pending_delay_changes.empty());
    EXPECT_EQ(Match().delay_changes, (std::map<uint32_t, uint32_t>{{18, 2}}));
    BothPresent(18, false);
    EXPECT_TRUE(client->AdjustInputDelay(18));
    EXPECT_EQ(Match().input_delay, 2u);
    EXPECT_TRUE(test::LogHas("increasing input_delay from 1 to 2 @18 "));
    EXPECT_TRUE(Match().delay_changes.empty());
    // At a delay of 2 waits schedule nothing more.
    for (uint32_t step = 19; step <= 40; ++step)
        client->AdjustInputDelay(step);
    EXPECT_TRUE(Match().pending_delay_changes.empty());
}

TEST_F(InputDelayTest, ALowThresholdCountsAsEightForIncreasesButStopsAgreement) {
    settings.delay_threshold = 5;
    for (uint32_t step = 1; step <= 7; ++step)
        client->AdjustInputDelay(step);
    EXPECT_TRUE(Match().pending_delay_changes.empty());
    client->AdjustInputDelay(8);
    EXPECT_EQ(Match().pending_delay_changes.size(), 1u);
    // Eight waited turns in the long history: more than 5, so no agreement to a decrease.
    Local(300);
    EXPECT_FALSE(Match().slots[0].turns.at(301).agrees_to_decrease);
    Match().long_wait_history.clear();
    Local(301);
    EXPECT_TRUE(Match().slots[0].turns.at(302).agrees_to_decrease);
    settings.auto_change_input_delay = false;
    Local(302);
    EXPECT_FALSE(Match().slots[0].turns.at(303).agrees_to_decrease);
}

TEST_F(InputDelayTest, AnIncreaseFillsTheSkippedTurnAndADecreaseDropsARepeatedOne) {
    Match().slots[0].last_turn = 99;
    Match().delay_changes[100] = 2;
    Local(100);
    BothPresent(100, false);
    EXPECT_TRUE(client->AdjustInputDelay(100));
    Local(101);
    EXPECT_TRUE(test::LogHas("Adding fake input for player " + std::to_string(LocalId) + " @102"));
    EXPECT_EQ(Match().slots[0].last_turn, 103u);
    EXPECT_EQ(Match().slots[0].turns.at(102).checksum, 0u);

    Match().delay_changes[110] = 1;
    Match().slots[0].last_turn = 111;
    Local(110, 5); // turn 112
    BothPresent(110, false);
    EXPECT_TRUE(client->AdjustInputDelay(110));
    EXPECT_EQ(Match().input_delay, 1u);
    Local(111, 6); // turn 112 again: dropped
    EXPECT_EQ(Match().slots[0].turns.at(112).checksum, 5u);
}

TEST_F(InputDelayTest, ADecreaseNeedsEveryPresentPlayersAgreementAfterStep240) {
    BothPresent(240, true);
    EXPECT_TRUE(client->AdjustInputDelay(240));
    EXPECT_EQ(Match().input_delay, 1u) << "not at step 240";
    BothPresent(241, true);
    Match().slots[1].turns[241].agrees_to_decrease = false;
    EXPECT_TRUE(client->AdjustInputDelay(241));
    EXPECT_EQ(Match().input_delay, 1u);

    BothPresent(242, true);
    EXPECT_TRUE(client->AdjustInputDelay(242));
    EXPECT_EQ(Match().input_delay, 0u);
    EXPECT_TRUE(test::LogHas("decreasing input_delay from 1 to 0 @242 0"));
    EXPECT_EQ(Match().long_wait_history.size(), 240u);
    EXPECT_EQ(*Match().long_wait_history.begin(), 2u);
    EXPECT_EQ(*Match().long_wait_history.rbegin(), 241u);

    // A player who left neither blocks nor takes part in the agreement; nor at a delay of 0 does
    // anything decrease further.
    Match().slots[1].address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    Match().slots[0].turns[243].agrees_to_decrease = true;
    Match().slots[0].turns[243].events = {GInputEvent(0)};
    EXPECT_TRUE(client->AdjustInputDelay(243));
    EXPECT_EQ(Match().input_delay, 0u);
}

TEST_F(InputDelayTest, TheWaitLastsLongerInTheFirstFortySteps) {
    EXPECT_FALSE(client->AdjustInputDelay(39));
    EXPECT_EQ(Match().wait_deadline, now + 120'000LL * 10'000);
    now += 1000;
    EXPECT_FALSE(client->AdjustInputDelay(39));
    EXPECT_EQ(Match().wait_deadline, now - 1000 + 120'000LL * 10'000) << "set once per wait";
    BothPresent(39, false);
    EXPECT_TRUE(client->AdjustInputDelay(39));
    EXPECT_EQ(Match().wait_deadline, 0);
    EXPECT_FALSE(client->AdjustInputDelay(40));
    EXPECT_EQ(Match().wait_deadline, now + 30'000LL * 10'000);
}

TEST_F(InputDelayTest, AChecksumMismatchIsReportedOnceAndEndsTheMatchAtTheNextCheck) {
    BothPresent(500, false);
    Match().slots[0].turns[500].checksum = 7;
    Match().slots[1].turns[500].checksum = 9;
    EXPECT_FALSE(client->CheckSync(500)) << "the thorough check is off";
    settings.thorough_sync_check = true;
    // A checksum of 0 (a fake or launch turn) is never compared.
    Match().slots[1].turns[499].checksum = 0;
    Match().slots[0].turns[499].checksum = 7;
    EXPECT_FALSE(client->CheckSync(499));
    EXPECT_TRUE(client->CheckSync(500));
    EXPECT_EQ(GlobalText("Statuses"), "out of sync with player \"Bob\" wanted 7 got 9 @500|");
    EXPECT_TRUE(Match().out_of_sync);
    EXPECT_FALSE(client->CheckSync(501));
    EXPECT_FALSE(client->match);
    EXPECT_TRUE(test::LogHas("end_multiplayer_game()"));
}

} // namespace
