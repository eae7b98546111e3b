// The Interface object and the tables of the interface state.
#include "interface_fixture.h"

namespace {

// Checks how scripts see the Interface object and its constants, which message each wrong use
// raises, and which functions become globals. Each test runs short Lua chunks and reads Value or
// the last error; the second argument of Make is the text that GetScenarioToLoadArg returns.
class InterfaceScriptTableTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        Make("DeclareGlobal('Value', 0)", "Arg");
    }
};

TEST_F(InterfaceScriptTableTest, MembersAreFunctionsCalledInTheColonForm) {
    ASSERT_TRUE(Run("local f = Interface.GetScenarioToLoadArg Value = f(Interface)")) << LastError();
    EXPECT_EQ(GlobalText("Value"), "Arg");
    // One number checks two constants: NeedUnit 3 and Choice 5 give 3 + 10 * 5 = 53.
    ASSERT_TRUE(Run("Value = ActionerType.NeedUnit + 10 * ActionerType.Choice"));
    EXPECT_EQ(Global("Value").AsNumber(), 53.0f);
    ASSERT_TRUE(Run("Value = ActionerType.None"));
    EXPECT_EQ(Global("Value").AsNumber(), 0.0f);
}

TEST_F(InterfaceScriptTableTest, WrongUsesRaiseTheFixedMessages) {
    // The counts in the messages leave out self, so a colon call with one argument reads "wanted 0
    // got 1". A number key is reported with an empty name, and SearchCircle is refused because it
    // is a global, not a member.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Interface.GetScenarioToLoadArg()",
         "Self Parameter incorrect type wanted Interface got Nil did you forget to use ':' instead of '.'"},
        {"Interface:GetScenarioToLoadArg(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"Interface:DebugOutput(1)", "Paramter 1 incorrect type wanted String got Number"},
        {"local f = Interface.NoSuchName", "Interface has no member named \"NoSuchName\""},
        {"local f = Interface[1]", "Interface has no member named \"\""},
        {"local f = Interface.SearchCircle", "Interface has no member named \"SearchCircle\""},
        {"Interface.DebugOutput = nil", "Interface member \"DebugOutput\" is read only"},
        {"Interface.GetScenarioToLoadArg = 5", "Interface member \"GetScenarioToLoadArg\" is read only"},
        {"Interface.NoSuchName = 5", "Interface has no member named \"NoSuchName\""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.script;
    }
}

// The engine core's functions with one the interface's order does not name yet.
class CoreFunctionsHooks : public test::NamingHooks {
public:
    // Both names share one function, since the test looks only at whether a name is registered.
    std::vector<LuaLibraryFunction> GlobalFunctions() override {
        return {{"NewCoreFunction", &LuaDeclareGlobal}, {"DeclareGlobal", &LuaDeclareGlobal}};
    }
};

TEST_F(InterfaceScriptTableTest, EveryGlobalOfTheInterfaceAndTheCoreIsRegistered) {
    // Replaces the interface made in SetUp, because the hooks are handed over at construction.
    ui = std::make_unique<GInterface>("", "", std::make_shared<CoreFunctionsHooks>());
    for (const char* name : {"SearchCircle", "SearchCircleSorted", "GetLocalPlayer", "InMultiplayerGame",
                             "ApplySoundSettings", "DeclareGlobal", "NewCoreFunction"})
        EXPECT_EQ(Global(name).tag, LuaTagCFunction) << name;
    // Members are no globals, globals no members.
    EXPECT_TRUE(Global("DBExec").IsNil());
}

} // namespace
