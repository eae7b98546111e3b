// The engine core's side of an online match: the step's local commands and checksum go to the
// match, each slot's turn reaches its player's queue, and a launch's scenario becomes the engine's
// scenario request.
#include "core/engine_online_client.h"
#include "interface/g_interface.h"
#include "online/conline.h"
#include "scenario/scenario_fixture.h"

#include <gtest/gtest.h>

namespace {

// Joins a hand-built match to the engine core and checks what crosses between them in both
// directions. SetUp puts a two-slot match into the installed online client and creates an
// interface with the engine core's hooks. From there turns go from the slots to the players'
// queues through TakeInputForTurn, while SyncInterfaceData carries the interface's commands to the
// match, or to the local player when there is none, and its launch request to the engine core. No
// network peer is involved: the turns are written straight into the slots.
class OnlineMatchHooks : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        online = dynamic_cast<EngineOnlineClient*>(frame_online.get());
        ASSERT_NE(online, nullptr);
        conline& client = online->Client();
        client.match = std::make_unique<conline_match>();
        conline_match& match = *client.match;
        match.state = match_in_game;
        match.slots.resize(2);
        match.slots[0].is_local = true;
        // Slot 0 gets a Pause event and slot 1 the kind numbered one higher, so that a turn
        // delivered to the wrong player is noticed.
        for (uint32_t i = 0; i < 2; ++i) {
            match.slots[i].address =
                RakNet::SystemAddress("127.0.0.1", static_cast<unsigned short>(6000 + i));
            conline_turn& turn = match.slots[i].turns[0];
            turn.events.push_back(Event(GInputEventKind::Pause + i, {GEventValue::Number(float(i))}));
        }
        engine_core->interfaceRequests = std::make_unique<GInterfaceRequests>();
        // With the engine core's hooks, through which a match takes the commands.
        engine_core->gameInterface = frame_interface.get()->CreateInterface("", "");
        interface = dynamic_cast<GInterface*>(engine_core->gameInterface.get());
        ASSERT_NE(interface, nullptr);
    }
    void TearDown() override {
        // The match goes first, then the interface, then the requests, the reverse of the order in
        // which SetUp made them.
        online->Client().match.reset();
        engine_core->gameInterface.reset();
        engine_core->interfaceRequests.reset();
        ScenarioFixture::TearDown();
    }

    EngineOnlineClient* online = nullptr;
    GInterface* interface = nullptr;
};

TEST_F(OnlineMatchHooks, EachSlotsTurnGoesToItsPlayersQueue) {
    EXPECT_EQ(online->MatchState(), MatchStateInGame);
    ASSERT_TRUE(online->AdjustInputDelay(scenario->StepCount()));
    EXPECT_FALSE(online->CheckSync());
    // All eight slots are asked although the match has two; the other six must add nothing to a
    // queue.
    for (int slot = 0; slot < 8; ++slot)
        online->TakeInputForTurn(slot, *scenario);
    for (uint32_t player = 1; player <= 2; ++player) {
        const std::vector<GInputEvent>& queue = scenario->Player(player)->inputQueue;
        ASSERT_EQ(queue.size(), 1u) << player;
        // Slot n feeds player n + 1, so player 1 holds the event of slot 0 and player 2 that of
        // slot 1.
        EXPECT_EQ(queue[0].kind, GInputEventKind::Pause + player - 1);
    }
    EXPECT_TRUE(scenario->Player(3)->inputQueue.empty());
    EXPECT_TRUE(online->Client().match->slots[0].turns.empty()) << "handed over, not copied";
}

TEST_F(OnlineMatchHooks, TheInterfacesCommandsAreSubmittedWithTheStepsChecksum) {
    interface->pendingCommands.push_back(Event(GInputEventKind::SetStance, {GEventValue::Number(2)}));
    frame_interface.get()->SyncInterfaceData(scenario->StepCount(), 1, false);
    EXPECT_TRUE(interface->pendingCommands.empty());
    const conline_player_slot& local = online->Client().match->slots[0];
    // The commands are filed under the turn after the current step, not the current one; at()
    // throws if that turn was not made.
    const conline_turn& turn = local.turns.at(scenario->StepCount() + 1);
    ASSERT_EQ(turn.events.size(), 1u);
    EXPECT_EQ(turn.events[0].kind, GInputEventKind::SetStance);
    EXPECT_EQ(turn.checksum, scenario->Step().Checksum());

    EXPECT_TRUE(scenario->Player(1)->inputQueue.empty()) << "the match took them";

    // Outside a match the commands go to the local player.
    online->EndMultiplayerGame();
    EXPECT_EQ(online->MatchState(), -1);
    interface->pendingCommands.push_back(GInputEvent(GInputEventKind::Pause));
    frame_interface.get()->SyncInterfaceData(scenario->StepCount(), 1, false);
    EXPECT_TRUE(interface->pendingCommands.empty());
    // Exactly one event: the SetStance submitted during the match must not turn up here as well.
    ASSERT_EQ(scenario->Player(1)->inputQueue.size(), 1u);
    EXPECT_EQ(scenario->Player(1)->inputQueue[0].kind, GInputEventKind::Pause);
}

TEST_F(OnlineMatchHooks, ALaunchRequestBecomesTheEnginesScenarioRequest) {
    interface->launchRequest.scenario = "Levels/2/Base.twkscn";
    interface->launchRequest.localPlayer = 3;
    interface->launchRequest.randomSeed = 4242;
    interface->launchRequest.flag = true;
    // The sync moves the request over and puts the interface's copy back to its defaults, local
    // player 1 and seed 13, so the next sync does not launch again.
    frame_interface.get()->SyncInterfaceData(0, 0, false);
    EXPECT_EQ(engine_core->scenarioRequest.name, "Levels/2/Base.twkscn");
    EXPECT_EQ(engine_core->scenarioRequest.localPlayerIndex, 3);
    EXPECT_EQ(engine_core->scenarioRequest.randomSeed, 4242u);
    EXPECT_TRUE(interface->launchRequest.scenario.empty()) << "carried once";
    EXPECT_EQ(interface->launchRequest.localPlayer, 1);
    EXPECT_EQ(interface->launchRequest.randomSeed, 13u);
}

TEST_F(OnlineMatchHooks, ALaunchWithoutMusicKeepsTheChosenLoadingMusic) {
    engine_core->scenarioRequest.loadingMusic = "Music/Chosen.ogg";
    // The empty name has to come first: it must leave "Music/Chosen.ogg" in place, which the
    // second pass then replaces with its own music.
    for (const char* music : {"", "Music/Launch.ogg"}) {
        // Filled in again on each pass, because a sync empties the request it carries.
        interface->launchRequest.scenario = "Levels/2/Base.twkscn";
        interface->launchRequest.loadingMusic = music;
        frame_interface.get()->SyncInterfaceData(0, 0, false);
        EXPECT_EQ(engine_core->scenarioRequest.loadingMusic, *music ? music : "Music/Chosen.ogg");
    }
}

} // namespace
