// The request box emptied into events: chat lines that age, one dialog per step, signals and
// their answers.
#include "interface_fixture.h"

#include "interface/g_interface_requests.h"
#include "support/installed_service.h"

namespace {

// Drives a request box through the three calls that empty it and checks what the script callbacks
// saw. A test puts chat lines, dialogs or signals into the box, and Step hands it to the chat,
// dialog and signal handling in that order. Callbacks defined by the script given to Make store
// their arguments in Lua globals, which are read back through Entry and Field, so Make has to come
// before the first Step. Answers to signals are read from ui->pendingCommands instead.
class InterfaceRequestsTest : public test::InterfaceFixture {
protected:
    // One step of the request box's synchronisation.
    void Step() {
        ui->OnChatUpdate(box);
        ui->DeliverDialog(box);
        ui->DeliverSignals(box);
    }
    // The payload is used as a table handle without a check, so pass only a value known to be a
    // table.
    LuaValue Entry(LuaValue table, int i) {
        return ui->global->Table(table.payload)->Lookup(LuaValue::Number(static_cast<float>(i)));
    }
    LuaValue Field(LuaValue table, const char* key) {
        return ui->global->Table(table.payload)->Get(LuaValue::String(ui->global->NewStringFromText(key)));
    }
    GInterfaceRequests box;
};

// Calls tells a repeated event from no event at all. OpenDialog stores its five arguments by
// position, so a nil argument leaves a hole and the index in Dialog is still the argument's
// position. A call without arguments gives an empty table, which differs from the 0 that stands
// for no call.
constexpr const char* Recorders =
    "DeclareGlobal('Calls', 0) DeclareGlobal('Lines', 0) DeclareGlobal('Dialog', 0)\n"
    "function CallBack.OnChatUpdate(t) Calls = Calls + 1 Lines = t end\n"
    "function CallBack.OpenDialog(a, b, c, d, e) Dialog = {a, b, c, d, e} end\n";

// The first Step shows both lines, 39 more leave Calls at 1, and the 41st Step raises the second
// event with an empty list.
TEST_F(InterfaceRequestsTest, ChatLinesShowNewestFirstForFortyStepsThenExpireTogether) {
    Make(Recorders);
    box.AddTextLine("a");
    box.AddTextLine("b");
    Step();
    EXPECT_EQ(Global("Calls").AsNumber(), 1.0f);
    EXPECT_EQ(Text(Entry(Global("Lines"), 1)), "b");
    EXPECT_EQ(Text(Entry(Global("Lines"), 2)), "a");
    EXPECT_EQ(Field(Global("Lines"), "Count").AsNumber(), 2.0f);
    // Steps without a change raise nothing.
    for (int step = 0; step < 39; ++step)
        Step();
    EXPECT_EQ(Global("Calls").AsNumber(), 1.0f);
    Step();
    EXPECT_EQ(Global("Calls").AsNumber(), 2.0f);
    // Expiry still passes a table, with Count 0 and no entries, so the callback does not receive
    // nil in place of the lines.
    EXPECT_TRUE(Entry(Global("Lines"), 1).IsNil());
    EXPECT_EQ(Field(Global("Lines"), "Count").AsNumber(), 0.0f);
    Step();
    EXPECT_EQ(Global("Calls").AsNumber(), 2.0f);
}

TEST_F(InterfaceRequestsTest, AnExpiredLineHidesTheOlderOnesAndANewLineShowsAlone) {
    Make(Recorders);
    box.AddTextLine("old");
    Step();
    for (int step = 0; step < 40; ++step)
        Step();
    box.AddTextLine("new");
    Step();
    EXPECT_EQ(Text(Entry(Global("Lines"), 1)), "new");
    EXPECT_EQ(Field(Global("Lines"), "Count").AsNumber(), 1.0f);
}

TEST_F(InterfaceRequestsTest, DebugOutputWritesStraightToTheChatLines) {
    Make(Recorders);
    // Nothing is added to box here, yet the text is in the lines of the next chat event and in the
    // log.
    ASSERT_TRUE(Run("Interface:DebugOutput('note')")) << LastError();
    Step();
    EXPECT_EQ(Text(Entry(Global("Lines"), 1)), "note");
    EXPECT_TRUE(test::LogHas("note"));
}

TEST_F(InterfaceRequestsTest, EachDialogRequestIsDeliveredOnceAndTheLastOfAStepWins) {
    Make(Recorders);
    std::vector<std::string> choices{"c1", "c2", "c3"};
    box.ChangeDialog(
        [&](GDialogRequest& dialog) { dialog.SetChoice(1, "text", choices, "second", "third"); });
    // SetChoice takes the strings out of the caller's vector, so it has to be filled again before
    // another request.
    EXPECT_TRUE(choices.empty());
    Step();
    LuaValue dialog = Global("Dialog");
    ASSERT_TRUE(dialog.IsTable());
    EXPECT_EQ(Text(Entry(dialog, 1)), "text");
    EXPECT_EQ(Text(Entry(Entry(dialog, 2), 3)), "c3");
    // Argument 3 carries the time of a timed dialog; a choice dialog leaves it nil and the later
    // arguments keep their places.
    EXPECT_TRUE(Entry(dialog, 3).IsNil());
    EXPECT_EQ(Text(Entry(dialog, 5)), "third");
    // Overwriting the record with a number makes a second delivery visible, as it would put a
    // table back.
    ASSERT_TRUE(Run("Dialog = 0"));
    Step();
    EXPECT_EQ(Global("Dialog").AsNumber(), 0.0f);

    // Closing, then a timed dialog in the same step: the timed one is shown.
    box.ChangeDialog([](GDialogRequest& d) { d.End(); });
    box.ChangeDialog([](GDialogRequest& d) { d.SetTimed(1, "timed", "s", "t", 2.5f); });
    Step();
    dialog = Global("Dialog");
    ASSERT_TRUE(dialog.IsTable());
    EXPECT_EQ(Text(Entry(dialog, 1)), "timed");
    EXPECT_TRUE(Entry(dialog, 2).IsTable());
    EXPECT_EQ(Entry(dialog, 3).AsNumber(), 2.5f);

    // A close request raises the event without arguments; a timed dialog of time 0 nothing.
    box.ChangeDialog([](GDialogRequest& d) { d.End(); });
    Step();
    EXPECT_TRUE(Global("Dialog").IsTable());
    EXPECT_TRUE(Entry(Global("Dialog"), 1).IsNil());
    ASSERT_TRUE(Run("Dialog = 0"));
    box.ChangeDialog([](GDialogRequest& d) { d.SetTimed(1, "never", "", "", 0.0f); });
    Step();
    EXPECT_EQ(Global("Dialog").AsNumber(), 0.0f);
}

TEST_F(InterfaceRequestsTest, TheGameSideFillsTheDialogThroughTheInstalledBox) {
    Make(Recorders);
    // The slot is cleared again before Step, so it does not keep pointing at a member of this
    // fixture; Step is given the box directly.
    test::InstallService(interface_request_box, &box);
    InterfaceRequestBox()->ChangeDialog(
        [](GDialogRequest& d) { d.SetTimed(2, "from the map", "", "", 4.0f); });
    test::InstallService(interface_request_box, nullptr);
    Step();
    ASSERT_TRUE(Global("Dialog").IsTable());
    EXPECT_EQ(Text(Entry(Global("Dialog"), 1)), "from the map");
    EXPECT_EQ(Entry(Global("Dialog"), 3).AsNumber(), 4.0f);
}

TEST_F(InterfaceRequestsTest, ASignalAnswerBecomesAResumeTriggerCommand) {
    Make("DeclareGlobal('Asked', 0) function CallBack.Ask(v) Asked = v return true, 7 end\n"
         "function CallBack.Tell(v) return 1 end\n"
         "function CallBack.Fails() error('no') end\n");
    GInterfaceSignal ask{"T1", "Ask", {GEventValue::Number(5)}};
    box.AddSignal(ask);
    box.AddSignal({"", "Tell", {}});
    box.AddSignal({"T2", "Fails", {}});
    box.AddSignal({"T3", "Missing", {}});
    Step();
    EXPECT_EQ(Global("Asked").AsNumber(), 5.0f);
    // A returned value alone does not make a command: Tell returns 1 and queues nothing, and
    // neither do the failing and the missing callback.
    ASSERT_EQ(ui->pendingCommands.size(), 1u);
    const GInputEvent& answer = ui->pendingCommands[0];
    EXPECT_EQ(answer.kind, GInputEventKind::ResumeTrigger);
    // The signal's first field leads and the callback's results follow in their order: T1, true,
    // 7.
    ASSERT_EQ(answer.parameters.size(), 3u);
    EXPECT_EQ(answer.parameters[0].text, "T1");
    EXPECT_EQ(answer.parameters[1].kind, GEventValue::Kind::Boolean);
    EXPECT_TRUE(answer.parameters[1].boolean);
    EXPECT_EQ(answer.parameters[2].number, 7.0f);
    // A callback that raised an error is taken out of CallBack, so later signals of that name find
    // no function.
    EXPECT_TRUE(CallBackEntry("Fails").IsNil());
    EXPECT_EQ(ui->FrameCount(), 0);
}

} // namespace
