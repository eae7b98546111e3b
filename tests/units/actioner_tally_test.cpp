// Actioner tallies over the selected units and the two interface tables built from them.
#include "unit_test_support.h"

#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "stx/paths.h"
#include "units/g_actioner_tally.h"

namespace unit_test {
namespace {

// Gathers what several units show for the same actioner into one tally, then turns that tally into
// Lua tables and inspects them with script expressions. CollectShown adds one unit at a time to a
// map keyed by actioner name, and the table builders leave their result on top of the stack.
// KeepAsT moves it into the global T, from where Check evaluates expressions through the global R,
// so a test declares both names first. The second test covers the handlers and icon settings that
// feed such a tally.
class ActionerTallyTest : public UnitTest {
protected:
    // Stores the table on top of the stack in the global T.
    void KeepAsT() {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("T")), state.ValueAt(-1));
        state.SetTopIndex(0);
    }
    // The value of an expression as text: booleans and nil by name, numbers and strings as they are.
    std::string Check(const std::string& expression) {
        EXPECT_TRUE(Run("R = " + expression)) << expression;
        state.GetGlobal("R");
        const LuaValue value = state.ValueAt(-1);
        const std::string text = value.IsNil()                ? "nil"
                                 : value.tag == LuaTagBoolean ? (value.payload ? "true" : "false")
                                                              : state.ToString(-1);
        // The text has already been copied into a std::string, so clearing the stack cannot
        // invalidate it.
        state.SetTopIndex(0);
        return text;
    }
};

TEST_F(ActionerTallyTest, CollectionCountsOnStatesIconsAndSharedGreyAndRed) {
    Declare({"T", "R", "OnFor", "Asked"});
    // Off for every unit; every call is counted.
    ASSERT_TRUE(Run("Asked = 0 OnFor = function(u) Asked = Asked + 1 return Asked > 100 end"));
    GActionerTemplate& attack = tower.AddActioner("Attack");
    GActionerTemplate& hold = attack.AddSubActioner("Hold");
    // The cursor names are held as a sorted set, which is why the script later sees "a" before
    // "b".
    hold.CursorType = {"b", "a"};
    attack.CursorType = {"sword"};
    attack.Details = "Strike";
    attack.Stats["Damage"] = GActionerStat::FromData(GDataValue::FromNumber(12));
    attack.CheckIsOn = GlobalRef("OnFor");
    GTexture* a = Raster().textureManager.GetColorTexture("Art/A", 0xff0000ffu);
    GTexture* b = Raster().textureManager.GetColorTexture("Art/B", 0xff00ff00u);
    GUnitBI& first = MakeBI(tower, 1000, 1000);
    GUnitBI& second = MakeBI(tower, 1100, 1000);
    GUnitBI& hidden = MakeBI(tower, 1200, 1000);
    // Both shown units are greyed but only the second is red, so the tally should end up greyed
    // and not red: a mark counts only when every shown unit has it.
    first.GreyActioner("Attack");
    second.GreyActioner("Attack");
    second.RedActioner("Attack");
    hidden.HideActioner("Attack");

    GActionerTallyMap map;
    // The icon is switched between calls so that the units vote differently: one vote for a, then
    // two for b. The first unit is collected twice and counts twice.
    attack.Icon = a;
    attack.CollectShown(state, map, first, first.ActionerMasks);
    attack.Icon = b;
    attack.CollectShown(state, map, second, second.ActionerMasks);
    attack.CollectShown(state, map, hidden, hidden.ActionerMasks);
    attack.CollectShown(state, map, first, first.ActionerMasks);
    // The hidden unit's CheckIsOn still ran.
    EXPECT_EQ(GlobalNumber("Asked"), 4.0f);
    const GActionerTally& tally = map["Attack"];
    EXPECT_EQ(tally.iconCounts.at(a), 1u);
    EXPECT_EQ(tally.iconCounts.at(b), 2u);
    EXPECT_TRUE(tally.GreyedOut);
    EXPECT_FALSE(tally.RededOut);
    // Four calls give three counts because the hidden unit adds nothing, neither here nor to the
    // sub-menu entry "Hold".
    EXPECT_EQ(tally.offCount, 3u);
    EXPECT_EQ(tally.subMenu.at("Hold").offCount, 3u);
    EXPECT_EQ(FindMostCommonKey<GTexture*>(tally.iconCounts, nullptr), b);
    // The fallback is returned for an empty map and also when every count is 0, as the next check
    // shows; a key needs a positive count to win.
    EXPECT_EQ(FindMostCommonKey<GTexture*>({}, a), a);
    EXPECT_EQ(FindMostCommonKey<int>({{1, 0}, {2, 0}}, 7), 7);

    GActionerTallyMap again = map;
    EXPECT_TRUE(again == map);
    // Equality descends into the sub-menus: one changed count two levels down makes the maps
    // differ.
    again["Attack"].subMenu["Hold"].onCount = 1;
    EXPECT_FALSE(again == map);
    GActionerTally nan;
    nan.gestationFraction = std::nanf("");
    // The fraction is compared as a floating-point number, so a tally holding NaN differs even
    // from itself.
    EXPECT_FALSE(nan == nan);

    BuildInterfaceTableWithGestation(tally, state, "Attack");
    KeepAsT();
    // The pieces joined are the name "Attack", the details "Strike", the type 0 and the name of
    // the most common icon, b.
    EXPECT_EQ(Check("T.Name .. T.Details .. T.Type .. T.Icon"), "AttackStrike0" + b->name);
    EXPECT_EQ(Check("T.On"), "false");
    // A single cursor name is handed over as a plain string, whereas the two of "Hold" below
    // arrive as a list indexed from 1.
    EXPECT_EQ(Check("T.CursorType"), "sword");
    EXPECT_EQ(Check("T.Stats.Damage"), "12");
    EXPECT_EQ(Check("T.SubMenu.Count .. T.SubMenu.Hold.CursorType[1] .. T.SubMenu.Hold.CursorType[2]"),
              "1ab");
    EXPECT_EQ(Check("T.Gestation"), "nil");

    GActionerTally counted = tally;
    counted.gestatingCount = 2;
    counted.gestationFraction = 0.5f;
    counted.gestationIcon = a;
    counted.onCount = 3;
    BuildInterfaceTableWithGestation(counted, state, "Attack");
    KeepAsT();
    // The tally now has 3 on and 3 off, so units that are off do not keep On from being true.
    EXPECT_EQ(Check("T.On"), "true");
    // The expected text is the count 2 followed by 0.5: PercentComplete carries the fraction as it
    // is, not multiplied by 100.
    EXPECT_EQ(Check("T.Gestation.Count .. T.Gestation.PercentComplete .. T.Gestation.Icon"),
              "20.5" + a->name);
    EXPECT_EQ(Check("T.Gestation.Active"), "false");

    BuildInterfaceTable(tally, state, "Attack", 99);
    KeepAsT();
    // This builder lists sub-menu entries by position from 1 with the name inside each entry,
    // where the other one keys them by name.
    EXPECT_EQ(Check("T.SubMenu.Count .. T.SubMenu[1].Name"), "1Hold");
    EXPECT_EQ(Check("T.SubMenu[1].SubMenu.Count"), "0");
}

TEST_F(ActionerTallyTest, FailingHandlersAreDroppedAndIconsComeFromFunctionsOrPaths) {
    Declare({"Fails"});
    ASSERT_TRUE(Run("Fails = function(u) error('no') end"));
    GActionerTemplate& attack = tower.AddActioner("Attack");
    attack.CheckIsOn = GlobalRef("Fails");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    EXPECT_FALSE(attack.IsOn(state, unit));
    // A handler that raised an error counts as off and is dropped, so it is not called again for
    // later units.
    EXPECT_TRUE(attack.CheckIsOn.IsEmpty());

    state.GetGlobal("Fails");
    attack.SetIcon(state, -1);
    state.SetTopIndex(0);
    EXPECT_FALSE(attack.IconFunction.IsEmpty());
    // The failing icon function gives no texture and is likewise dropped after its first error.
    EXPECT_EQ(attack.GetIcon(state, unit), nullptr);
    EXPECT_TRUE(attack.IconFunction.IsEmpty());

    state.PushString("Art\\Icons\\Attack.dds");
    attack.SetIcon(state, -1);
    // The texture is registered under the normalised path without its ".dds" extension, so the
    // lookup has to leave the extension out too.
    EXPECT_EQ(attack.Icon, Raster().textureManager.Find(stx::normalized_path("Art\\Icons\\Attack")));
    // Names that leave the resource tree are refused.
    for (const char* outside : {"/etc/passwd", "C:\\Windows\\x.dds", "Art/../../secret.dds", "..\\x"}) {
        state.PushString(outside);
        attack.SetIcon(state, -1);
        // A refused name sets the icon to null instead of keeping the one assigned before.
        EXPECT_EQ(attack.Icon, nullptr) << outside;
    }
    state.PushNumber(3);
    attack.SetIcon(state, -1);
    EXPECT_EQ(attack.Icon, nullptr);
    state.SetTopIndex(0);
}

} // namespace
} // namespace unit_test
