// The step checksum of a scripted world: the same world gives the same checksum at every step with
// the worker thread, again with it, and with the step run on the main thread; a drift shows.
#include "scenario_fixture.h"

#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/script_random.h"
#include "quellmar_api.h"
#include "scenario/frame_scenario.h"

#include <vector>

namespace {

// AddResource(player slot, resource 1..16, amount): how the test world moves player resources.
int AddResource(LuaState* state) {
    auto* scenario = dynamic_cast<GScenario*>(RunningFrameScenario().get());
    const int slot = static_cast<int>(state->ToNumber(1));
    const int resource = static_cast<int>(state->ToNumber(2));
    if (scenario && slot >= 0 && slot < 9 && resource >= 1 && resource <= 16)
        scenario->Player(slot)->resources[resource - 1] += state->ToNumber(3);
    return 0;
}

const char* const WorldScript = "Trigger.Economy = function()\n"
                                "  AddResource(Random(9), Random(16) + 1, Random(100) / 7)\n"
                                "end\n"
                                "Trigger.Raids = function()\n"
                                "  Wait(Random(3))\n"
                                "  AddResource(2, 1, -Random(50))\n"
                                "  SetObjectIDCurrentIndex(Random(256), 1, 0, 0)\n"
                                "end\n";

class StepDeterminismTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        state.RegisterGlobalFunction("AddResource", &AddResource);
        state.RegisterGlobalFunction("Random", &LuaRandom);
    }
    // The checksum of every step of a fresh world, driven frame by frame as the game drives it.
    std::vector<uint32_t> Play(bool singleThread, uint32_t seed, int drift = -1) {
        engine_settings->singleThreadedStep = singleThread;
        NewScenario(1, seed);
        EXPECT_TRUE(scenario->Triggers().RunMapScript(WorldScript)) << LastError();
        std::vector<uint32_t> checksums;
        while (checksums.size() < 60) {
            engine_core->stepAccumulator = StepLength;
            Quellmar_Run();
            scenario->JoinStepThread();
            if (scenario->StepCount() > checksums.size()) checksums.push_back(scenario->Step().Checksum());
            if (static_cast<int>(checksums.size()) == drift) scenario->Player(5)->resources[3] += 1.5f;
        }
        return checksums;
    }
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

} // namespace
