// The step checksum of a scripted world: the same world gives the same checksum at every step with
// the worker thread, again with it, and with the step run on the main thread, and a world saved in
// the middle and loaded back goes on with the same checksums; a drift shows.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/script_random.h"
#include "objects/map_object_script_members.h"
#include "quellmar_api.h"
#include "scenario/frame_scenario.h"
#include "scenario/player_script.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_saving.h"
#include "support/scripted_world.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/g_unit_bi_template.h"
#include "units/static_model_script.h"

#include <optional>
#include <vector>

namespace {

class StepDeterminismTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        test::RegisterScriptedWorldFunctions(state);
        state.RegisterGlobalFunction("Random", &LuaRandom);
        // What the saved units' and players' lines run through.
        LuaSetUp_Player(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        posts.HitPointCap = 10;
        // Lent once the engine globals exist, whose creation makes the registry slot.
        templates.emplace();
        templates->AddTemplate(posts);
    }
    // The checksum of every step of a fresh world, driven frame by frame as the game drives it.
    std::vector<uint32_t> Play(bool singleThread, uint32_t seed, int drift = -1) {
        engine_settings->singleThreadedStep = singleThread;
        NewScenario(1, seed);
        EXPECT_TRUE(scenario->Triggers().RunMapScript(test::ScriptedWorldTriggers)) << LastError();
        std::vector<uint32_t> checksums;
        RunTo(60, checksums, drift);
        return checksums;
    }
    // Steps until the list holds the checksums of the first `steps` steps.
    void RunTo(size_t steps, std::vector<uint32_t>& checksums, int drift = -1) {
        while (checksums.size() < steps) {
            engine_core->stepAccumulator = StepLength;
            Quellmar_Run();
            scenario->JoinStepThread();
            if (scenario->StepCount() > checksums.size()) checksums.push_back(scenario->Step().Checksum());
            if (static_cast<int>(checksums.size()) == drift) scenario->Player(5)->resources[3] += 1.5f;
        }
    }
    // A world with no scripts: units on a map whose pass order, own random states and the shared
    // generator's draw go into every step's checksum. Run to `steps`; with a save step, saved there
    // and loaded back into a fresh scenario before going on.
    std::vector<uint32_t> PlayResumable(size_t steps, size_t saveAt = 0) {
        engine_settings->singleThreadedStep = false;
        engine_settings->thoroughOutOfSyncCheck = true;
        NewScenario(1, 13);
        GAIMap& map = *scenario->Maps().Add("Field", 32, 32);
        // Created in an order the cell-by-cell load does not give back.
        const float places[][2] = {{700.5f, 600}, {20, 30.25f}, {900, 40}, {60, 800}, {30, 20}, {610, 620}};
        for (const auto& place : places)
            map.NewObject(state, &posts, scenario->NextObjectID(posts.Name), {place[0], place[1], 0}, 0.0f,
                          {1, 0, 0}, {0, 0, 1}, 2);
        std::vector<uint32_t> checksums;
        if (saveAt > 0) {
            RunTo(saveAt, checksums);
            EXPECT_TRUE(SaveScenario(*scenario, "", true, "Resume.twksav"));
            NewScenario(1, 13);
            EXPECT_TRUE(LoadScenario(*scenario, "Resume.twksav", ""));
            EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});
            EXPECT_EQ(scenario->StepCount(), saveAt);
        }
        RunTo(steps, checksums);
        return checksums;
    }

    std::optional<scenario_test::ArchiveTemplates> templates;
    GUnitBITemplate posts{"Post"};
};

TEST_F(StepDeterminismTest, EveryStepsChecksumAgreesAcrossRunsAndThreadModes) {
    const std::vector<uint32_t> first = Play(false, 13);
    const std::vector<uint32_t> second = Play(false, 13);
    const std::vector<uint32_t> single = Play(true, 13);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, single);
    EXPECT_NE(first, Play(false, 14));
}

TEST_F(StepDeterminismTest, AResourceDriftChangesTheChecksumFromThatStepOn) {
    const std::vector<uint32_t> clean = Play(false, 13);
    const std::vector<uint32_t> drifted = Play(false, 13, 20);
    for (size_t step = 0; step < clean.size(); ++step) {
        if (step < 20)
            EXPECT_EQ(clean[step], drifted[step]) << step;
        else
            EXPECT_NE(clean[step], drifted[step]) << step;
    }
}

TEST_F(StepDeterminismTest, AGameSavedAndLoadedInTheMiddleGoesOnWithTheSameChecksums) {
    const std::vector<uint32_t> straight = PlayResumable(40);
    for (size_t saveAt : {1u, 17u, 32u})
        EXPECT_EQ(PlayResumable(40, saveAt), straight) << "saved at step " << saveAt;
}

} // namespace
