// Triggers across a saved game: a loaded game keeps each trigger's enabled flag, its remaining wait,
// the values waiting for its next run and the pressed keys. A trigger whose yield ended its function
// (work, then Wait) runs step for step as in the game that was saved; one that was suspended inside
// its function ends its run when its wait is out and starts again from its first line at the next
// step, since a coroutine's place cannot be written as data.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "core/engine_globals.h"
#include "quellmar_api.h"
#include "scenario/player_script.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_resume_state.h"
#include "scenario/scenario_saving.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

class TriggerResumeTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        LuaSetUp_Player(state);
    }
    // A fresh scenario of one small map running the trigger script, as a loaded level runs it.
    void Start(std::string script) {
        NewScenario();
        scenario->Maps().Add("Field", 16, 16);
        scenario->Source().levelScript = script;
        ASSERT_TRUE(scenario->Triggers().RunMapScript(script)) << LastError();
    }
    // Saves, and loads the save into a fresh scenario.
    void SaveAndLoad() {
        ASSERT_TRUE(SaveScenario(*scenario, scenario->Source().levelScript, true, "Triggers.twksav"));
        NewScenario();
        ASSERT_TRUE(LoadScenario(*scenario, "Triggers.twksav", ""));
        EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});
    }
    // Steps as the frame steps a game until `steps` have run, noting the counters after each.
    void RunTo(size_t steps, std::vector<std::string>& seen, const char* counters) {
        while (seen.size() < steps) {
            engine_core->stepAccumulator = StepLength;
            Quellmar_Run();
            scenario->JoinStepThread();
            if (scenario->StepCount() > seen.size()) seen.push_back(Counters(counters));
        }
    }
    // The Saved counters named (space-separated), as "name=value" words.
    std::string Counters(const char* names) {
        std::string text;
        std::istringstream words(names);
        std::string name;
        while (words >> name) {
            const LuaValue value = Evaluate("Saved." + name);
            text += name + "=" + (value.IsNumber() ? std::to_string(value.AsNumber()) : "nil") + " ";
        }
        return text;
    }
    // Every step's counters, with a save and load after step `saveAt` when it is not 0.
    std::vector<std::string> Play(const std::string& script, const char* counters, size_t steps,
                                  size_t saveAt = 0) {
        Start(script);
        std::vector<std::string> seen;
        if (saveAt > 0) {
            RunTo(saveAt, seen, counters);
            SaveAndLoad();
        }
        RunTo(steps, seen, counters);
        return seen;
    }
};

TEST_F(TriggerResumeTest, LoopingAndSelfDisablingTriggersGoOnAsInTheSavedGame) {
    const std::string script =
        "Trigger.Waves = function() Saved.waves = (Saved.waves or 0) + 1 Wait(10) end\n"
        "Trigger.Once = function() Saved.once = (Saved.once or 0) + 1 DisableSelf() end\n"
        "Trigger.Later = false\n"
        "Trigger.Later = function() Saved.later = 1 end\n";
    const std::vector<std::string> straight = Play(script, "waves once later", 100);
    ASSERT_EQ(straight.back(), "waves=3.000000 once=1.000000 later=nil ");
    // Just after a run, in the middle of a wait, on the step before the next run.
    for (const size_t saveAt : {1u, 2u, 20u, 41u}) {
        SCOPED_TRACE(saveAt);
        EXPECT_EQ(Play(script, "waves once later", 100, saveAt), straight);
    }
}

TEST_F(TriggerResumeTest, ATriggerSuspendedInsideItsFunctionStartsAgainWhenItsWaitIsOut) {
    const std::string script =
        "Trigger.Slow = function() Saved.a = (Saved.a or 0) + 1 Wait(2) Saved.b = (Saved.b or 0) + 1 "
        "DisableSelf() end\n";
    const std::vector<std::string> straight = Play(script, "a b", 30);
    // Eight steps after its first run it goes on after its Wait.
    size_t resumed = 0;
    while (resumed < straight.size() && straight[resumed] != "a=1.000000 b=1.000000 ")
        ++resumed;
    ASSERT_LT(resumed, straight.size());
    const std::vector<std::string> loaded = Play(script, "a b", 30, 4);
    // Its run ends at that step, and it starts again from its first line at the next.
    for (size_t step = 0; step <= resumed; ++step)
        EXPECT_EQ(loaded[step], step < resumed ? straight[step] : "a=1.000000 b=nil ") << step;
    EXPECT_EQ(loaded[resumed + 1], "a=2.000000 b=nil ");
}

TEST_F(TriggerResumeTest, TheLinesKeepEveryTriggerValueAndRefuseBadOnes) {
    Start("Trigger[\"Two words\\nand a line\"] = function() Wait(1) end\n"
          "Trigger.Plain = function() end\n"
          "Trigger.Off = false\n"
          "Trigger.Off = function() end\n");
    scenario->Triggers().RunStep();
    GTrigger& odd = *scenario->Triggers().FindTrigger("Two words\nand a line");
    ASSERT_TRUE(odd.waiting);
    GTrigger& off = *scenario->Triggers().FindTrigger("Off");
    GEventValue text(std::string("a b\n\x01\xff", 6));
    off.parameters = {GEventValue(),
                      GEventValue::Handle(162),
                      GEventValue::Number(1.0f / 3.0f),
                      GEventValue(true),
                      GEventValue::ObjectID(0x01020304),
                      text,
                      GEventValue(std::string())};
    off.wait = -17;
    scenario->Triggers().NoteKeyPress('q');
    scenario->Triggers().NoteKeyPress('q');
    const std::vector<GEventValue> parameters = off.parameters;
    const std::string saved = ResumeStateText(*scenario);
    EXPECT_NE(saved.find("Trigger=1 1 4 0 Two words\\nand a line\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("KeyPress=81 2\n"), std::string::npos) << saved;

    // Into the fresh triggers of the same script.
    Start(scenario->Source().levelScript);
    ASSERT_TRUE(RestoreResumeState(*scenario, saved));
    const GTrigger& restoredOdd = *scenario->Triggers().FindTrigger("Two words\nand a line");
    EXPECT_TRUE(restoredOdd.enabled);
    EXPECT_TRUE(restoredOdd.Suspended());
    EXPECT_EQ(restoredOdd.wait, 4);
    const GTrigger& restoredOff = *scenario->Triggers().FindTrigger("Off");
    EXPECT_FALSE(restoredOff.enabled);
    EXPECT_FALSE(restoredOff.Suspended());
    EXPECT_EQ(restoredOff.wait, -17);
    EXPECT_EQ(restoredOff.parameters, parameters);
    EXPECT_TRUE(scenario->Triggers().WasKeyPressed('Q'));
    EXPECT_EQ(scenario->Triggers().KeyPresses().at('Q'), 2);
    EXPECT_EQ(ResumeStateText(*scenario), saved);

    const char* refused[] = {
        "Trigger=2 0 0 0 Plain",    "Trigger=1 0 0 1 Plain",
        "Trigger=1 0 0 1 x5 Plain", "Trigger=1 0 0 1 s5 Plain",
        "Trigger=1 0 0 0 Pl\\ain",  "Trigger=1 0 x 0 Plain",
        "Trigger=1 0 0 0",          "KeyPress=81",
        "KeyPress=81 2 3",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(RestoreResumeState(*scenario, "Step=3\n" + std::string(line) + "\n"));
    }
    // A trigger the script no longer makes is passed over.
    EXPECT_TRUE(RestoreResumeState(*scenario, "Step=3\nTrigger=1 1 9 0 Gone\n"));
    EXPECT_EQ(scenario->Triggers().FindTrigger("Gone"), nullptr);
}

TEST_F(TriggerResumeTest, ALoadedTriggerHeldForARestartTakesEventsAsASuspendedOne) {
    enum class Act { None, Enable, Resume, Reset };
    const struct {
        const char* name;
        // Done between the restore and the first step.
        Act act;
        // The first step at which the function runs (and, with no argument, stores -1).
        int runsAtStep;
    } cases[] = {
        // The run ends at step 9, when the wait is out; the function starts at the next.
        {"left alone", Act::None, 10},
        // A suspended trigger takes no enable event.
        {"enabled by event", Act::Enable, 10},
        // The values go to the yield, whose run ends at once.
        {"resumed by event", Act::Resume, 2},
        {"reset by script", Act::Reset, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start("Trigger.Held = function(x) Saved.got = x or -1 DisableSelf() end\n");
        ASSERT_TRUE(RestoreResumeState(*scenario, "Step=0\nTrigger=1 1 9 0 Held\n"));
        GTriggerSet& triggers = scenario->Triggers();
        if (c.act == Act::Enable)
            triggers.EnableTrigger("Held", {GEventValue("Held"), GEventValue::Number(5)});
        if (c.act == Act::Resume)
            triggers.ResumeTrigger("Held", {GEventValue("Held"), GEventValue::Number(7)});
        if (c.act == Act::Reset) ASSERT_TRUE(Run("Trigger.Held:Reset()")) << LastError();
        for (int step = 1; step <= 10; ++step) {
            triggers.RunStep();
            const LuaValue got = Evaluate("Saved.got");
            if (step < c.runsAtStep)
                EXPECT_TRUE(got.IsNil()) << step;
            else
                EXPECT_EQ(got.IsNumber() ? got.AsNumber() : 0.0f, -1.0f) << step;
        }
    }
}

} // namespace
