// The Command object: the command each function appends, and the errors of wrong calls.
#include "interface_fixture.h"

#include "support/script_value_text.h"

namespace {

// Runs Command calls from Lua and compares the GInputEvent they leave in ui->pendingCommands with
// a short text. Appended empties that list, runs the script and writes out the last event's kind
// number, its positional values and its named values. The same helper serves the wrong calls,
// where the script must fail and the list must stay empty. The last test covers the one function
// here that reads a value back.
class CommandTableTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        Make("DeclareGlobal('Value', 0)");
    }
    // The one command appended by the script: "kind [values] {name=value ...}"; empty when none was.
    std::string Appended(const std::string& script) {
        // Clears what earlier scripts queued, so an empty list afterwards means that this script
        // appended nothing.
        ui->pendingCommands.clear();
        if (!Run(script)) return "error: " + LastError();
        if (ui->pendingCommands.empty()) return "";
        const GInputEvent& event = ui->pendingCommands.back();
        std::string text = std::to_string(event.kind) + " [";
        for (size_t i = 0; i < event.parameters.size(); ++i)
            text += (i ? "," : "") + test::DescribeEventValue(event.parameters[i]);
        text += "]";
        // Named values follow in the order of event.named: the Actioner case expects key 1 before
        // Target although its script writes Target first, and the number key 1 arrives as the name
        // "1".
        for (const auto& [name, value] : event.named)
            text += " " + name + "=" + test::DescribeEventValue(value);
        return text;
    }
};

// Numbers that serve as indexes are cut towards zero, so 2.9 becomes 2 and -1.5 becomes -1.
// SelectFromSelection puts its flag first and inverts it: (2.9, false) gives [true,2]. A trailing
// nil still counts as a value, as ResumeTrigger shows.
TEST_F(CommandTableTest, EachFunctionAppendsItsKindAndValues) {
    const struct {
        const char* script;
        const char* command;
    } cases[] = {
        {"Command:EnableTrigger('T')", "3 ['T']"},
        {"Command:EnableTrigger('T', 1, true, 'x')", "3 ['T',1,true,'x']"},
        {"Command:ResumeTrigger('T', nil)", "4 ['T',nil]"},
        {"Command:ClearSelection()", "5 []"},
        {"Command:SelectFromSelection(2.9, false)", "7 [true,2]"},
        {"Command:SelectFromSelection(-1.5, true)", "7 [false,-1]"},
        {"Command:Actioner('Build', {Target = 5, [1] = 'a'}, 7)", "8 ['Build',7] 1='a' Target=5"},
        {"Command:RemoveGestation('Knight')", "9 ['Knight']"},
        {"Command:GroupSelection(3.7)", "10 [3]"},
        {"Command:SelectGroup(4)", "11 [4]"},
        {"Command:SetStance(2)", "13 [2]"},
        {"Command:Pause()", "14 []"},
        {"Command:Unpause()", "15 []"},
        {"Command:SetGameValue('Speed', 2)", "16 ['Speed',2]"},
        {"Command:ReorderSelection(1)", "19 [1]"},
        {"Command:UnselectUnit(0)", "20 [0]"},
        // Without a drawn scene the picking functions append nothing.
        {"Command:SelectUnit('0,1,2,3,4', false)", ""},
        {"Command:SelectFrustum(100, 80, 20, 10, nil, true)", ""},
        {"Command:Task(1, 2, 3, 4, false)", ""},
        {"Command:TaskToPercentOfMap(0.5, 0.5, true)", ""},
        {"Command:SelectInCircle(1, 2, 3, 'Knight', true)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Appended(c.script), c.command) << c.script;
}

// A call with '.' passes no self, which is reported as Nil, or passes another object, which is
// reported by its type name. The counts in the messages leave self out, so Command:Pause(1) is
// said to have got 1. The text '1' isn't converted to a number.
TEST_F(CommandTableTest, WrongCallsRaiseTheFixedMessagesAndAppendNothing) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Command.Pause()",
         "Self Parameter incorrect type wanted Command got Nil did you forget to use ':' instead of '.'"},
        {"Command.Pause(Interface)", "Self Parameter incorrect type wanted Command got Interface did you "
                                     "forget to use ':' instead of '.'"},
        {"Command:EnableTrigger()", "Incorrect number of paramters wanted atleast 1 got 0"},
        {"Command:Pause(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"Command:SelectFromSelection(1)", "Incorrect number of paramters wanted 2 got 1"},
        {"Command:SelectFromSelection('1', true)", "Paramter 1 incorrect type wanted Number got String"},
        {"Command:SelectFromSelection(1, 1)", "Paramter 2 incorrect type wanted Boolean got Number"},
        {"Command:Actioner('Build', 5)", "Paramter 2 incorrect type wanted Table got Number"},
        {"Command:SelectFrustum(1, 2, 3, 4, 5, true)", "Paramter 5 incorrect type wanted String got Number"},
        {"local f = Command.NoSuchName", "Command has no member named \"NoSuchName\""},
        {"local f = Command[3]", "Command has no member named \"3\""},
    };
    for (const auto& c : cases) {
        // The prefix shows that the script really failed; LastErrorIs alone could be looking at an
        // error from an earlier case.
        EXPECT_EQ(Appended(c.script).rfind("error: ", 0), 0u) << c.script;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.script;
        EXPECT_TRUE(ui->pendingCommands.empty()) << c.script;
    }
}

TEST_F(CommandTableTest, GetGameValueReadsTheMirrorOfTheLastStep) {
    ASSERT_TRUE(Run("__InterfaceData.Speed = 1"));
    // SetGameValue only queues a command, so the read in the same script still finds the 1 stored
    // in __InterfaceData and not the 2.
    ASSERT_TRUE(Run("Command:SetGameValue('Speed', 2) Value = Command:GetGameValue('Speed')")) << LastError();
    EXPECT_EQ(Global("Value").AsNumber(), 1.0f);
    // An unknown name gives nil and raises no error.
    ASSERT_TRUE(Run("Value = Command:GetGameValue('Missing')"));
    EXPECT_TRUE(Global("Value").IsNil());
}

} // namespace
