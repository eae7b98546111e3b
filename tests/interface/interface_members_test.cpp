// The members of Interface: the checks every member makes, what each gives without a scenario, and
// the members that work on the interface object alone.
#include "interface_fixture.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "scenario/g_input_event.h"
#include "win32_standin.h"

#include <cstdio>

namespace {

// The members with their argument counts and the type their first argument must have.
struct MemberShape {
    const char* name;
    // The arguments after the interface object itself. -1 marks a member that takes a varying
    // number, for which the exact count test is left out.
    int count;
    // Worded as in the error message, since the text is compared with it. It is null for the
    // members that take no arguments, which skips the type test.
    const char* firstType;
};

// Every row goes through the same checks, so a row's count and type must match the member's own
// messages word for word.
constexpr MemberShape Shapes[] = {
    {"AddTimedEvent", 3, "Function or Nil"},
    {"MoveViewInScreenSpace", 2, "Number"},
    {"MoveViewByMouseCoords", 4, "Number"},
    {"RotateView", 1, "Number"},
    {"SetViewAngle", 1, "Number"},
    {"SetViewPitch", 1, "Number"},
    {"SetViewHover", 1, "Number"},
    {"GetViewAngle", 0, nullptr},
    {"GetViewPitch", 0, nullptr},
    {"GetViewHover", 0, nullptr},
    {"CenterViewOnPosition_Percent", 2, "Number"},
    {"CenterViewOnPosition", 2, "Number"},
    {"GetViewPosition", 0, nullptr},
    {"GetMapSize", 0, nullptr},
    {"GetMousePos", 0, nullptr},
    {"IsMouseLeftDown", 0, nullptr},
    {"IsMouseMiddleDown", 0, nullptr},
    {"IsMouseRightDown", 0, nullptr},
    {"SetCursorObjectType", 1, "String"},
    {"RemoveCursorObject", 0, nullptr},
    {"SetCursorObjectLocation", 3, "Number"},
    {"SetCursorObjectOrientation", 3, "Number"},
    {"SetCursorObjectOrientationTowards", 3, "Number"},
    {"SetCursorObjectScale", 3, "Number"},
    {"SetCursorObjectInvalid", 1, "Boolean"},
    {"GetCursorObjectInfo", 0, nullptr},
    {"GetCursorObstructed", 0, nullptr},
    {"GetScenarioToLoadArg", 0, nullptr},
    {"GetCurrentScenarioName", 0, nullptr},
    {"GetMiniMapBaseTexture", 0, nullptr},
    {"FileExists", 1, "String"},
    {"SetGroundCircleProperties", 3, "Number"},
    {"SetUnitHighLightNone", 0, nullptr},
    {"SetUnitHighLightInRadius", 4, "Number"},
    {"SetUnitHighLightAll", 1, "String"},
    {"GetScreenWidth", 0, nullptr},
    {"GetScreenHeight", 0, nullptr},
    {"SimulateKeyPress", 1, "String"},
    {"GetFPS", 0, nullptr},
    {"GetTimeRunning", 0, nullptr},
    {"BreakForDrawing", 0, nullptr},
    {"GetAvailableTextureMemory", 0, nullptr},
    {"ScenarioSignal", -1, "String"},
    {"OpenURL", 1, "String"},
    {"WorldToScreen", 3, "Number"},
    {"ViewGroup", 1, "Number"},
    {"EnableEdgeScrolling", 1, "Boolean"},
    {"EnableMouseWheelZoom", 1, "Boolean"},
    {"BoundKeyMoveCamera", 4, "String"},
    {"GetSelectionUnderMouse", 2, "Number"},
    {"GetLocationUnderMouse", 2, "Number"},
    {"ResetView", 0, nullptr},
    {"DebugOutput", 1, "String"},
    {"Random", 1, "Number"},
    {"DBExec", -1, "String"},
};

// Repeats one value as an argument list: 3 and "1" give "1, 1, 1", and a count of 0 gives an empty
// text.
std::string Arguments(int count, const char* value) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += std::string(n ? ", " : "") + value;
    return text;
}

// 2011-03-04 05:06:07 UTC as a file time, moved on by the tests.
int64_t clockNow = 116444736000000000LL + 1299215167LL * 10'000'000LL;
// The clock is handed over as a plain function, so the time it gives lives in a variable outside
// the fixture. It counts in units of 100 nanoseconds.
int64_t TestClock() {
    return clockNow;
}

class InterfaceMembersTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        engine_settings->hideErrors = false;
        // Collect keeps its whole argument table in Got, which lets the C++ side see how many
        // values a call gave, even when they are nil. The last argument, "Arg", is the scenario
        // argument that GetScenarioToLoadArg gives back.
        Make("DeclareGlobal('Value', 0) DeclareGlobal('Got', 0) DeclareGlobal('Calls', '') "
             "DeclareGlobal('Collect', 0) "
             "DeclareGlobal('Fire', 0) DeclareGlobal('First', 0) DeclareGlobal('Second', 0) "
             "function Collect(...) Got = arg end",
             "Arg");
    }

    // The results of a member call as "count:first,second,...".
    std::string Results(const std::string& call) {
        // The call stands as the argument list of Collect, so all results of the last call in it
        // arrive; a call before a comma gives just one. A call that fails turns into text with its
        // error, which then shows up in the comparison.
        if (!Run("Collect(" + call + ")")) return "<failed> " + LastError();
        const LuaTable& got = *ui->global->Table(Global("Got").payload);
        // The stored count is read because nil results leave no entry in the table. It is what
        // tells "0:" from "1:nil".
        const int count =
            static_cast<int>(got.Get(LuaValue::String(ui->global->NewStringFromText("count"))).AsNumber());
        std::string text = std::to_string(count) + ":";
        for (int n = 1; n <= count; ++n)
            text += (n > 1 ? "," : "") + Describe(got.GetInt(n));
        return text;
    }
    // Numbers are written in their shortest form, so 2 gives "2" and 0.5 gives "0.5". Tables are
    // only named, not listed.
    std::string Describe(LuaValue value) {
        char number[32];
        switch (value.tag) {
        case LuaTagNil:
            return "nil";
        case LuaTagBoolean:
            return value.payload ? "true" : "false";
        case LuaTagNumber:
            std::snprintf(number, sizeof number, "%g", value.AsNumber());
            return number;
        case LuaTagString:
            return Text(value);
        case LuaTagTable:
            return "table";
        default:
            return "<other>";
        }
    }
};

TEST_F(InterfaceMembersTest, EveryMemberTestsItsObjectThenItsCountThenItsFirstArgument) {
    for (const MemberShape& shape : Shapes) {
        const std::string name = shape.name;
        // Called with '.', the first 1 lands in the place of the object. At least one value is
        // passed, or a member without arguments would have nothing there. For RotateView this
        // leaves no argument at all, so the count is wrong too, and the message shows that the
        // object is tested first.
        EXPECT_FALSE(Run("Interface." + name + "(" + Arguments(std::max(shape.count, 1), "1") + ")")) << name;
        EXPECT_TRUE(LastErrorIs("Self Parameter incorrect type wanted Interface got Number did you forget to "
                                "use ':' instead of '.'"))
            << name;
        if (shape.count >= 0) {
            // One argument too many, and all of them tables. For a member that wants a Number both
            // the count and the type are wrong, and the count is what gets reported.
            EXPECT_FALSE(Run("Interface:" + name + "(" + Arguments(shape.count + 1, "{}") + ")")) << name;
            EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted " + std::to_string(shape.count) +
                                    " got " + std::to_string(shape.count + 1)))
                << name;
        }
        if (shape.firstType) {
            // Now the count is right and only the type is wrong. A table fits none of the wanted
            // types, and a member with a varying count gets one argument.
            EXPECT_FALSE(Run("Interface:" + name + "(" + Arguments(std::max(shape.count, 1), "{}") + ")"))
                << name;
            EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted " + std::string(shape.firstType) +
                                    " got Table"))
                << name;
        }
    }
}

TEST_F(InterfaceMembersTest, LaterArgumentsAreTestedInOrderBeforeAnythingHappens) {
    // In the type cases the arguments before the bad one are valid, so the number in the message
    // shows how far the tests got. A missing name for ScenarioSignal is reported as a Nil first
    // argument, while DBExec reports its missing text as a wrong count.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"Interface:AddTimedEvent(nil, 1, 'soon')", "Paramter 3 incorrect type wanted Number got String"},
        {"Interface:MoveViewByMouseCoords(1, 2, 3, true)",
         "Paramter 4 incorrect type wanted Number got Boolean"},
        {"Interface:SetUnitHighLightInRadius(1, 2, 3, 4)",
         "Paramter 4 incorrect type wanted String got Number"},
        {"Interface:BoundKeyMoveCamera('D', 'W', 'A', 5)",
         "Paramter 4 incorrect type wanted String got Number"},
        {"Interface:SetGroundCircleProperties(1, 2, '3')",
         "Paramter 3 incorrect type wanted Number got String"},
        {"Interface:DBExec()", "Incorrect number of paramters wanted atleast 1 got 0"},
        {"Interface:DBExec('select ?', {})", "Paramter 2 incorrect type wanted String got Table"},
        {"Interface:ScenarioSignal()", "Paramter 1 incorrect type wanted String got Nil"},
        {"Interface:Random(0.5)", "Random limit less than 1"},
        {"Interface:Random(-3)", "Random limit less than 1"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(std::string("Calls = 'ran' ") + c.call)) << c.call;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.call;
    }
    // The valid arguments before the bad one must leave no trace: no event is queued, the circle
    // value is still -1 and the first camera key is still empty, although three good key names
    // came before the number 5.
    EXPECT_TRUE(ui->timedEvents.empty());
    EXPECT_TRUE(ui->pendingCommands.empty());
    EXPECT_EQ(ui->groundCircleC, -1.0f);
    EXPECT_EQ(ui->cameraKeys[0], "");
}

TEST_F(InterfaceMembersTest, WithoutAScenarioTheSceneMembersGiveTheirEmptyResults) {
    // "0:" means that the member gives no value, "1:nil" that it gives one nil. The difference
    // counts when the call is passed on as an argument, as Collect does. The mouse members still
    // answer in full, because they need no scenario.
    const struct {
        const char* call;
        const char* results;
    } cases[] = {
        {"Interface:GetViewAngle()", "1:0"},
        {"Interface:GetViewPitch()", "1:0"},
        {"Interface:GetViewHover()", "1:0"},
        {"Interface:GetViewPosition()", "0:"},
        {"Interface:GetMapSize()", "0:"},
        {"Interface:WorldToScreen(1, 2, 3)", "0:"},
        {"Interface:RotateView(90)", "0:"},
        {"Interface:SetViewAngle(90)", "0:"},
        {"Interface:ResetView()", "0:"},
        {"Interface:MoveViewByMouseCoords(1, 2, 3, 4)", "0:"},
        {"Interface:SetCursorObjectOrientationTowards(1, 2, 0)", "1:0"},
        {"Interface:GetCursorObjectInfo()", "1:nil"},
        {"Interface:GetCursorObstructed()", "0:"},
        {"Interface:GetSelectionUnderMouse(10, 10)", "0:"},
        {"Interface:GetLocationUnderMouse(10, 10)", "1:nil"},
        {"Interface:GetCurrentScenarioName()", "1:nil"},
        {"Interface:GetMiniMapBaseTexture()", "1:nil"},
        {"Interface:GetScenarioToLoadArg()", "1:Arg"},
        {"Interface:GetFPS()", "1:1"},
        {"Interface:GetScreenWidth()", "1:0"},
        {"Interface:GetAvailableTextureMemory()", "1:0"},
        {"Interface:GetMousePos()", "1:table"},
        {"Interface:IsMouseRightDown()", "1:false"},
        {"Interface:BreakForDrawing()", "0:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Results(c.call), c.results) << c.call;
}

// The members read the GUI manager that the window's mouse events reach, not a stand-in of the engine.
TEST_F(InterfaceMembersTest, TheMouseMembersReadTheGuiManagersMouse) {
    const char* buttons =
        "Interface:IsMouseLeftDown(), Interface:IsMouseMiddleDown(), Interface:IsMouseRightDown()";
    // The position comes from the move alone here; the button event that follows repeats the same
    // point.
    ui->MouseMove(12, 34);
    ui->MouseButton(GUIMiddleDown, 12, 34);
    // Both coordinates are folded into one number: 12 * 100 + 34 = 1234. Swapped they would give
    // 3412.
    ASSERT_TRUE(Run("local p = Interface:GetMousePos() Value = p.x * 100 + p.y")) << LastError();
    EXPECT_EQ(Global("Value").AsNumber(), 1234.0f);
    EXPECT_EQ(Results(buttons), "3:false,true,false");
    // No move comes before this press, so the new position 56,78 must be taken from the button
    // event itself. The later release of the middle button leaves the right one down.
    ui->MouseButton(GUIRightDown, 56, 78);
    ui->MouseButton(GUIMiddleUp, 56, 78);
    EXPECT_EQ(Results(buttons), "3:false,false,true");
    ASSERT_TRUE(Run("local p = Interface:GetMousePos() Value = p.x * 100 + p.y")) << LastError();
    EXPECT_EQ(Global("Value").AsNumber(), 5678.0f);
}

TEST_F(InterfaceMembersTest, RecordingMembersKeepTheirValuesOnTheInterface) {
    ASSERT_TRUE(Run("Interface:SetGroundCircleProperties(2.9, -3.9, 1.5) "
                    "Interface:ViewGroup(3.7) Interface:ViewGroup(3) Interface:ViewGroup(30) "
                    "Interface:EnableEdgeScrolling(true) Interface:EnableMouseWheelZoom(true) "
                    "Interface:BoundKeyMoveCamera('D', 'W', 'A', 'S') "
                    "Interface:SetUnitHighLightAll('Archer')"))
        << LastError();
    // The first two values are cut towards zero: 2.9 becomes 2 and -3.9 becomes -3, where rounding
    // down would give -4. The third keeps its fraction.
    EXPECT_EQ(ui->groundCircleA, 2);
    EXPECT_EQ(ui->groundCircleB, -3);
    EXPECT_EQ(ui->groundCircleC, 1.5f);
    // 3.7 is cut to 3 and meets the 3 asked for next, so three requests leave two entries.
    EXPECT_EQ(ui->viewGroupRequests, (std::set<int32_t>{3, 30}));
    EXPECT_TRUE(ui->edgeScrolling);
    EXPECT_TRUE(ui->mouseWheelZoom);
    // Kept as forward, back, right, left.
    EXPECT_EQ(ui->cameraKeys[0], "W");
    // The script passes the keys as right, forward, left, back, which is not the order they are
    // kept in. 'S' is the fourth argument but goes into slot 1.
    EXPECT_EQ(ui->cameraKeys[1], "S");
    EXPECT_EQ(ui->cameraKeys[2], "D");
    EXPECT_EQ(ui->cameraKeys[3], "A");
    EXPECT_TRUE(ui->highlightAll);
    EXPECT_EQ(ui->highlightFilter, "Archer");
    // Highlighting all units leaves the radius at -1.
    EXPECT_EQ(ui->highlightRadius, -1.0f);

    // Without a scenario the radius highlight records nothing, not even its filter.
    ASSERT_TRUE(Run("Interface:SetUnitHighLightInRadius(10, 10, 50, 'Knight')")) << LastError();
    EXPECT_EQ(ui->highlightFilter, "Archer");
    EXPECT_TRUE(ui->highlightAll);
    // Clearing the highlight empties the filter as well as the flag, so the old unit type does not
    // carry over.
    ASSERT_TRUE(Run("Interface:SetUnitHighLightNone()")) << LastError();
    EXPECT_FALSE(ui->highlightAll);
    EXPECT_EQ(ui->highlightFilter, "");
}

TEST_F(InterfaceMembersTest, RandomDrawsWholeNumbersBelowItsLimit) {
    // With a limit of 1 the only possible draw is 0, so the sum of fifty draws must be 0 as well.
    ASSERT_TRUE(Run("Value = 0 for i = 1, 50 do Value = Value + Interface:Random(1) end")) << LastError();
    EXPECT_EQ(Global("Value").AsNumber(), 0.0f);
    std::set<float> seen;
    for (int n = 0; n < 200; ++n) {
        // The limit 6.9 counts as 6, which gives 0 to 5. If the draws are even, 200 of them miss
        // one of the six values with a chance of about 1 in 10^15.
        ASSERT_TRUE(Run("Value = Interface:Random(6.9)")) << LastError();
        seen.insert(Global("Value").AsNumber());
    }
    EXPECT_EQ(seen, (std::set<float>{0, 1, 2, 3, 4, 5}));
}

TEST_F(InterfaceMembersTest, ScenarioSignalQueuesOneCommandWithItsValuesAndLogsTheName) {
    // The name itself becomes the first parameter. The table cannot be carried in a command; it is
    // neither refused nor dropped but keeps its place as Nil, which makes five parameters.
    ASSERT_TRUE(Run("Interface:ScenarioSignal('Gate', 3, true, 'x', {})")) << LastError();
    ASSERT_EQ(ui->pendingCommands.size(), 1u);
    const GInputEvent& event = ui->pendingCommands[0];
    EXPECT_EQ(event.kind, GInputEventKind::ScenarioSignal);
    ASSERT_EQ(event.parameters.size(), 5u);
    EXPECT_EQ(event.parameters[0].text, "Gate");
    EXPECT_EQ(event.parameters[1].number, 3.0f);
    EXPECT_TRUE(event.parameters[2].boolean);
    EXPECT_EQ(event.parameters[3].text, "x");
    EXPECT_EQ(event.parameters[4].kind, GEventValue::Kind::Nil);
    EXPECT_TRUE(test::LogHas("ScenarioSignal(Gate)"));
    // A received name passed on cannot end the log line.
    ASSERT_TRUE(Run("Interface:ScenarioSignal('A\\nforged')")) << LastError();
    // Lua turns the escape in the script into a real line break. The log is expected to hold a
    // backslash and an n in its place.
    EXPECT_TRUE(test::LogHas("ScenarioSignal(A\\nforged)"));
}

TEST_F(InterfaceMembersTest, DebugOutputShowsAndLogsItsTextUnlessErrorsAreHidden) {
    ASSERT_TRUE(Run("Interface:DebugOutput('first')")) << LastError();
    engine_settings->hideErrors = true;
    // With errors hidden the call still succeeds; just its output is left out.
    ASSERT_TRUE(Run("Interface:DebugOutput('second')")) << LastError();
    EXPECT_EQ(test::LogCount("first"), 1u);
    EXPECT_EQ(test::LogCount("second"), 0u);
}

TEST_F(InterfaceMembersTest, TimedEventsFireOnceWhenTheirTimeIsUp) {
    // 'a' waits 0.5 seconds, 'b' waits 0 and the event without a function waits 1.0.
    ASSERT_TRUE(Run("function Fire(data) Calls = Calls .. data end "
                    "Interface:AddTimedEvent(Fire, 'a', 0.5) Interface:AddTimedEvent(Fire, 'b', 0) "
                    "Interface:AddTimedEvent(nil, 5, 1.0)"))
        << LastError();
    // Even the event with no delay is still waiting: adding one never calls its function, which is
    // left to the update.
    ASSERT_EQ(ui->timedEvents.size(), 3u);
    ui->UpdateTimedEvents(0.25f);
    EXPECT_EQ(GlobalText("Calls"), "b");
    // The two steps of 0.25 use up the 0.5 of 'a' exactly, so an event fires when its remaining
    // time reaches zero and not only below it. 'b' does not fire again.
    ui->UpdateTimedEvents(0.25f);
    EXPECT_EQ(GlobalText("Calls"), "ba");
    const size_t errors = ErrorCount();
    // The event without a function is reported as a failed call and goes all the same.
    ui->UpdateTimedEvents(1.0f);
    EXPECT_EQ(GlobalText("Calls"), "ba");
    EXPECT_EQ(ErrorCount(), errors + 1);
    EXPECT_TRUE(ui->timedEvents.empty());
}

TEST_F(InterfaceMembersTest, ATimedEventAddedByAFiringOneIsReachedInTheSameWalk) {
    ASSERT_TRUE(Run("function Second(data) Calls = Calls .. data end "
                    "function First(data) Calls = Calls .. data Interface:AddTimedEvent(Second, '2', 0) end "
                    "Interface:AddTimedEvent(First, '1', 0)"))
        << LastError();
    // First adds Second while the list is being walked, and one update runs both. The walk
    // therefore has to stand a list that grows during a call: a reference or an end position taken
    // before the call may no longer hold after it.
    ui->UpdateTimedEvents(0.1f);
    EXPECT_EQ(GlobalText("Calls"), "12");
    EXPECT_TRUE(ui->timedEvents.empty());
}

TEST_F(InterfaceMembersTest, GetTimeRunningCountsFromItsFirstCall) {
    win32::SetFileTimeSource(&TestClock);
    // The first call sets the starting point, so it gives zero for the whole seconds and for the
    // fraction.
    EXPECT_EQ(Results("Interface:GetTimeRunning()"), "2:0,0");
    // 25,000,000 units of 100 nanoseconds are 2.5 seconds, given back as 2 and 0.5.
    clockNow += 25'000'000;
    EXPECT_EQ(Results("Interface:GetTimeRunning()"), "2:2,0.5");
    // The test clock is taken out again, or later tests in the same process would go on reading
    // it.
    win32::SetFileTimeSource(nullptr);
}

TEST_F(InterfaceMembersTest, KeyPressesWebAddressesAndFilesGoWhereTheyBelong) {
    ASSERT_TRUE(Run("function CallBack.OnKeyPressed(name) Calls = Calls .. name .. ';' end")) << LastError();
    // The hooks know only 'W', as 87. The unknown name gives -1, which as an unsigned code is
    // 4294967295, and the event is raised for it all the same.
    ASSERT_TRUE(Run("Interface:SimulateKeyPress('W') Interface:SimulateKeyPress('NoKey')")) << LastError();
    EXPECT_EQ(GlobalText("Calls"), "Key87;Key4294967295;");
    // A simulated press raises the event only. A press through KeyPressed would also queue a
    // command.
    EXPECT_TRUE(ui->pendingCommands.empty());
    ASSERT_TRUE(Run("Interface:OpenURL('https://example.org/') Interface:OpenURL('ftp://x')")) << LastError();
    // The hook keeps the last address it was given, so this shows that the ftp address reaches it
    // too.
    EXPECT_EQ(hooks->openedUrl, "ftp://x");
    test::WriteFile("present.txt", "x");
    // Resource is a folder, made when the fixture wrote its script, and it counts as existing just
    // like a file.
    EXPECT_EQ(Results("Interface:FileExists('present.txt'), Interface:FileExists('absent.txt'), "
                      "Interface:FileExists('Resource')"),
              "3:true,false,true");
}

} // namespace
