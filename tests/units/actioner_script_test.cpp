// The Actioner script class: what scripts read and write through an actioner, its methods, the
// ActionerType table, and the errors of wrong use and of values that outlive their actioner.
#include "unit_test_support.h"

#include "script/error.h"
#include "units/actioner_script.h"
#include "units/unit_script_classes.h"
#include "userdata/g_data_value.h"

namespace unit_test {
namespace {

// Runs short Lua statements against one actioner and checks the outcome from both sides:
// conditions evaluated in the script, and the fields of the C++ template behind it. SetUp builds a
// template with the actioner "Train" and publishes it to scripts as the global A, while F and S
// serve as scratch globals for functions and returned values. The template owns the actioner, so
// destroying it is how the last test makes script values stale. Statements in one test act on the
// same actioner, so their effects carry over from one to the next.
class ActionerScriptTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        LuaSetUp_Actioner(state);
        owner = std::make_unique<GUnitBITemplate>("Barracks");
        // This pointer refers into the template and dangles once owner is reset, so a test that
        // drops the template must not use it afterwards.
        actioner = &owner->AddActioner("Train");
        Declare({"A", "Ok", "F", "S"});
        LuaPushActioner(state, *actioner);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("A")), state.ValueAt(-1));
        // The pushed value now lives on in the global A, and each test starts with an empty stack.
        state.SetTopIndex(0);
    }
    void TearDown() override {
        // The template goes while the base fixture is still set up, and the class tag returns to 0
        // so that the next SetUp starts without one.
        owner.reset();
        UnitScriptClasses.actioner = 0;
        UnitTest::TearDown();
    }

    std::unique_ptr<GUnitBITemplate> owner;
    GActionerTemplate* actioner = nullptr;
};

// Values are converted on assignment. Names become text, with 1/3 kept to five digits as
// '0.33333'. Types are truncated towards zero, so 2.7 gives 2 and -2.7 gives -2. Flags follow Lua
// truth, where only nil and false are false, so assigning 0 to DefaultGreyed reads back as true.
// Lookup of sub-actioners goes one level deep: 'Halberd', added below 'Pike', is not found from A.
TEST_F(ActionerScriptTest, MembersReadBackWhatScriptsAssign) {
    const struct {
        const char* statements;
        const char* condition;
    } cases[] = {
        {"", "A.Name == 'Train'"},
        {"", "A.Details == nil and A.ExtendedDetails == nil"},
        {"A.Details = ''", "A.Details == nil"},
        {"A.Details = 'Makes soldiers'", "A.Details == 'Makes soldiers'"},
        {"A.ExtendedDetails = 3", "A.ExtendedDetails == '3'"},
        {"A.Name = 12", "A.Name == '12'"},
        {"A.Name = 1/3", "A.Name == '0.33333'"},
        {"A.Name = true", "A.Name == ''"},
        {"A.Type = 2.7", "A.Type == 2"},
        {"A.Type = -2.7", "A.Type == -2"},
        {"A.Type = 'x'", "A.Type == 0"},
        {"", "A.DefaultShown == true and A.DefaultGreyed == false and A.DefaultReded == false"},
        {"A.DefaultGreyed = 0", "A.DefaultGreyed == true"},
        {"A.DefaultShown = nil", "A.DefaultShown == false"},
        {"A.DefaultReded = 'x'", "A.DefaultReded == true"},
        {"", "A.CheckIsOn == nil and A.Func == nil"},
        {"F = function() end A.Func = F A.CheckIsOn = 5", "A.Func == F and A.CheckIsOn == 5"},
        {"A.Func = F A.Func = nil", "A.Func == nil"},
        {"", "A.NotAMember == nil"},
        {"", "ActionerType.None == 0 and ActionerType.OnOff == 1 and ActionerType.NeedPoint == 2"},
        {"", "ActionerType.NeedUnit == 3 and ActionerType.SubMenu == 4 and ActionerType.Choice == 5"},
        {"S = A:AddSubActioner('Pike')", "S.Name == 'Pike' and A:GetSubActioner('Pike') == S"},
        {"A:AddSubActioner('Pike'):AddSubActioner('Halberd')", "A:GetSubActioner('Halberd') == nil"},
        {"", "A:GetSubActioner('Missing') == nil"},
    };
    // The rows share one actioner and run in order, so a row that checks a default has to stand
    // before the first row that assigns that member.
    for (const auto& c : cases)
        EXPECT_TRUE(Holds(c.statements, c.condition)) << c.statements << " / " << c.condition;
}

TEST_F(ActionerScriptTest, SetsTablesAndRenamesReachTheActioner) {
    ASSERT_TRUE(Run("A.CursorType = {'Attack', 7, 'Move'}"));
    // The number 7 in the list is skipped rather than turned into the text "7".
    EXPECT_EQ(actioner->CursorType, (std::set<std::string>{"Attack", "Move"}));
    ASSERT_TRUE(Run("A.CursorType = 'Build'"));
    // A plain string stands for a set of one and replaces the earlier set instead of joining it.
    EXPECT_EQ(actioner->CursorType, (std::set<std::string>{"Build"}));
    ASSERT_TRUE(Run("A.CursorType = nil"));
    EXPECT_TRUE(actioner->CursorType.empty());

    ASSERT_TRUE(Run("A.TargetIncludeSubTypes = {1, 3}"));
    // Each listed ID sets the bit of its number: 1 and 3 give 2 + 8 = 0xa.
    EXPECT_EQ(actioner->TargetIncludeSubTypes, 0xau);
    ASSERT_TRUE(Run("A.TargetExcludeSubTypes = {{1, 2}, 4}"));
    // One nested list is flattened into the same mask: 1, 2 and 4 give 2 + 4 + 16 = 0x16. A second
    // level of nesting is an error, as the wrong-use test shows.
    EXPECT_EQ(actioner->TargetExcludeSubTypes, 0x16u);
    ASSERT_TRUE(Run("S = A.TargetExcludeSubTypes"));
    const LuaValue mask = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("S")));
    // Reading a mask does not give back the table that was assigned: the script gets a handle
    // whose payload is the bits themselves.
    EXPECT_EQ(mask.tag, static_cast<uint32_t>(LuaTagHandle));
    EXPECT_EQ(mask.payload, 0x16u);

    ASSERT_TRUE(Run("A.Stats = {Cost = 50, Ranged = false, Label = 'Pike', [2] = 'skipped'}"));
    // Only entries with string keys are kept, so [2] drops out. The false under Ranged still
    // counts as an entry, which makes three.
    EXPECT_EQ(actioner->Stats.size(), 3u);
    EXPECT_EQ(actioner->Stats.at("Cost"), GActionerStat::FromData(GDataValue::FromNumber(50)));
    ASSERT_TRUE(Run("A.Stats = {}"));
    EXPECT_TRUE(actioner->Stats.empty());

    ASSERT_TRUE(Run("A.Name = 'Drill'"));
    // Renaming keeps the actioner's number and moves the lookup to the new name; the old name then
    // yields -1.
    EXPECT_EQ(owner->FindActionerNumber("Drill"), actioner->number);
    EXPECT_EQ(owner->FindActionerNumber("Train"), -1);

    ASSERT_TRUE(Run("F = function() end A.Icon = F"));
    EXPECT_FALSE(actioner->IconFunction.IsEmpty());
    ASSERT_TRUE(Run("A.Icon = 5"));
    // A value that is not a function clears the stored icon function, so the earlier one cannot go
    // on supplying icons.
    EXPECT_TRUE(actioner->IconFunction.IsEmpty());
}

TEST_F(ActionerScriptTest, WrongUseRaisesTheBindingErrors) {
    const struct {
        const char* statements;
        const char* error;
    } cases[] = {
        {"S = A.Icon", "Actioner member \"Icon\" is write only"},
        {"S = A.CursorType", "Actioner member \"CursorType\" is write only"},
        {"S = A.Stats", "Actioner member \"Stats\" is write only"},
        {"A.AddSubActioner = 1", "Actioner member \"AddSubActioner\" is read only"},
        {"A.NotAMember = 1", "Actioner has no member named \"NotAMember\""},
        {"A.AddSubActioner(5, 'x')", "Self Parameter incorrect type wanted Actioner got Number"},
        {"A.GetSubActioner('x')", "Self Parameter incorrect type wanted Actioner got String"},
        {"A:AddSubActioner()", "Incorrect number of paramters wanted 1 got 0"},
        {"A:GetSubActioner('a', 'b')", "Incorrect number of paramters wanted 1 got 2"},
        {"A:AddSubActioner(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"A.TargetIncludeSubTypes = {'a'}", "Bad type given to IDTable"},
        {"A.TargetIncludeSubTypes = {{{1}}}", "Bad type given to IDTable"},
        {"A.TargetExcludeSubTypes = {{1, 'b'}}", "Bad type given to IDTable"},
        {"A.TargetExcludeSubTypes = 5", "Bad type given to IDTable"},
        {"A.TargetIncludeSubTypes = nil", "Bad type given to IDTable"},
        {"A.Stats = 5", "Paramter incorrect for \"Stats\"type wanted Table"},
    };
    // The expected text is searched for literally within the raised error, so its spelling must
    // match the binding's message exactly. The ErrorOf in the failure message runs the statements
    // again, but only when the expectation has failed.
    for (const auto& c : cases)
        EXPECT_NE(ErrorOf(c.statements).find(c.error), std::string::npos)
            << c.statements << " raised " << ErrorOf(c.statements);
    // A refused mask leaves the old one.
    EXPECT_EQ(actioner->TargetIncludeSubTypes, 0u);
    // Both masks still hold their defaults, include nothing and exclude everything. The list {{1,
    // 'b'}} has a valid ID before the bad one, so this also shows that a failing list is not
    // applied in part.
    EXPECT_EQ(actioner->TargetExcludeSubTypes, 0xffffffffu);
}

// Even reading an unknown name raises here, unlike an actioner, where an unknown member reads as
// nil. The final condition confirms that the refused assignment left None at 0.
TEST_F(ActionerScriptTest, ActionerTypeIsReadOnlyAndStrict) {
    EXPECT_NE(ErrorOf("S = ActionerType.Missing"), "");
    EXPECT_NE(ErrorOf("ActionerType.None = 3"), "");
    EXPECT_NE(ErrorOf("ActionerType.Extra = 3"), "");
    EXPECT_TRUE(Holds("", "ActionerType.None == 0"));
}

TEST_F(ActionerScriptTest, ValuesKeptAfterTheirTemplateIsGoneRaiseInsteadOfReachingIt) {
    // The sub-actioner has to be taken while the template exists; it goes away together with the
    // template, so S becomes stale along with A.
    ASSERT_TRUE(Run("S = A:AddSubActioner('Pike')"));
    owner.reset();
    // Reading, writing and calling a method are each tried, since every one of these paths has to
    // notice the missing actioner before touching it.
    for (const char* use : {"F = A.Name", "A.Name = 'x'", "F = S.Name", "S:AddSubActioner('x')"})
        EXPECT_NE(ErrorOf(use).find("Attempt to access Actioner that no longer exists"), std::string::npos)
            << use << " raised " << ErrorOf(use);
}

} // namespace
} // namespace unit_test
