// Triggers of a level script: running, waiting, enabling, resuming, failing and ending a pass;
// key presses and their expiry; scenario signals; and who may send trigger events.
#include "scenario_fixture.h"

#include "base/engine_settings.h"
#include "gui/key_names.h"
#include "support/log_lines.h"

#include <cmath>
#include <limits>

namespace {

// Runs small level scripts through a scenario's trigger set and reads the outcome from script
// globals, trigger fields and log lines. A test declares its globals, loads a script that fills
// Trigger or CallBack, then alternates player events with trigger passes. Events change trigger
// state or note key presses at once, but a trigger's function runs only in a pass, whereas a
// signal's handler runs while the event is being handled. The function below gives scripts a way
// to yield the handle that ends the current pass.
int EndPass(LuaState* state) {
    state->PushHandle(TriggerEndPassHandle);
    return state->Yield(1);
}

// Steps runs trigger passes alone, without the rest of the simulation step, so counts in these
// tests are counts of passes.
class TriggerSetTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        state.RegisterGlobalFunction("EndPass", &EndPass);
    }
    // Declares script globals (the main state refuses assignments to undeclared ones), each 0.
    void Declare(std::initializer_list<const char*> names) {
        for (const char* name : names)
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(0));
    }
    // Hands the result back instead of asserting it, because some tests load scripts that must
    // fail.
    bool Load(const std::string& script) { return scenario->Triggers().RunMapScript(script); }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            scenario->Triggers().RunStep();
    }
    // Null when there is no such trigger. Look it up again after a pass, since a failing trigger
    // is removed and an older pointer would dangle.
    GTrigger* Find(const char* name) { return scenario->Triggers().FindTrigger(name); }
};

// A function that returns without yielding leaves the trigger enabled and not waiting, so three
// passes make three full runs.
TEST_F(TriggerSetTest, ATriggerWithoutYieldRunsFromTheStartEveryStep) {
    Declare({"ticks"});
    ASSERT_TRUE(Load("Trigger.Tick = function() ticks = ticks + 1 end")) << LastError();
    Steps(3);
    EXPECT_EQ(Global("ticks"), 3.0f);
    EXPECT_TRUE(Find("Tick")->enabled);
    EXPECT_FALSE(Find("Tick")->waiting);
}

// The argument is in seconds: 1 gives 4 steps, and 2.4 gives 9.6, which becomes 10. A wait takes
// at least one step, so 0.1 (0.4 of a step) and even -5 go on at the next pass.
TEST_F(TriggerSetTest, WaitCountsFourStepsPerSecond) {
    const struct {
        const char* argument;
        int stepsLater;
    } cases[] = {{"1", 4}, {"0.1", 1}, {"-5", 1}, {"2.4", 10}};
    for (const auto& c : cases) {
        // Declaring again sets both counters back to 0 for the next case.
        Declare({"before", "after"});
        scenario->Triggers().Clear();
        ASSERT_TRUE(Load(std::string("Trigger.W = function() before = before + 1 Wait(") + c.argument +
                         ") after = after + 1 DisableSelf() end"))
            << LastError();
        Steps(1);
        ASSERT_EQ(Global("before"), 1.0f);
        int steps = 0;
        // The bound makes a trigger that never goes on fail the comparison below instead of
        // hanging the test; the longest case needs 10.
        while (Global("after") == 0 && steps < 50) {
            Steps(1);
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsLater) << c.argument;
        EXPECT_FALSE(Find("W")->enabled); // DisableSelf: it does not run again
        Steps(3);
        EXPECT_EQ(Global("before"), 1.0f);
    }
}

// While the script loads, assigning false to an existing trigger sets its initial state, and a
// number makes no trigger at all, which leaves two of the three names.
TEST_F(TriggerSetTest, BooleansSetInitialStatesAndOtherValuesAreIgnored) {
    Declare({"runs"});
    ASSERT_TRUE(Load("Trigger.Off = function() runs = runs + 1 end\n"
                     "Trigger.Off = false\n"
                     "Trigger.Count = 5\n"
                     "Trigger.On = function() end\n"))
        << LastError();
    EXPECT_EQ(scenario->Triggers().Size(), 2u);
    EXPECT_FALSE(Find("Off")->enabled);
    EXPECT_TRUE(Find("On")->enabled);
    EXPECT_EQ(Find("Count"), nullptr);
    Steps(2);
    EXPECT_EQ(Global("runs"), 0.0f);
    // After set-up a field of Trigger is the live trigger.
    ASSERT_TRUE(Run("Trigger.Off = true")) << LastError();
    Steps(1);
    EXPECT_EQ(Global("runs"), 1.0f);
}

// The first script does not compile; the second fails only after it has assigned a function to
// Trigger.Y, and still no trigger is kept.
TEST_F(TriggerSetTest, AScriptThatDoesNotRunMakesNoTriggers) {
    for (const char* script : {"Trigger.X = function(", "Trigger.Y = function() end undefinedCall()"}) {
        scenario->Triggers().Clear();
        EXPECT_FALSE(Load(script));
        EXPECT_EQ(scenario->Triggers().Size(), 0u);
    }
    // One line for each of the two scripts.
    EXPECT_EQ(test::LogCount("Triggers stuff failed"), 2u);
    EXPECT_FALSE(LastError().empty());
}

// A calls nil and C passes an argument DisableSelf does not take. B stands between them and has to
// run in that same pass, so removing a trigger must not disturb the walk over the others.
TEST_F(TriggerSetTest, AFailingTriggerIsRemovedAndTheOthersRun) {
    Declare({"ticks"});
    ASSERT_TRUE(Load("Trigger.A = function() local f = nil f() end\n"
                     "Trigger.B = function() ticks = ticks + 1 end\n"
                     "Trigger.C = function() DisableSelf(1) end\n"))
        << LastError();
    Steps(1);
    EXPECT_EQ(Find("A"), nullptr);
    EXPECT_EQ(Find("C"), nullptr);
    // C runs after A, so its message is the last one.
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 0 got 1"));
    EXPECT_EQ(Global("ticks"), 1.0f);
    Steps(1);
    EXPECT_EQ(Global("ticks"), 2.0f);
    EXPECT_EQ(scenario->Triggers().Size(), 1u);
}

// A yields the end handle before B has its turn, so B misses the first pass. A is disabled by
// that, which lets the second pass reach B.
TEST_F(TriggerSetTest, YieldingTheEndHandleEndsThePass) {
    Declare({"later"});
    ASSERT_TRUE(Load("Trigger.A = function() EndPass() end\n"
                     "Trigger.B = function() later = later + 1 end\n"))
        << LastError();
    Steps(1);
    EXPECT_EQ(Global("later"), 0.0f);
    EXPECT_FALSE(Find("A")->enabled);
    Steps(1);
    EXPECT_EQ(Global("later"), 1.0f);
}

// The first value of an event names the trigger; those after it become the function's arguments on
// enabling, or the results of Wait on resuming.
TEST_F(TriggerSetTest, EnableAndResumeEventsActOnlyInTheRightState) {
    Declare({"reply", "greeted"});
    ASSERT_TRUE(Load("Trigger.Ask = function() reply = Wait(100) end\n"
                     "Trigger.Greet = function(who) greeted = who DisableSelf() end\n"
                     "Trigger.Greet = false\n"))
        << LastError();
    Steps(1);
    ASSERT_TRUE(Find("Ask")->waiting);
    // Enabling a waiting trigger and resuming one that does not wait change nothing.
    Send(1, Event(GInputEventKind::EnableTrigger, {GEventValue("Ask"), GEventValue("early")}));
    Send(1, Event(GInputEventKind::ResumeTrigger, {GEventValue("Greet"), GEventValue::Number(3)}));
    EXPECT_TRUE(Find("Ask")->parameters.empty());
    EXPECT_FALSE(Find("Greet")->enabled);
    // Wait(100) is 400 steps, so the count is still far from over and only an event can bring the
    // reply in the next pass.
    EXPECT_GT(Find("Ask")->wait, 300);

    Send(2, Event(GInputEventKind::ResumeTrigger, {GEventValue("Ask"), GEventValue("yes")}));
    Send(2, Event(GInputEventKind::EnableTrigger, {GEventValue("Greet"), GEventValue::Number(7)}));
    // An unknown name must not disturb the two events before it.
    Send(2, Event(GInputEventKind::EnableTrigger, {GEventValue("Nobody")}));
    Steps(1);
    EXPECT_EQ(Text(Evaluate("reply")), "yes");
    EXPECT_EQ(Global("greeted"), 7.0f);
}

// Two separate refusals: player 0 may not send trigger events at all, while player 1 may, but has
// each malformed one turned down.
TEST_F(TriggerSetTest, TriggerEventsAreCheckedAgainstTheirSender) {
    Declare({"greeted"});
    ASSERT_TRUE(Load("Trigger.Greet = function(who) greeted = 1 end\n"
                     "Trigger.Greet = false\n"))
        << LastError();
    Send(0, Event(GInputEventKind::EnableTrigger, {GEventValue("Greet")}));
    EXPECT_FALSE(Find("Greet")->enabled);
    EXPECT_TRUE(test::LogHas("Input event 3 refused for player 0"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Trigger and signal events need a text name first, so a number, an empty list and a boolean
    // fail. A key press needs a number that fits a key code, which rules out NaN, 1e20 and text.
    const GInputEvent bad[] = {
        Event(GInputEventKind::EnableTrigger, {GEventValue::Number(1)}),
        Event(GInputEventKind::ResumeTrigger, {}),
        Event(GInputEventKind::ScenarioSignal, {GEventValue(true)}),
        Event(GInputEventKind::KeyPress, {GEventValue::Number(nan)}),
        Event(GInputEventKind::KeyPress, {GEventValue::Number(1e20f)}),
        Event(GInputEventKind::KeyPress, {GEventValue("A")}),
    };
    for (const GInputEvent& event : bad)
        Send(1, event);
    EXPECT_EQ(test::LogCount("Input Event has bad parameters"), std::size(bad));
    EXPECT_FALSE(Find("Greet")->enabled);
}

// Presses of one key are counted, and each pass takes one off after the triggers have seen it. Two
// presses are therefore seen in two passes, and the two further passes add nothing.
TEST_F(TriggerSetTest, EachKeyPressCountsForOneStep) {
    Declare({"seen"});
    ASSERT_TRUE(Load("Trigger.K = function() if KeyPressed('A') then seen = seen + 1 end end"))
        << LastError();
    // Upper and lower case count as the same key, so this press and the next add up to two for
    // 'A'.
    const int32_t lower = 'a';
    ASSERT_EQ(KeyNameToCode("A"), 'A');
    Send(3, Event(GInputEventKind::KeyPress, {GEventValue::Number(lower)}));
    Send(3, Event(GInputEventKind::KeyPress, {GEventValue::Number('A')}));
    EXPECT_TRUE(scenario->Triggers().WasKeyPressed('A'));
    Steps(1);
    EXPECT_TRUE(scenario->Triggers().WasKeyPressed('a'));
    Steps(1);
    EXPECT_FALSE(scenario->Triggers().WasKeyPressed('A'));
    Steps(2);
    EXPECT_EQ(Global("seen"), 2.0f);

    // Without trigger scripts nothing runs and presses do not expire.
    engine_settings->triggerScriptsEnabled = false;
    Send(3, Event(GInputEventKind::KeyPress, {GEventValue::Number('Q')}));
    Steps(3);
    EXPECT_TRUE(scenario->Triggers().WasKeyPressed('Q'));
    EXPECT_EQ(Global("seen"), 2.0f);
}

// A signal logs its name, then whether a handler was found, then whether the call succeeded; the
// line counts below show how far each one came.
TEST_F(TriggerSetTest, SignalsCallTheirHandlerAndDropAFailingOne) {
    Declare({"hello"});
    ASSERT_TRUE(Load("CallBack.Hello = function(a, b) hello = a .. b end\n"
                     "CallBack.Broken = function() local f = nil f() end\n"))
        << LastError();
    Send(4, Event(GInputEventKind::ScenarioSignal, {GEventValue("Nope")}));
    EXPECT_TRUE(test::LogHas("Running ScenarioSignal(Nope)"));
    EXPECT_EQ(test::LogCount("Function Found"), 0u);

    // The values after the name become the handler's arguments, and no pass is needed before the
    // result can be read.
    Send(4,
         Event(GInputEventKind::ScenarioSignal, {GEventValue("Hello"), GEventValue("x"), GEventValue("y")}));
    EXPECT_EQ(Text(Evaluate("hello")), "xy");
    EXPECT_EQ(test::LogCount("Function Found"), 1u);

    // The first signal finds the handler, which fails and is dropped; the second finds none.
    for (int i = 0; i < 2; ++i)
        Send(4, Event(GInputEventKind::ScenarioSignal, {GEventValue("Broken")}));
    EXPECT_EQ(test::LogCount("Running ScenarioSignal(Broken)"), 2u);
    // One for Hello and one for the first Broken signal. Only Hello's call finished, hence the
    // single line checked next.
    EXPECT_EQ(test::LogCount("Function Found"), 2u);
    EXPECT_EQ(test::LogCount("Function Called"), 1u);
    EXPECT_TRUE(Evaluate("CallBack.Broken").IsNil());
    // The failed call must leave no frame behind on the main state.
    EXPECT_EQ(state.FrameCount(), 0);
}

} // namespace
