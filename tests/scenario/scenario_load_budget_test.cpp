// The budgets of a whole scenario load: maps refused by their expected cost before they are made,
// members that loop or compile slowly stopped where the load's time runs out, one log line for each
// refusal, and nothing of the refused scenario left behind.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "base/engine_settings.h"
#include "core/scenario_owner.h"
#include "map/g_ai_map_memory.h"
#include "scenario/frame_scenario.h"
#include "scenario/scenario_host.h"
#include "scenario/scenario_loading.h"
#include "script/clock.h"
#include "support/installed_service.h"
#include "support/log_lines.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using scenario_test::MapBinMember;
using scenario_test::Members;
using scenario_test::WriteZip;

// One millisecond per reading of the script clock, so the tests count readings instead of waiting.
uint32_t ticks = 0;
uint32_t TickingClock() {
    return ++ticks;
}

// Keeps hold of the scenario being loaded (weakly), to see whether anything of it outlives the load.
class WatchingHost : public ScenarioHost {
public:
    bool ApplicationActive() override { return true; }
    void RestartStepClock() override {}
    void ShowLoadingText(const std::string&) override {
        if (loading.expired()) loading = RunningFrameScenario();
    }
    std::weak_ptr<FrameScenario> loading;
};

std::string MegabytesUp(uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

class ScenarioLoadBudgetTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        SetScenarioOpenFailurePause(std::chrono::milliseconds(0));
        test::InstallService(scenario_host, &host);
        savedClock = LuaMillisecondClock;
        LuaMillisecondClock = TickingClock;
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("ran")), LuaValue::Number(0));
    }
    void TearDown() override {
        LuaMillisecondClock = savedClock;
        DropScenario();
        test::InstallService<ScenarioHost>(scenario_host, nullptr);
        SetScenarioOpenFailurePause(std::chrono::milliseconds(3000));
        ScenarioFixture::TearDown();
    }
    std::shared_ptr<GScenario> Load(const std::string& name) {
        DropScenario();
        host.loading.reset();
        logMark = test::LogLines().size();
        scenario = LoadScenarioByName(1, 13, name, "");
        return scenario;
    }
    // Whether the last load logged the line.
    bool Logged(const std::string& text) {
        const std::vector<std::string> lines = test::LogLines();
        return std::find(lines.begin() + std::min(logMark, lines.size()), lines.end(), text) != lines.end();
    }
    // After a refused load: no scenario, none installed, and the one the load built is gone.
    void ExpectNothingLeft(const std::string& name) {
        EXPECT_EQ(scenario, nullptr);
        EXPECT_EQ(RunningFrameScenario(), nullptr);
        EXPECT_TRUE(host.loading.expired());
        EXPECT_TRUE(Logged("Scenario \"" + name + "\" was not loaded"));
        EXPECT_FALSE(Logged("Scenario Loaded"));
    }

    WatchingHost host;
    LuaClockFunction savedClock = nullptr;
    size_t logMark = 0;
};

TEST_F(ScenarioLoadBudgetTest, MapsOverTheMemoryBudgetAreRefusedBeforeTheyAreMade) {
    struct Case {
        std::string name;
        std::vector<uint32_t> sides;
        uint32_t budget; // megabytes
        int refused;     // the first map refused, -1 for none
    };
    const Case cases[] = {
        {"Fits.twkscn", {256, 256}, 100, -1},
        {"Large.twkscn", {256, 256, 1008, 1008, 1008}, 100, 2},
        {"First.twkscn", {1008}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_settings->scenarioLoadMemoryBudget = c.budget;
        // Large, flat grids compress to little: the archive is small, the maps it names are not.
        Members members = {{"ScenarioProperties.txt", "ran = ran + 1"}};
        for (size_t i = 0; i < c.sides.size(); ++i)
            members.push_back({"MapBin" + std::to_string(i) + ".map",
                               MapBinMember("M" + std::to_string(i), c.sides[i], c.sides[i])});
        WriteZip(c.name, members);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("ran")), LuaValue::Number(0));

        const bool loaded = Load(c.name) != nullptr;
        EXPECT_EQ(loaded, c.refused < 0);
        if (c.refused < 0) {
            EXPECT_EQ(scenario->Maps().Count(), c.sides.size());
            EXPECT_EQ(Global("ran"), 1.0f);
            continue;
        }
        uint64_t before = 0;
        for (int i = 0; i < c.refused; ++i)
            before += GAIMapExpectedBytes(c.sides[i], c.sides[i]);
        const uint32_t side = c.sides[c.refused];
        const std::string member = "MapBin" + std::to_string(c.refused) + ".map";
        EXPECT_TRUE(Logged("Scenario \"" + c.name + "\" refused: map \"" + member + "\" (" +
                           std::to_string(side) + " x " + std::to_string(side) + " cells) needs " +
                           MegabytesUp(GAIMapExpectedBytes(side, side)) + " MB, " + MegabytesUp(before) +
                           " MB are taken by the maps before it, and the load memory budget is " +
                           std::to_string(c.budget) + " MB"));
        // The refused map was never built, and no member ran.
        EXPECT_FALSE(Logged("Map \"M" + std::to_string(c.refused) + "\" Loaded"));
        EXPECT_EQ(Global("ran"), 0.0f);
        ExpectNothingLeft(c.name);
    }
}

TEST_F(ScenarioLoadBudgetTest, MapsTheLoadsScriptsMakeCountAgainstTheMemoryBudget) {
    // Room for the stored map and two made ones: the third and fourth NewMap give nil.
    const uint64_t room = GAIMapExpectedBytes(32, 32) + 2 * GAIMapExpectedBytes(256, 256);
    engine_settings->scenarioLoadMemoryBudget = static_cast<uint32_t>((room + (1u << 20) - 1) >> 20);
    ASSERT_LT(uint64_t{engine_settings->scenarioLoadMemoryBudget} << 20,
              room + GAIMapExpectedBytes(256, 256));
    WriteZip("Grow.twkscn", {{"MapBin0.map", MapBinMember("A", 32, 32)},
                             {"ScenarioProperties.txt",
                              "for i = 1, 4 do if NewMap('Big' .. i, 256, 256) then ran = ran + 1 end end"}});
    ASSERT_NE(Load("Grow.twkscn"), nullptr);
    EXPECT_EQ(Global("ran"), 2.0f);
    EXPECT_EQ(scenario->Maps().Count(), 3u);
    const std::string refused =
        "Scenario \"Grow.twkscn\": NewMap(\"Big3\") refused: the map (256 x 256 cells) needs " +
        MegabytesUp(GAIMapExpectedBytes(256, 256)) + " MB, ";
    EXPECT_EQ(test::LogCountStarting(refused), 1u);
    // Outside a load nothing counts.
    ASSERT_TRUE(Run("NewMap('Later', 256, 256)"));
    EXPECT_EQ(scenario->Maps().Count(), 4u);
}

// An elseif chain long enough that its compilation reads the clock many times (1024 tokens a reading).
std::string SlowToCompile() {
    std::string text = "local x = 0\nif x == 0 then x = 1\n";
    for (int i = 1; i < 4000; ++i)
        text += "elseif x == " + std::to_string(i) + " then x = 2\n";
    return text + "end\n";
}

TEST_F(ScenarioLoadBudgetTest, MembersThatLoopOrCompileSlowlyRunOutTheLoadTime) {
    struct Case {
        std::string name;
        Members members;
        uint32_t budget; // milliseconds
        std::string refusedAt;
    };
    const std::string loop = "ran = ran + 1\nwhile true do end";
    const Case cases[] = {
        {"Properties.twkscn", {{"ScenarioProperties.txt", loop}}, 100, "ScenarioProperties.txt"},
        // Every cell loops; the first takes what is left and the load ends there.
        {"Cells.twkscn",
         {{"MapObject0_0_0.txt", loop},
          {"MapObject0_1_0.txt", loop},
          {"MapObject0_0_1.txt", loop},
          {"MapObject0_1_1.txt", loop}},
         300,
         "MapObject0_0_0.txt"},
        {"Compile.twkscn", {{"MapProperties0.txt", SlowToCompile()}}, 20, "MapProperties0.txt"},
        {"Level.twkscn", {{"LevelScript.txt", loop}}, 100, "LevelScript.txt"},
        {"Quick.twkscn", {{"ScenarioProperties.txt", "for i = 1, 100 do ran = ran + 1 end"}}, 1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_settings->scenarioLoadTimeBudget = c.budget;
        Members members = {{"MapBin0.map", MapBinMember("A", 32, 32)}};
        members.insert(members.end(), c.members.begin(), c.members.end());
        WriteZip(c.name, members);
        ticks = 0;

        const bool loaded = Load(c.name) != nullptr;
        EXPECT_EQ(loaded, c.refusedAt.empty());
        if (loaded) continue;
        EXPECT_TRUE(Logged("Scenario \"" + c.name + "\" refused: the load time budget of " +
                           std::to_string(c.budget) + " ms ran out at \"" + c.refusedAt + "\""));
        // The budget bounds the whole load, not each member: a few readings past it at most.
        EXPECT_LE(ticks, c.budget + 50);
        ExpectNothingLeft(c.name);
    }
}

} // namespace
