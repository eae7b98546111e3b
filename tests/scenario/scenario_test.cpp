// The scenario: its players and IDs, its script globals, the step as the frame drives it (worker
// and single-thread modes, pause, waiting for peers), the InterfaceData file and the checksum.
#include "scenario_fixture.h"

#include "audio/sound_effect.h"
#include "base/engine_settings.h"
#include "bindings/script_world.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "map/map_scenario_link.h"
#include "objects/g_template_registry.h"
#include "quellmar_api.h"
#include "scenario/interface_data_file.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using test::ScenarioFixture;

// Adds nothing to the fixture. googletest wants every test of a suite to share one fixture class,
// so the plain tests use this one and the tests run in both step modes use ScenarioStepTest.
class ScenarioTest : public ScenarioFixture {};

TEST_F(ScenarioTest, AFreshScenarioHasNinePlayersWithNamesAndRelations) {
    const char* names[] = {"Gaia",     "Player01", "Player02", "Player03", "Player04",
                           "Player05", "Player06", "Player07", "Player08"};
    for (uint32_t slot = 0; slot < PlayerCount; ++slot) {
        const GPlayer& player = *scenario->Player(slot);
        EXPECT_EQ(player.name, names[slot]);
        EXPECT_EQ(player.index, slot);
        EXPECT_EQ(player.showOnMinimap, slot != 0);
        EXPECT_EQ(player.scenario, scenario.get());
        for (float amount : player.resources)
            EXPECT_EQ(amount, 0.0f);
        EXPECT_TRUE(player.focusEntry.IsEmpty());
        EXPECT_TRUE(player.selection.entries.empty());
        // Capacity is checked, not size: the list is empty but already has its room, so filling it
        // up to SelectionCapacity entries moves nothing in memory.
        EXPECT_GE(player.selection.entries.capacity(), SelectionCapacity);
        for (const GSelectionList& group : player.numberedGroups)
            EXPECT_TRUE(group.entries.empty() && group.primaryID == 0);
    }
    for (int32_t relation : scenario->Player(0)->relations)
        EXPECT_EQ(relation, GPlayerRelation::Neutral);
    // The array is indexed by the other player's slot. Player 3 holds 1 towards slot 0, 2 towards
    // itself in slot 3, and 0 towards the rest.
    const std::array<int32_t, PlayerCount> third = {1, 0, 0, 2, 0, 0, 0, 0, 0};
    EXPECT_EQ(scenario->Player(3)->relations, third);
    EXPECT_EQ(scenario->LocalGPlayer(), scenario->Player(1));
    // The text passed in does not choose a counter: two different texts draw 1 and then 2 from the
    // same sequence, which starts at 1 and not at 0.
    EXPECT_EQ(scenario->NextObjectID("first"), 1u);
    EXPECT_EQ(scenario->NextObjectID("second"), 2u);
    EXPECT_EQ(scenario->StepCount(), 0u);
    EXPECT_EQ(state.executionTimeLimit, ScenarioStartTimeLimit);
    // A missing start script only leaves a line in the log. The checks above have already shown a
    // complete scenario without it.
    EXPECT_TRUE(test::LogHas("Couldn't open scenario start script \"Resource/Scripts/ScenarioStartup.fus\""));
}

TEST_F(ScenarioTest, ScriptsSeeLocalPlayerIndexOneForEverySeat) {
    for (uint32_t seat : {0u, 1u, 5u, 8u}) {
        NewScenario(seat);
        // Scripts read 1 whatever the seat, while LocalGPlayer gives the true slot. Script code
        // therefore cannot use LocalPlayerIndex to tell one seat from another.
        EXPECT_EQ(Global("LocalPlayerIndex"), 1.0f);
        EXPECT_EQ(scenario->LocalGPlayer()->index, seat);
        EXPECT_TRUE(Evaluate("Objects").IsTable());
        EXPECT_TRUE(Evaluate("Saved").IsTable());
    }
}

// A start script that is no regular file was taken for a missing one; it is a script error naming it.
TEST_F(ScenarioTest, AStartScriptThatIsNoRegularFileIsAScriptErrorNamingIt) {
    // A directory at the script's path exists but cannot be read as a file, which sets this case
    // apart from a missing script.
    std::filesystem::create_directories("Resource/Scripts/ScenarioStartup.fus");
    // The fixture has already built one scenario, so earlier errors are dropped and the comparison
    // below sees just those of the new construction.
    engine_core->scriptErrors.clear();
    NewScenario();
    EXPECT_EQ(engine_core->scriptErrors,
              std::vector<std::string>{
                  "Couldn't Open File \"Resource/Scripts/ScenarioStartup.fus\": not a regular file"});
}

TEST_F(ScenarioTest, TheStartScriptRunsAtConstruction) {
    std::filesystem::create_directories("Resource/Scripts");
    test::WriteFile("Resource/Scripts/ScenarioStartup.fus", "started = started + 1");
    // The global has to exist before the script reads it. It starts at 0, so the 1 expected below
    // also shows that the script ran once and not twice.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("started")), LuaValue::Number(0));
    NewScenario();
    EXPECT_EQ(Global("started"), 1.0f);
    // A failing start script is reported and construction goes on.
    test::WriteFile("Resource/Scripts/ScenarioStartup.fus", "started = nil + 1");
    NewScenario();
    EXPECT_FALSE(LastError().empty());
    EXPECT_EQ(scenario->Player(8)->name, "Player08");
}

TEST_F(ScenarioTest, PlayerColoursComeFromTheSettingsAndAreGathered) {
    // Both colours are set before NewScenario because the players take them over while they are
    // being built.
    engine_settings->playerColors[3] = {0.25f, 0.5f, 0.75f};
    engine_settings->playerMiniMapColors[3] = {1, 0, 0};
    NewScenario();
    EXPECT_EQ(scenario->Player(3)->colour.green, 0.5f);
    EXPECT_EQ(scenario->Player(3)->minimapColour.red, 1.0f);
    // Changing the player after construction tells the two sources apart: gathering must return
    // the player's present blue, 0.125, and not the 0.75 in the settings, while red is still 0.25.
    scenario->Player(3)->colour.blue = 0.125f;
    const auto& gathered = *scenario->GatherPlayerColors();
    EXPECT_EQ(gathered[3].red, 0.25f);
    EXPECT_EQ(gathered[3].blue, 0.125f);
}

// The engine core puts the scenario's worlds in their slots; when the scenario goes, the unit world
// and the map's link are empty again and scripts see the engine's own world.
TEST_F(ScenarioTest, TheWorldSlotsHoldTheScenariosWorldsWhileItLives) {
    ASSERT_NE(unit_world.get(), nullptr);
    ASSERT_NE(map_scenario_link.get(), nullptr);
    EXPECT_EQ(EngineScriptWorld().Player(3), scenario->Player(3));
    EXPECT_EQ(UnitWorld().LocalPlayer(), scenario->LocalPlayer());
    EXPECT_EQ(MapScenario().LocalPlayer(), scenario->LocalPlayer());
    DropScenario();
    EXPECT_EQ(unit_world.get(), nullptr);
    EXPECT_EQ(map_scenario_link.get(), nullptr);
    // The script world's slot is refilled rather than emptied, so scripts still have a world to
    // ask after the scenario is gone. That world answers null for a player.
    ASSERT_NE(script_world.get(), nullptr);
    EXPECT_EQ(EngineScriptWorld().Player(3), nullptr);
}

TEST_F(ScenarioTest, TakingTheScenarioDownResetsTheTemplatesCounters) {
    GTemplateRegistry registry;
    // Declared after the registry, so it is destroyed first and the registry outlives the time it
    // is lent.
    const test::LentService<GTemplateRegistry> lent(template_registry, &registry);
    auto marker = std::make_shared<GUnitBITemplate>("Beacon");
    ASSERT_TRUE(registry.AddTemplate(marker));
    // A count that is not zero is planted twice, 5 before the scenario is replaced and 3 before it
    // is dropped, so each zero read afterwards must come from a reset.
    marker->InstanceCount = 5;
    NewScenario();
    EXPECT_EQ(marker->InstanceCount, 0);
    marker->InstanceCount = 3;
    DropScenario();
    EXPECT_EQ(marker->InstanceCount, 0);
}

TEST_F(ScenarioTest, TheCreationLogNamesEveryIssuedID) {
    // Switched on before the scenario is built, so the log begins with that scenario's first ID.
    engine_settings->logMapObjectCreation = true;
    NewScenario();
    scenario->NextObjectID("Tree");
    scenario->NextObjectID("Knight");
    EXPECT_EQ(test::ReadFile("map_object_creation_log.txt"), "1 Tree\n2 Knight\n");
}

TEST_F(ScenarioTest, IDCountersAreSetFromFourBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bytes come lowest first: {1, 2, 0, 0} is 1 + 2 * 256 = 513. Fractions are cut off, so
    // 7.9 counts as 7, and NaN counts as 0, which leaves 1 * 256 = 256.
    const struct {
        std::array<float, 4> bytes;
        uint32_t id;
    } cases[] = {
        {{1, 2, 0, 0}, 513},   {{255, 255, 255, 255}, 4294967295u}, {{7.9f, 0, 0, 0}, 7},
        {{nan, 1, 0, 0}, 256}, {{0, 0, 0, 1e30f}, 0xFF000000u}, // saturated, then its low byte shifted into
                                                                // place
    };
    for (const auto& c : cases) {
        for (const char* function : {"SetObjectIDCurrentIndex", "SetFormationIDCurrentIndex"}) {
            // The function goes on the stack first and its four arguments after it. Pushing them
            // from C++ lets NaN through, for which a script has no literal.
            state.GetGlobal(function);
            for (float byte : c.bytes)
                state.PushNumber(byte);
            ASSERT_EQ(state.CallFunction(4, 0), 0) << LastError();
        }
        EXPECT_EQ(scenario->IDCounters().nextObject, c.id);
        EXPECT_EQ(scenario->IDCounters().nextFormation, c.id);
    }
    // The counter holds the next ID to issue, not the last one issued, so the value set by the
    // final case comes back unchanged.
    EXPECT_EQ(scenario->NextObjectID("next"), 0xFF000000u);

    // A wrong number of arguments and a wrong type give different messages, and the second names
    // the argument's position counted from 1. The texts are compared as they stand, spelling
    // included.
    EXPECT_FALSE(Run("SetObjectIDCurrentIndex(1, 2, 3)"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 4 got 3"));
    EXPECT_FALSE(Run("SetBattalionIDCurrentIndex(1, 2, 3, 'x')"));
    EXPECT_TRUE(LastErrorIs("Paramter 4 incorrect type wanted Number got String"));
    EXPECT_TRUE(Run("SetBattalionIDCurrentIndex(1, 2, 3, 4)"));
}

// An online client in a running match whose peers' input may be missing, and no usable device.
class OnlineServices : public FrameOnline, public FrameDevice {
public:
    int MatchState() override { return MatchStateInGame; }
    // Returning false makes the frame hold its step back until the peers' input has arrived.
    bool AdjustInputDelay(uint32_t) override { return inputComplete; }
    bool DeviceUsable() override { return false; }
    bool inputComplete = true;
};

// The parameter is the value of singleThreadedStep: false steps on a worker thread, true on the
// main thread.
class ScenarioStepTest : public ScenarioFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        // The scenario already exists at this point, so the mode has to take effect without
        // building it again.
        engine_settings->singleThreadedStep = GetParam();
        test::InstallService(frame_online, &services);
        test::InstallService(frame_device, &services);
    }
    void TearDown() override {
        // The slots point at a member of this fixture, so they are emptied before the fixture goes
        // away.
        test::InstallService(frame_online, nullptr);
        test::InstallService(frame_device, nullptr);
        ScenarioFixture::TearDown();
    }
    // One Quellmar_Run with the accumulator at the given value.
    void RunWith(int64_t accumulator) {
        // The value is assigned, not added, so time left over from an earlier frame cannot change
        // how many steps a test gets.
        engine_core->stepAccumulator = accumulator;
        Quellmar_Run();
    }
    OnlineServices services;
};

TEST_P(ScenarioStepTest, ExactlyOneStepPerWholeStepOfTime) {
    const bool single = GetParam();
    // One unit short of a step: nothing is due and the time is kept. With exactly StepLength the
    // step starts and the accumulator falls to 0.
    RunWith(StepLength - 1);
    EXPECT_FALSE(engine_core->stepDue);
    EXPECT_EQ(engine_core->stepAccumulator, StepLength - 1);
    EXPECT_EQ(scenario->StepCount(), 0u);
    RunWith(StepLength);
    EXPECT_TRUE(engine_core->stepDue);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
    EXPECT_EQ(scenario->Step().ThreadRunning(), !single); // single-thread mode never has a worker
    // In worker mode the step runs on another thread, so its results may be read only after this
    // join. ThreadRunning, by contrast, has to be read before it.
    scenario->JoinStepThread();
    EXPECT_EQ(scenario->StepCount(), 1u);
    EXPECT_EQ(scenario->Step().WriteIndex(), 1u);
    // A frame of a whole second still runs one step.
    engine_core->stepAccumulator = 0;
    engine_core->frameStartTime = 0;
    Quellmar_EndFrame();
    // Ten further steps of time are added and the sum is cut back to one StepLength, so the frame
    // has time for a single step however much EndFrame put in.
    RunWith(std::min<int64_t>(engine_core->stepAccumulator + 10 * StepLength, StepLength));
    scenario->JoinStepThread();
    EXPECT_EQ(scenario->StepCount(), 2u);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
    EXPECT_NE(scenario->Step().Checksum(), 0u);
}

// An input handed over before the first frame belongs to the first step in either mode: a peer that
// steps on the main thread must not run a step before the first turn's input.
TEST_P(ScenarioStepTest, TheFirstTurnsInputReachesTheFirstStepInEitherMode) {
    // Put straight into the player's queue before any frame has run, so the first step has to find
    // it there.
    scenario->Player(2)->inputQueue.push_back(GInputEvent(GInputEventKind::Pause));
    RunWith(StepLength);
    scenario->JoinStepThread();
    EXPECT_TRUE(scenario->Step().Paused());
    // The pause takes effect before the step is counted, so the count is still 0 although a whole
    // step of time was used.
    EXPECT_EQ(scenario->StepCount(), 0u);
}

TEST_P(ScenarioStepTest, PauseKeepsTheStepAndStillHandlesUnpause) {
    RunWith(StepLength);
    scenario->JoinStepThread();
    scenario->Player(2)->inputQueue.push_back(GInputEvent(GInputEventKind::Pause));
    RunWith(StepLength);
    scenario->JoinStepThread();
    EXPECT_TRUE(scenario->Step().Paused());
    EXPECT_TRUE(scenario->Step().DrawnScenePaused());
    // The state is recorded after the frame that handled the pause, so the loop below compares
    // paused frames with one another.
    const uint32_t pausedSteps = scenario->StepCount();
    const uint32_t pausedIndex = scenario->Step().WriteIndex();
    const uint32_t pausedChecksum = scenario->Step().Checksum();
    for (int frame = 0; frame < 3; ++frame) {
        // Each paused frame gets a whole step of time. If the count stands still, that is due to
        // the pause and not to missing time.
        RunWith(StepLength);
        scenario->JoinStepThread();
        EXPECT_EQ(scenario->StepCount(), pausedSteps);
        EXPECT_EQ(scenario->Step().WriteIndex(), pausedIndex);
        EXPECT_EQ(scenario->Step().Checksum(), pausedChecksum);
        EXPECT_TRUE(scenario->Step().DrawnScenePaused());
    }
    // The unpause travels through the same queue as other input. If a paused step skipped its
    // queue, the scenario could never leave the pause this way.
    scenario->Player(2)->inputQueue.push_back(GInputEvent(GInputEventKind::Unpause));
    RunWith(StepLength);
    scenario->JoinStepThread();
    EXPECT_FALSE(scenario->Step().Paused());
    EXPECT_FALSE(scenario->Step().DrawnScenePaused());
    // The first unpaused step runs at once, in either mode.
    EXPECT_EQ(scenario->StepCount(), pausedSteps + 1u);
    RunWith(StepLength);
    scenario->JoinStepThread();
    EXPECT_EQ(scenario->StepCount(), pausedSteps + 2u);
}

TEST_P(ScenarioStepTest, WaitingForPeersHoldsTheAccumulatorAndTheScene) {
    RunWith(StepLength);
    scenario->JoinStepThread();
    services.inputComplete = false;
    const uint32_t index = scenario->Step().WriteIndex();
    // Set once and not through RunWith, which would refill the accumulator on each frame and hide
    // a wait that had used it up.
    engine_core->stepAccumulator = StepLength;
    Quellmar_Run();
    const uint32_t steps = scenario->StepCount();
    for (int frame = 0; frame < 4; ++frame) {
        // The first waiting frame has already run above, before the step count was read, so frame
        // 0 only checks its result and frames 1 to 3 run again.
        if (frame > 0) Quellmar_Run();
        EXPECT_TRUE(scenario->waitingForPeers);
        EXPECT_EQ(engine_core->stepAccumulator, StepLength);
        EXPECT_EQ(scenario->Step().WriteIndex(), index);
        EXPECT_TRUE(scenario->Step().DrawnScenePaused());
        EXPECT_FALSE(scenario->Step().ThreadRunning());
        EXPECT_EQ(scenario->StepCount(), steps);
    }
    services.inputComplete = true;
    // No time is added here. The step held back during the wait is enough to start as soon as the
    // input is complete.
    Quellmar_Run();
    EXPECT_FALSE(scenario->waitingForPeers);
    EXPECT_EQ(engine_core->stepAccumulator, 0);
    EXPECT_NE(scenario->Step().WriteIndex(), index);
    // The last frame may have left a worker running, so it is joined before the test takes down
    // what the worker uses.
    scenario->JoinStepThread();
}

TEST_P(ScenarioStepTest, TheStartTimeLimitHoldsForTwentySteps) {
    engine_settings->scriptExecutionTimeLimit = 1234;
    // Calling the step directly needs no frame and no thread. With a limit of 20 steps the loop
    // covers step numbers 0 to 20, which makes 21 calls, and the 22nd is the first to use the 1234
    // from the settings.
    for (uint32_t step = 0; step <= ScenarioStartTimeLimitSteps; ++step) {
        scenario->Step().Run();
        EXPECT_EQ(state.executionTimeLimit, ScenarioStartTimeLimit) << step;
    }
    EXPECT_EQ(scenario->StepCount(), 21u);
    scenario->Step().Run();
    EXPECT_EQ(state.executionTimeLimit, 1234u);
}

INSTANTIATE_TEST_SUITE_P(WorkerAndSingleThread, ScenarioStepTest, ::testing::Bool());

TEST_F(ScenarioTest, PauseComesOnlyFromPlayingSeats) {
    Send(0, GInputEvent(GInputEventKind::Pause));
    EXPECT_FALSE(scenario->Step().Paused());
    // The log gives the event kind as a number, so this text changes if the kinds are renumbered.
    EXPECT_TRUE(test::LogHas("Input event 14 refused for player 0"));
    Send(8, GInputEvent(GInputEventKind::Pause));
    EXPECT_TRUE(scenario->Step().Paused());
    // A different seat lifts the pause: it belongs to the scenario and not to the player who asked
    // for it.
    Send(3, GInputEvent(GInputEventKind::Unpause));
    EXPECT_FALSE(scenario->Step().Paused());
}

TEST_F(ScenarioTest, InterfaceDataIsWrittenAsEscapedScriptEveryFourthStep) {
    for (const char* name : {"InterfaceData", "escaped", "os_exit"})
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                            LuaValue::Boolean(false));
    // The long key tries to break out: written without escaping, its quote and bracket would end
    // the key, and os_exit() would run as code. The nested table and the numeric key are entries
    // the writer must leave out.
    ASSERT_TRUE(Run("InterfaceData = {}\n"
                    "InterfaceData['Gold'] = 0.1\n"
                    "InterfaceData['Big'] = 1000000\n"
                    "InterfaceData['On'] = true\n"
                    "InterfaceData['Name'] = 'say \"hi\"\\n'\n"
                    "InterfaceData['x\"]=1 os_exit() --'] = 'a\\\\b'\n"
                    "InterfaceData['Skipped'] = {}\n"
                    "InterfaceData[5] = 'numeric key'\n"))
        << LastError();
    // One step is enough, because the step count is still 0 and 0 is a multiple of 4.
    scenario->Step().Run();
    const std::string text = test::ReadFile(InterfaceDataFile);
    EXPECT_NE(text.find("InterfaceData[\"Gold\"]=0.1\r\n"), std::string::npos) << text;
    // Numbers are written with few digits, in exponent form when large: 1000000 becomes 1e+06.
    EXPECT_NE(text.find("InterfaceData[\"Big\"]=1e+06\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("InterfaceData[\"On\"]=true\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Skipped"), std::string::npos);
    EXPECT_EQ(text.find("numeric key"), std::string::npos);
    // Run back as a script, every key and value reads as it was written: nothing escapes its quotes.
    ASSERT_TRUE(Run("InterfaceData = {} escaped = false os_exit = function() escaped = true end"))
        << LastError();
    ASSERT_TRUE(Run(text)) << LastError();
    EXPECT_EQ(Text(Evaluate("InterfaceData['Name']")), "say \"hi\"\n");
    EXPECT_EQ(Text(Evaluate("InterfaceData['x\"]=1 os_exit() --']")), "a\\b");
    EXPECT_TRUE(LuaRawEqual(Evaluate("InterfaceData['On']"), LuaValue::Boolean(true)));
    EXPECT_EQ(Evaluate("InterfaceData['Gold']").AsNumber(), 0.1f);
    // The script's os_exit was replaced by a function that sets this flag, so false proves that
    // the key was read as text and not run.
    EXPECT_TRUE(LuaRawEqual(Evaluate("escaped"), LuaValue::Boolean(false)));

    // Written only when the step count is a multiple of 4.
    std::filesystem::remove(InterfaceDataFile);
    // This is step 1, so the file removed above must stay away.
    scenario->Step().Run();
    EXPECT_FALSE(std::filesystem::exists(InterfaceDataFile));
}

TEST_F(ScenarioTest, InterfaceDataIsWrittenAgainOnlyWhenItsTextChanged) {
    // Runs the steps numbered up to and including last. StepCount is the number of the next step,
    // so stepTo(0) runs one step and leaves the count at 1.
    auto stepTo = [this](uint32_t last) {
        while (scenario->StepCount() <= last)
            scenario->Step().Run();
    };
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("InterfaceData")),
                        LuaValue::Boolean(false));
    ASSERT_TRUE(Run("InterfaceData = {}")) << LastError();
    stepTo(0);
    EXPECT_EQ(test::ReadFile(InterfaceDataFile), "") << "an empty table is written once";
    ASSERT_TRUE(Run("InterfaceData['Gold'] = 1")) << LastError();
    stepTo(3);
    EXPECT_EQ(test::ReadFile(InterfaceDataFile), "") << "a change waits for the next fourth step";
    stepTo(4);
    EXPECT_EQ(test::ReadFile(InterfaceDataFile), "InterfaceData[\"Gold\"]=1\r\n");

    // With the file removed, its return can only mean a new write. Step 8 passes without one, so
    // the text is compared with what was last written and not with the file on disk.
    std::filesystem::remove(InterfaceDataFile);
    stepTo(8);
    EXPECT_FALSE(std::filesystem::exists(InterfaceDataFile)) << "an unchanged table is not written again";
    ASSERT_TRUE(Run("InterfaceData['Gold'] = 2")) << LastError();
    stepTo(11);
    EXPECT_FALSE(std::filesystem::exists(InterfaceDataFile));
    stepTo(12);
    EXPECT_EQ(test::ReadFile(InterfaceDataFile), "InterfaceData[\"Gold\"]=2\r\n");
}

// The expected values fit an odd multiplier, 2 * value + 1. Multiplying by an odd number can be
// undone modulo 2^32, and so can the XORs around it, so two different states never meet after
// mixing in the same value.
TEST(MixChecksum, NoValueWipesOutWhatWasMixedBefore) {
    // t = 3 ^ 5 = 6; multiplier 11.
    EXPECT_EQ(MixChecksum(3, 5), 66u);
    // The multiplier 2 * 2^31 + 1 wraps to 1: p = t = 0x7FFFFFFF.
    EXPECT_EQ(MixChecksum(0xFFFFFFFFu, 0x80000000u), 0x7FFFFFFFu ^ 0x7FFFu);
    // Distinct earlier states stay distinct after mixing the values that used to erase them.
    for (uint32_t value : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        EXPECT_NE(MixChecksum(97303, value), MixChecksum(97304, value)) << value;
        EXPECT_NE(MixChecksum(1, value), MixChecksum(2, value)) << value;
    }
}

} // namespace

namespace {

TEST_F(ScenarioTest, OnlyTheFirstQueuedVoicePlaysAndEveryUseIsGivenBack) {
    GSoundEffect hit(nullptr, "Sounds\\Hit", 2);
    // The voices are held by pointer because the queue keeps their addresses, which must stay the
    // same while the vector grows.
    std::vector<std::unique_ptr<GSoundEffect>> voices;
    for (const char* name : {"Voices\\Yes", "Voices\\No", "Voices\\Maybe"}) {
        voices.push_back(std::make_unique<GSoundEffect>(nullptr, name, 1));
        scenario->Sounds().QueueVoice(voices.back().get(), 1, 2, 3);
        EXPECT_EQ(voices.back()->useCount, 1u);
    }
    scenario->Sounds().QueueEffect(&hit, 0, 0, 0);
    scenario->Sounds().QueueEffect(&hit, 0, 0, 0);
    // Each queue entry holds a use of its own, so the same effect queued twice counts 2, and the
    // swap has to give both back.
    EXPECT_EQ(hit.useCount, 2u);
    scenario->SwapSceneBuffers();
    EXPECT_EQ(hit.useCount, 0u);
    EXPECT_EQ(scenario->Sounds().QueuedEffectCount(), 0u);
    EXPECT_EQ(scenario->Sounds().QueuedVoiceCount(), 0u);
    EXPECT_EQ(scenario->Sounds().CurrentVoice(), voices[0].get());
    EXPECT_EQ(voices[0]->useCount, 1u); // held as the current voice
    EXPECT_EQ(voices[1]->useCount, 0u);
    EXPECT_EQ(voices[2]->useCount, 0u);
    // A new voice replaces one that no longer plays, which gives its use back.
    scenario->Sounds().QueueVoice(voices[2].get(), 0, 0, 0);
    scenario->SwapSceneBuffers();
    EXPECT_EQ(scenario->Sounds().CurrentVoice(), voices[2].get());
    EXPECT_EQ(voices[0]->useCount, 0u);
    EXPECT_EQ(voices[2]->useCount, 1u);
    // The scenario is dropped while the voices still exist, because it gives back the use of its
    // current voice on the way down.
    DropScenario();
    EXPECT_EQ(voices[2]->useCount, 0u);
}

} // namespace
