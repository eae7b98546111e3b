// The trigger classes: definitions while a map's trigger script runs, live triggers by name
// afterwards, and enabling, disabling and resetting a trigger's coroutine.
#include "core/frame_doubles.h"
#include "core/script_fixture.h"
#include "scenario/script_triggers.h"

#include "core/engine_globals.h"
#include "scenario/frame_scenario.h"
#include "script/table.h"

#include <map>

namespace {

// Runs script text against the trigger classes and checks what it does to C++ trigger objects.
// This scenario answers name lookups from its own map, and the fixture makes it the running
// scenario. SetTriggerGlobal chooses the mode: given a definitions record, assignments to Trigger
// are collected there; given null, names go to the scenario through FindTrigger. Coroutine tests
// resume a trigger's thread by hand and read how far it got from the script global `progress`.
class TriggerScenario : public test::RecordingScenario {
public:
    explicit TriggerScenario(test::CallLog& log) : RecordingScenario(log, "Triggers.twkscn") {}
    ScriptTrigger* FindTrigger(const std::string& name) override {
        // An unknown name must give null and leave the map unchanged; operator[] would insert an
        // empty entry.
        const auto found = triggers.find(name);
        return found == triggers.end() ? nullptr : found->second.get();
    }
    std::map<std::string, std::unique_ptr<ScriptTrigger>> triggers;
};

// Yields the pushed 0 as its one result, so the calling script stops here and the next Resume goes
// on after the call. It is also the C function that the definitions test expects to be ignored.
int WaitStep(LuaState* state) {
    state->PushNumber(0);
    return state->Yield(1);
}

class ScriptTriggersTest : public test::EngineScriptFixture {
protected:
    void SetUp() override {
        EngineScriptFixture::SetUp();
        RegisterTriggerClasses(state);
        state.RegisterGlobalFunction("WaitStep", &WaitStep);
        // The globals that the scripts below assign get a value here first, so a new test that
        // assigns another global should add its name.
        for (const char* name : {"progress", "kept", "probe", "Idle", "Body", "Self"})
            state.Globals().Set(Key(name), LuaValue::Boolean(false));
        scenario = std::make_shared<TriggerScenario>(log);
        RunningFrameScenario() = scenario;
    }
    void TearDown() override {
        // Both references to the scenario go before the base tears down, because its triggers hold
        // threads made from the fixture's state.
        RunningFrameScenario().reset();
        scenario.reset();
        EngineScriptFixture::TearDown();
    }
    LuaValue Key(const char* name) { return LuaValue::String(state.global->NewStringFromText(name)); }
    LuaValue NewTable() { return LuaValue::Table(state.global->NewTable().index); }
    // Gives the live table, not a copy, so a count read later shows later changes.
    const LuaTable& TableOf(const CLuaObjectRef& ref) { return *state.global->Table(ref.Value().payload); }

    // A trigger whose coroutine runs the global script function `functionName`.
    ScriptTrigger& AddTrigger(const std::string& name, const char* functionName) {
        auto trigger = std::make_unique<ScriptTrigger>();
        trigger->thread = LuaState::NewThread(state);
        // The function is looked up now and left on the new thread's stack for the first Resume to
        // start. The script defining it must therefore have run already; before that the global is
        // still false.
        trigger->thread->Push(state.Globals().Get(Key(functionName)));
        // Taken before the move. It stays valid while the map holds the trigger, and adding the
        // same name again would destroy the old one.
        ScriptTrigger& added = *trigger;
        scenario->triggers[name] = std::move(trigger);
        return added;
    }
    float Progress() { return state.Globals().Get(Key("progress")).AsNumber(); }

    test::CallLog log;
    std::shared_ptr<TriggerScenario> scenario;
};

TEST_F(ScriptTriggersTest, WhileDefiningTriggersFunctionsAndStatesAreRecorded) {
    TriggerDefinitions definitions{state.global->MakeRef(NewTable()), state.global->MakeRef(NewTable())};
    SetTriggerGlobal(state, &definitions);
    // Patrol lands in both tables, its function in one and false in the other, while Ambush has a
    // state only. That makes one function and two states.
    ASSERT_TRUE(Run("Trigger.Patrol = function() end\n"
                    "Trigger.Patrol = false\n"
                    "Trigger.Ambush = true\n"
                    "Trigger.Count = 5\n"
                    "Trigger.Native = WaitStep\n"
                    "kept = Trigger\n"))
        << LastError();
    const LuaTable& functions = TableOf(definitions.functions);
    const LuaTable& states = TableOf(definitions.states);
    EXPECT_EQ(functions.Get(Key("Patrol")).tag, static_cast<uint32_t>(LuaTagFunction));
    EXPECT_EQ(functions.Count(), 1u); // numbers and C functions are ignored
    // A missing key would read as nil, which is not raw-equal to false, so this proves that the
    // false was stored.
    EXPECT_TRUE(LuaRawEqual(states.Get(Key("Patrol")), LuaValue::Boolean(false)));
    EXPECT_TRUE(LuaRawEqual(states.Get(Key("Ambush")), LuaValue::Boolean(true)));
    EXPECT_EQ(states.Count(), 2u);

    // Reading a field raises an error at definition time, even for a name already assigned.
    EXPECT_FALSE(Run("local x = Trigger.Patrol"));
    EXPECT_TRUE(LastErrorIs("Dont Do This"));

    // Afterwards a value kept from the definition time reaches live triggers, never the definitions.
    SetTriggerGlobal(state, nullptr);
    // The scenario has no trigger called Late or Ambush, so both assignments must pass without
    // error and change nothing; the recorded Ambush stays true.
    ASSERT_TRUE(Run("kept.Late = function() end kept.Ambush = false")) << LastError();
    EXPECT_EQ(functions.Count(), 1u);
    EXPECT_TRUE(LuaRawEqual(states.Get(Key("Ambush")), LuaValue::Boolean(true)));
}

TEST_F(ScriptTriggersTest, AfterwardsNamesReachTheScenarioTriggers) {
    ASSERT_TRUE(Run("function Idle() end"));
    ScriptTrigger& patrol = AddTrigger("Patrol", "Idle");
    patrol.enabled = true;
    SetTriggerGlobal(state, nullptr);
    ASSERT_TRUE(Run("Trigger.Patrol = false")) << LastError();
    EXPECT_FALSE(patrol.enabled);
    // A number does not count as true: the existing trigger stays disabled. Assigning to an
    // unknown name is no error.
    ASSERT_TRUE(Run("Trigger.Patrol = 1 Trigger.Nobody = true")) << LastError();
    EXPECT_FALSE(patrol.enabled);
    ASSERT_TRUE(Run("Trigger.Patrol:Enable()")) << LastError();
    EXPECT_TRUE(patrol.enabled);
    ASSERT_TRUE(Run("local t = Trigger.Patrol t:Disable()")) << LastError();
    EXPECT_FALSE(patrol.enabled);

    const struct {
        const char* expression;
        bool isNil;
    } reads[] = {{"Trigger.Nobody", true},    {"Trigger[5]", true},
                 {"Trigger.Patrol", false},   {"Trigger.Patrol.Other", true},
                 {"Trigger.Patrol[1]", true}, {"Trigger.Patrol.Reset", false}};
    for (const auto& r : reads) {
        const LuaValue value = Evaluate(r.expression);
        // Checked apart from IsNil, so that an evaluation error cannot pass for an expected nil.
        EXPECT_FALSE(Failed(value)) << r.expression << ": " << LastError();
        EXPECT_EQ(value.IsNil(), r.isNil) << r.expression;
    }
}

TEST_F(ScriptTriggersTest, MethodsCalledWithADotRaiseTheSelfTypeError) {
    ASSERT_TRUE(Run("function Idle() end"));
    AddTrigger("Patrol", "Idle");
    SetTriggerGlobal(state, nullptr);
    // A call with a dot passes no self, which the message reports as Nil. Each method has to make
    // this check itself.
    for (const char* method : {"Enable", "Disable", "Reset"}) {
        EXPECT_FALSE(Run(std::string("Trigger.Patrol.") + method + "()"));
        EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted Trigger got Nil did you forget to use "
                                "':' instead of '.'"))
            << method;
    }
}

TEST_F(ScriptTriggersTest, ResetStartsASuspendedTriggerAgainFromItsFirstLine) {
    ASSERT_TRUE(Run("function Body() progress = 1 WaitStep() progress = 2 WaitStep() progress = 3 end"));
    ScriptTrigger& trigger = AddTrigger("Body", "Body");
    LuaState& thread = *trigger.thread;
    SetTriggerGlobal(state, nullptr);
    // Resume returns 0 both when the body yields and when it ends, so only `progress` tells them
    // apart. The first call stops with 1, the second with 2.
    ASSERT_EQ(thread.Resume(0), 0);
    ASSERT_EQ(thread.Resume(0), 0);
    EXPECT_EQ(Progress(), 2.0f);
    trigger.waiting = true;
    ASSERT_TRUE(Run("Trigger.Body:Reset()")) << LastError();
    EXPECT_TRUE(trigger.enabled);
    EXPECT_FALSE(trigger.waiting);
    EXPECT_EQ(thread.callDepth, 0);
    // The reset thread looks like a fresh one: no calls in progress, one frame, and the function
    // back at index 1. The next Resume therefore gives 1 again instead of going on to 3.
    ASSERT_EQ(thread.FrameCount(), 1);
    EXPECT_EQ(thread.Type(1), static_cast<uint32_t>(LuaTagFunction));
    ASSERT_EQ(thread.Resume(0), 0);
    EXPECT_EQ(Progress(), 1.0f);
    ASSERT_EQ(thread.Resume(0), 0);
    ASSERT_EQ(thread.Resume(0), 0);
    EXPECT_EQ(Progress(), 3.0f);
    EXPECT_TRUE(engine_core->scriptErrors.empty()) << LastError();
}

// A reset from inside the trigger's own coroutine must not rewind the running thread. The same
// Resume goes past the Reset call to 2 and stops at WaitStep, and the next one reaches 3 instead
// of starting over at 1.
TEST_F(ScriptTriggersTest, ATriggerResettingItselfKeepsRunning) {
    ASSERT_TRUE(
        Run("function Self() progress = 1 Trigger.Self:Reset() progress = 2 WaitStep() progress = 3 end"));
    ScriptTrigger& trigger = AddTrigger("Self", "Self");
    SetTriggerGlobal(state, nullptr);
    ASSERT_EQ(trigger.thread->Resume(0), 0) << LastError();
    EXPECT_EQ(Progress(), 2.0f);
    EXPECT_TRUE(trigger.enabled);
    ASSERT_EQ(trigger.thread->Resume(0), 0) << LastError();
    EXPECT_EQ(Progress(), 3.0f);
}

TEST_F(ScriptTriggersTest, ATriggerValueOutlivingItsTriggerDoesNothing) {
    ASSERT_TRUE(Run("function Idle() end"));
    AddTrigger("Gone", "Idle");
    SetTriggerGlobal(state, nullptr);
    ASSERT_TRUE(Run("kept = Trigger.Gone")) << LastError();
    // Destroys the trigger while the script still holds its value in `kept`. The methods must then
    // find no trigger and return without an error.
    scenario->triggers.clear();
    EXPECT_TRUE(Run("kept:Enable() kept:Reset() kept:Disable()")) << LastError();
    EXPECT_TRUE(Evaluate("Trigger.Gone").IsNil());
}

} // namespace
