// The BI template: actioner numbering and look-ups, default masks, object-type modifiers and the
// shared regeneration.
#include "unit_test_support.h"

#include <cstdint>

namespace unit_test {
namespace {

using BITemplateTest = UnitTest;

// A number is handed out when an actioner is created and runs on across the whole template, not
// afresh under each parent. It picks the actioner's bit in the unit masks, so changing the order
// of creation changes which bit a name means.
TEST_F(BITemplateTest, ActionersAreNumberedInCreationOrderAcrossTheTree) {
    GActionerTemplate& build = tower.AddActioner("Build");
    GActionerTemplate& wall = build.AddSubActioner("Wall");
    GActionerTemplate& gate = build.AddSubActioner("Gate");
    GActionerTemplate& repair = tower.AddActioner("Repair");
    GActionerTemplate& again = repair.AddSubActioner("Gate");
    EXPECT_EQ(build.number, 0);
    EXPECT_EQ(wall.number, 1);
    EXPECT_EQ(gate.number, 2);
    EXPECT_EQ(repair.number, 3);
    EXPECT_EQ(again.number, 4);
    EXPECT_EQ(tower.NextActionerNumber, 5);
    EXPECT_EQ(tower.GetActioner("Repair"), &repair);
    // GetActioner looks at the top level only; Wall lies below Build and is reached through
    // FindSubActioner or FindActionerNumber.
    EXPECT_EQ(tower.GetActioner("Wall"), nullptr);
    EXPECT_EQ(build.FindSubActioner("Gate"), &gate);
    // The first tree holding the name wins, after its whole subtree.
    EXPECT_EQ(tower.FindActionerNumber("Gate"), 2);
    // Names are case-sensitive, and -1 means that the name was not found.
    EXPECT_EQ(tower.FindActionerNumber("gate"), -1);
    Declare({"GateFunc"});
    ASSERT_TRUE(Run("GateFunc = function() end"));
    // FindActioner gives the reference to the actioner's function, so Gate needs a Func before the
    // result can be non-empty.
    gate.Func = GlobalRef("GateFunc");
    EXPECT_FALSE(tower.FindActioner("Gate").IsEmpty());
    // The on state asks every tree holding the name, first answer that is on.
    Declare({"Yes"});
    ASSERT_TRUE(Run("Yes = function(u) return true end"));
    // Only the second Gate, under Repair, can say it is on. A search that stopped at the first
    // Gate, as FindActionerNumber does, would give 0.
    again.CheckIsOn = GlobalRef("Yes");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    EXPECT_EQ(tower.ActionerOnState(state, "Gate", unit), 1);
    // An actioner without CheckIsOn and a name that does not exist both count as off.
    EXPECT_EQ(tower.ActionerOnState(state, "Wall", unit), 0);
    EXPECT_EQ(tower.ActionerOnState(state, "Nothing", unit), 0);
    EXPECT_TRUE(tower.FindActioner("Missing").IsEmpty());
}

// A mask has 32 bits and an actioner uses the bit of its number modulo 32, so A0 shares with A32
// and A1 with A33.
TEST_F(BITemplateTest, UnitsStartWithTheTreesDefaultMasksAndMasksShareBitsThirtyTwoApart) {
    std::vector<GActionerTemplate*> actioners;
    for (int k = 0; k < 34; ++k)
        actioners.push_back(&tower.AddActioner("A" + std::to_string(k)));
    actioners[1]->DefaultShown = false;
    actioners[2]->DefaultGreyed = true;
    actioners[3]->DefaultReded = true;
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    // A1 is hidden by default, but A33 uses the same bit and is shown, so the bit is set. A2
    // greyed gives 1 << 2 = 4, and A3 reded gives 1 << 3 = 8.
    EXPECT_EQ(unit.ActionerMasks.shown, ~0u);
    EXPECT_EQ(unit.ActionerMasks.greyed, 4u);
    EXPECT_EQ(unit.ActionerMasks.reded, 8u);
    // Hiding A32 clears bit 0, and showing A0 sets it again. Hiding A33 then clears bit 1, which
    // leaves ~2.
    unit.HideActioner("A32");
    EXPECT_FALSE(unit.ActionerMasks.shown & 1u);
    unit.ShowActioner("A0");
    unit.HideActioner("A33");
    EXPECT_EQ(unit.ActionerMasks.shown, ~2u);
    EXPECT_TRUE(unit.IsGreyedActioner("A2"));
    unit.UngreyActioner("A2");
    unit.RedActioner("A5");
    EXPECT_FALSE(unit.IsGreyedActioner("A2"));
    EXPECT_TRUE(unit.IsRededActioner("A5"));
    unit.UnredActioner("A5");
    EXPECT_FALSE(unit.IsRededActioner("A5"));
    EXPECT_FALSE(unit.IsRededActioner("Nothing"));
    unit.ShowActioner("Nothing");
    // Only the primary selection's owner is told to rebuild its actioners.
    EXPECT_TRUE(world.refreshed.empty());
    world.primary = unit.ID;
    unit.GreyActioner("A7");
    unit.GreyActioner("Nothing");
    // Greying A7 tells owner 1 once. The unknown name changes no mask and so causes no second
    // refresh.
    EXPECT_EQ(world.refreshed, std::vector<int32_t>{1});
}

// Modifiers are kept per player and run when a unit of that player is made. The same name and
// function may be added twice and then runs twice.
TEST_F(BITemplateTest, ModifiersRunInOrderAndAFailingOneIsDroppedButStillFound) {
    Declare({"Log", "First", "Broken"});
    ASSERT_TRUE(Run("Log = '' First = function(u) Log = Log .. 'a' end Broken = function(u) error('x') end"));
    tower.AddObjectTypeModifier("Armour", 1, GlobalRef("First"));
    tower.AddObjectTypeModifier("Armour", 1, GlobalRef("First"));
    tower.AddObjectTypeModifier("Bad", 1, GlobalRef("Broken"));
    tower.AddObjectTypeModifier("Other", 2, GlobalRef("First"));
    tower.AddObjectTypeModifier("Ignored", 9, GlobalRef("First"));
    MakeBI(tower, 1000, 1000, 1);
    MakeBI(tower, 1100, 1000, 1);
    state.GetGlobal("Log");
    // First is listed twice for player 1 and two units were made, so it ran 2 x 2 = 4 times. The
    // entry for player 2 did not run, and the one for player 9 is out of range and was ignored.
    EXPECT_STREQ(state.ToString(-1), "aaaa");
    state.SetTopIndex(0);
    // The failing function is emptied but its entry stays in place, so the modifier still counts
    // as present and later entries keep their index.
    EXPECT_TRUE(tower.ObjectTypeModifiers[1][2].function.IsEmpty());
    EXPECT_TRUE(tower.HasObjectTypeModifier("Bad", 1));
    EXPECT_FALSE(tower.HasObjectTypeModifier("Bad", 2));
    EXPECT_FALSE(tower.HasObjectTypeModifier("Armour", 42));
    tower.ResetCounters();
    for (uint32_t p = 0; p < UnitPlayerCount; ++p)
        EXPECT_TRUE(tower.ObjectTypeModifiers[p].empty());
}

// The template works out the regeneration once per step and gives that amount to whichever unit
// asks, so asking twice must not use up the fraction twice.
TEST_F(BITemplateTest, RegenerationIsSharedPerStepAndCarriesTheFraction) {
    EXPECT_EQ(tower.TakeStepAmount(1), 0);
    tower.HitPointRegenRate = 1.0f;
    // A rate of 1 adds a quarter per step: 0.25, 0.5, 0.75, then a whole point on step 4, after
    // which the sum starts again.
    const int32_t expected[] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (uint32_t step = 1; step <= 8; ++step) {
        EXPECT_EQ(tower.TakeStepAmount(step), expected[step - 1]) << step;
        // A second unit asking in the same step gets the same.
        EXPECT_EQ(tower.TakeStepAmount(step), expected[step - 1]) << step;
    }
    tower.HitPointCap = 10;
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.HitPoints = 5;
    uint32_t hash = 0;
    // Step 8 left no fraction over, so steps 9 to 12 make up one more point and take the unit from
    // 5 to 6, below its cap of 10.
    for (uint32_t step = 9; step <= 12; ++step) {
        world.step = step;
        unit.Update(0, {}, hash);
    }
    EXPECT_EQ(unit.HitPoints, 6);
}

TEST_F(BITemplateTest, ANewUnitHasTheTemplatesHitPointsAndAnOwnerFromZeroToEight) {
    tower.HitPointCap = 17;
    // At creation an owner outside 0 to 8 falls back to 0. The extreme values show that the range
    // test holds for negative and very large numbers.
    const struct {
        int32_t asked;
        int32_t owner;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {3, 3}, {8, 8}, {9, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : cases) {
        GUnitBI& unit = MakeBI(tower, 1000, 1000, c.asked);
        EXPECT_EQ(unit.Owner, c.owner) << c.asked;
        EXPECT_EQ(unit.GetPlayer(), c.owner) << c.asked;
        EXPECT_EQ(unit.HitPoints, 17) << c.asked;
        EXPECT_EQ(unit.HitPointCap, 17) << c.asked;
        EXPECT_TRUE(unit.IsAlive()) << c.asked;
    }
}

// An unset FogofWarView takes the value of View when the first unit is made, here 300. An explicit
// 0 counts as set and is kept, so zero cannot be used to mean unset.
TEST_F(BITemplateTest, FogOfWarViewSettlesOnTheFirstUnitAndForceGaiaOwnsByPlayerZero) {
    tower.View = 300;
    GUnitBITemplate fixed("Fixed");
    fixed.FogofWarView = 0;
    fixed.ForceGaia = true;
    MakeBI(tower, 1000, 1000);
    GUnitBI& gaia = MakeBI(fixed, 1000, 1200, 4);
    EXPECT_EQ(tower.FogofWarView, 300.0f);
    EXPECT_EQ(fixed.FogofWarView, 0.0f);
    EXPECT_EQ(gaia.Owner, 0);
    // ForceGaia holds after creation too: it overrode the asked owner 4, and now it overrides a
    // later change to 3.
    gaia.SetPlayer(3);
    EXPECT_EQ(gaia.Owner, 0);
    // The template fixed is local to this test, so its unit has to go before it does.
    map.reset();
}

TEST_F(BITemplateTest, AChangedOwnerMovesTheUnitToTheNewOwnersList) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000, 1);
    GMapCell& cell = map->CellAt(1000, 1000);
    EXPECT_EQ(cell.players[1].BIs.head, &unit);
    unit.SetPlayer(1);
    // An owner out of range is ignored here and the old one stays, unlike at creation, where it
    // becomes 0.
    unit.SetPlayer(42);
    EXPECT_EQ(unit.Owner, 1);
    unit.SetPlayer(5);
    // The cell keeps a list of units for each player, so a change of owner must take the unit out
    // of the old list as well as put it in the new one.
    EXPECT_EQ(cell.players[1].BIs.head, nullptr);
    EXPECT_EQ(cell.players[5].BIs.head, &unit);
    EXPECT_EQ(world.registered.count(unit.ID), 1u);
}

} // namespace
} // namespace unit_test
