// Script events: delivery with their arguments, failed handlers, the online events' log lines and
// the handler's lifetime while it runs.
#include "interface_fixture.h"

#include "interface/interface_events.h"
#include "support/script_value_text.h"

#include <functional>

namespace {

// Raises events on GInterface and checks what the Lua functions in the CallBack table receive, and
// what happens to an entry whose function fails. Record installs a handler that packs its
// arguments into the global Args; after the event, Got and Describe turn that table into a text to
// compare. Args has to be declared through Make before Record runs. Further tests cover handlers
// that replace themselves or the whole table, the values on the Lua stack and the log lines of the
// online events.
class InterfaceEventsTest : public test::InterfaceFixture {
protected:
    // A handler under `name` that keeps its arguments in Args.
    void Record(const std::string& name) {
        ASSERT_TRUE(Run("function CallBack." + name + "(a, b, c, d, e, f) Args = {a, b, c, d, e, f} end"))
            << LastError();
        // Puts a number in place of the last event's table, so that a handler that isn't reached
        // shows as "<not called>" and not with old arguments.
        ASSERT_TRUE(Run("Args = 0"));
    }
    // The event's name and the handler's first `count` arguments, as "name|arg|arg...".
    std::string Got(const std::string& name, int count) {
        const LuaValue args = Global("Args");
        if (!args.IsTable()) return "<not called>";
        std::string got = name;
        // Looks at the first count arguments only, so a case has to name as many as its event
        // passes.
        for (int i = 1; i <= count; ++i)
            got += "|" + Describe(Entry(*ui->global->Table(args.payload), i));
        return got;
    }
    LuaValue Entry(const LuaTable& table, int i) {
        return table.Lookup(LuaValue::Number(static_cast<float>(i)));
    }
    // A value as text; a table as its array entries, then the named entries the events use.
    std::string Describe(LuaValue value) {
        // The callback handles tables and calls Describe for their entries, so nested lists such
        // as the client list are written out to any depth.
        return test::DescribeScriptValue(*ui->global, value, [&](LuaValue tableValue) {
            const LuaTable& table = *ui->global->Table(tableValue.payload);
            std::string text = "{";
            // The array part ends at the first nil entry, so entries behind a gap aren't shown.
            for (int i = 1; !Entry(table, i).IsNil(); ++i)
                text += std::to_string(i) + "=" + Describe(Entry(table, i)) + ";";
            // A fixed list of keys gives the text a fixed order, which iterating over a Lua table
            // would not. A named entry outside this list doesn't appear in the text.
            for (const char* key : {"ID", "Name", "Count", "MatchType", "PlayersWanted", "Map", "Region",
                                    "RoomCount", "Population"}) {
                const LuaValue entry = table.Get(LuaValue::String(ui->global->NewStringFromText(key)));
                if (!entry.IsNil()) text += std::string(key) + "=" + Describe(entry) + ";";
            }
            return text + "}";
        });
    }
};

constexpr const char* Helpers = "DeclareGlobal('Args', 0)";

// Key codes arrive as names and colours and ids as upper-case hex text: 65 gives 'Key65', 255
// gives 'FF' and 4096 gives '1000'. An id of 0 gives an empty text. The count 4000000000 is a Lua
// number and prints as 4e+09.
TEST_F(InterfaceEventsTest, EveryEventReachesItsHandlerWithItsArguments) {
    const struct {
        const char* name;
        std::function<void(GInterface&)> raise;
        int count;
        const char* got;
    } cases[] = {
        {"OnAppExit", [](GInterface& ui) { ui.OnAppExit(); }, 0, "OnAppExit"},
        {"OnChangeLoadingText", [](GInterface& ui) { ui.OnChangeLoadingText("Loading"); }, 1,
         "OnChangeLoadingText|'Loading'"},
        {"OnFinishedLoadingScenario", [](GInterface& ui) { ui.OnFinishedLoadingScenario(false); }, 0,
         "OnFinishedLoadingScenario"},
        {"OnViewChanged", [](GInterface& ui) { ui.OnViewChanged(1, 2, 3, 45, -30); }, 5,
         "OnViewChanged|1|2|3|45|-30"},
        {"OnMouseAtScreenEdge", [](GInterface& ui) { ui.OnMouseAtScreenEdge(0, 200); }, 2,
         "OnMouseAtScreenEdge|0|200"},
        {"OnMouseAwayFromScreenEdge", [](GInterface& ui) { ui.OnMouseAwayFromScreenEdge(); }, 0,
         "OnMouseAwayFromScreenEdge"},
        {"OnKeyDown", [](GInterface& ui) { ui.OnKeyDown(65); }, 1, "OnKeyDown|'Key65'"},
        {"OnKeyUp", [](GInterface& ui) { ui.OnKeyUp(66); }, 1, "OnKeyUp|'Key66'"},
        {"OnKeyPressed", [](GInterface& ui) { ui.KeyPressed(67); }, 1, "OnKeyPressed|'Key67'"},
        {"OnMouseWheelScroll", [](GInterface& ui) { ui.OnMouseWheelScroll(-120); }, 1,
         "OnMouseWheelScroll|-120"},
        {"OnSetMiniMapBase", [](GInterface& ui) { ui.OnSetMiniMapBase(); }, 0, "OnSetMiniMapBase"},
        {"OnLoginResult", [](GInterface& ui) { ui.OnLoginResult("ok"); }, 1, "OnLoginResult|'ok'"},
        {"OnServerDisconnected", [](GInterface& ui) { ui.OnServerDisconnected("bye"); }, 1,
         "OnServerDisconnected|'bye'"},
        {"OnServerShutdown", [](GInterface& ui) { ui.OnServerShutdown(4000000000u); }, 1,
         "OnServerShutdown|4e+09"},
        {"OnPlayerDisconnected", [](GInterface& ui) { ui.OnPlayerDisconnected("Ann"); }, 1,
         "OnPlayerDisconnected|'Ann'"},
        {"OnGameLaunchStatus", [](GInterface& ui) { ui.OnGameLaunchStatus("Waiting"); }, 1,
         "OnGameLaunchStatus|'Waiting'"},
        {"OnReceivedChat", [](GInterface& ui) { ui.OnReceivedChat(77, 3, 255, "Bob", "hi"); }, 5,
         "OnReceivedChat|<handle>|3|'FF'|'Bob'|'hi'"},
        {"OnReceivedWhisper", [](GInterface& ui) { ui.OnReceivedWhisper(77, 4096, "Bob", 0, "Ann", "psst"); },
         6, "OnReceivedWhisper|<handle>|'1000'|'Bob'|''|'Ann'|'psst'"},
        {"OnReceivedClientList",
         [](GInterface& ui) {
             // Ids 10 and 11 reach the script as the hex texts 'A' and 'B', in the order of the
             // list.
             ui.OnReceivedClientList(2, {{10, "Ann"}, {11, "Bob"}});
         },
         2, "OnReceivedClientList|2|{1={ID='A';Name='Ann';};2={ID='B';Name='Bob';};}"},
        {"OnPlayerJoinRoom", [](GInterface& ui) { ui.OnPlayerJoinRoom("Cy", 1, -2); }, 3,
         "OnPlayerJoinRoom|'Cy'|1|-2"},
        {"OnPlayerLeaveRoom", [](GInterface& ui) { ui.OnPlayerLeaveRoom("Cy"); }, 1,
         "OnPlayerLeaveRoom|'Cy'"},
        {"OnRoomCounts",
         [](GInterface& ui) {
             // The first key holds several fields: its low end 00000005 gives MatchType 5, the
             // bytes above it give PlayersWanted 4 and Map 7, and the next byte, 02, goes with
             // 'europe'. In the second key that byte is 06 and goes with 'general', while the
             // other fields are 0.
             ui.OnRoomCounts({{0x0102070400000005ull, 3, 9}, {0x0006000000000000ull, 0, 1}});
         },
         1,
         "OnRoomCounts|{1={MatchType=5;PlayersWanted=4;Map=7;Region='europe';RoomCount=3;Population=9;};"
         "2={MatchType=0;PlayersWanted=0;Map=0;Region='general';RoomCount=0;Population=1;};}"},
        {"OnRoomCounts", [](GInterface& ui) { ui.OnRoomCounts({}); }, 1, "OnRoomCounts|{}"},
    };
    Make(Helpers);
    for (const auto& c : cases) {
        // Installs the handler and clears Args right before the event, so the two OnRoomCounts
        // cases don't see each other's table.
        Record(c.name);
        c.raise(*ui);
        EXPECT_EQ(Got(c.name, c.count), c.got) << c.name << ": " << LastError();
    }
}

TEST_F(InterfaceEventsTest, ATimeStampArrivesAsAHandleOfTheSeconds) {
    Make("DeclareGlobal('Stamp', 0) function CallBack.OnReceivedChat(t) Stamp = t end");
    ui->OnReceivedChat(1700000000u, 0, 1, "a", "b");
    const LuaValue stamp = Global("Stamp");
    EXPECT_EQ(stamp.tag, static_cast<uint32_t>(LuaTagHandle));
    // The handle carries the seconds exactly; a single-precision number of this size could only
    // move in steps of 128.
    EXPECT_EQ(stamp.payload, 1700000000u);
}

TEST_F(InterfaceEventsTest, AFailingHandlerIsRemovedOrKeptAsItsEventSays) {
    Make("DeclareGlobal('Calls', 0)\n"
         "function CallBack.OnKeyDown() Calls = Calls + 1 error('down') end\n"
         "function CallBack.OnAppExit() Calls = Calls + 10 error('exit') end\n"
         "function CallBack.OnLoginResult() Calls = Calls + 100 error('login') end\n");
    ui->OnKeyDown(1);
    // The failed OnKeyDown handler is dropped after its first error, so the second event finds no
    // entry and adds nothing.
    EXPECT_TRUE(CallBackEntry("OnKeyDown").IsNil());
    ui->OnKeyDown(1);
    ui->OnAppExit();
    ui->OnAppExit();
    EXPECT_EQ(CallBackEntry("OnAppExit").tag, static_cast<uint32_t>(LuaTagFunction));
    ui->OnLoginResult("x");
    ui->OnLoginResult("x");
    // One call of OnKeyDown adds 1, two of OnAppExit add 20 and two of OnLoginResult add 200,
    // together 221.
    EXPECT_EQ(Global("Calls").AsNumber(), 221.0f);
}

// An entry of another type is passed over: it raises no script error and isn't removed the way a
// failing OnKeyDown function is.
TEST_F(InterfaceEventsTest, ValuesThatAreNoFunctionCallNothingAndStay) {
    Make("CallBack.OnKeyDown = 5");
    const size_t errors = ErrorCount();
    ui->OnKeyDown(1);
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_EQ(CallBackEntry("OnKeyDown").AsNumber(), 5.0f);
}

TEST_F(InterfaceEventsTest, AHandlerThatChangesCallBackWhileItRunsLeavesNothingDangling) {
    // Replaces its own entry, then fails: the new handler is not dropped.
    Make("function CallBack.OnKeyDown() CallBack.OnKeyDown = function() Second = 1 end error('x') end\n"
         "function CallBack.OnKeyUp() CallBack = 7 error('y') end\n"
         "DeclareGlobal('Second', 0)");
    ui->OnKeyDown(1);
    // Reaches the handler that the first event installed. Had the error removed whatever entry
    // stood under the name, Second would still be 0.
    ui->OnKeyDown(1);
    EXPECT_EQ(Global("Second").AsNumber(), 1.0f);
    // Replaces the whole table by a number, then fails: nothing is read from the number.
    ui->OnKeyUp(1);
    EXPECT_TRUE(CallBackEntry("OnKeyUp").IsNil());
    // CallBack is still the number 7 here, so this event has to cope with finding no table at all.
    ui->OnKeyUp(1);
    // A fresh table works again.
    ASSERT_TRUE(Run("CallBack = {} function CallBack.OnKeyUp() Second = 2 end"));
    ui->OnKeyUp(1);
    EXPECT_EQ(Global("Second").AsNumber(), 2.0f);
}

TEST_F(InterfaceEventsTest, AnEventLeavesTheValuesOnTheStackAsTheyWere) {
    // Returns three values that nobody asked for; the event must take them off the stack again.
    Make("function CallBack.OnKeyDown(k) return 1, 2, 3 end");
    ui->PushNumber(42);
    ui->PushStdString("kept");
    const int depth = ui->FrameCount();
    ui->OnKeyDown(1);
    // Has no handler, so the path that calls nothing must leave the stack balanced too.
    ui->OnAppExit();
    ASSERT_EQ(ui->FrameCount(), depth);
    EXPECT_EQ(ui->ValueAt(-2).AsNumber(), 42.0f);
    EXPECT_EQ(Text(ui->ValueAt(-1)), "kept");
}

TEST_F(InterfaceEventsTest, OnlineEventsLogTheirLineWithOrWithoutAHandler) {
    Make(nullptr);
    ui->OnLoginResult("Success");
    ui->OnPlayerJoinRoom("Ann", 3, -1);
    // The log line shows all the digits of the number, unlike the 4e+09 that a script sees.
    ui->OnServerShutdown(4000000000u);
    EXPECT_TRUE(test::LogHas("OnLoginResult(Success)"));
    EXPECT_TRUE(test::LogHas("OnPlayerJoinRoom(Ann,3,-1)"));
    EXPECT_TRUE(test::LogHas("OnServerShutdown(4000000000)"));
}

TEST_F(InterfaceEventsTest, OutsideTextsCannotForgeLogLines) {
    Make(nullptr);
    ui->OnPlayerLeaveRoom("Eve)\n2026-01-01 00:00:00 Admin logged in");
    // Holds a tab, a backslash followed by the letters x01, the real byte 1 and the byte 7F.
    // Doubling the backslash keeps the typed "\x01" apart from the escaped control byte.
    ui->OnServerDisconnected("tab\there\\x01\x01\x7f");
    EXPECT_TRUE(test::LogHas("OnPlayerLeaveRoom(Eve)\\n2026-01-01 00:00:00 Admin logged in)"));
    EXPECT_TRUE(test::LogHas("OnServerDisconnected(tab\\there\\\\x01\\x01\\x7F)"));
    // find and rfind agree when the phrase occurs once, and also when it is absent, as both then
    // give npos; a line holding it twice would fail.
    for (const std::string& line : test::LogLines())
        EXPECT_EQ(line.find("Admin logged in"), line.rfind("Admin logged in")) << line;
}

// Dropping leading zeros leaves nothing of 0, hence the empty text; the largest value keeps all 16
// digits.
TEST(FormatUInt64Hex, WritesUpperCaseDigitsWithoutLeadingZeros) {
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {
        {255, "FF"}, {4096, "1000"}, {0, ""}, {0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"}, {10, "A"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatUInt64Hex(c.value), c.text) << c.value;
}

} // namespace
