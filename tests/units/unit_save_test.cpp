// Save lines and debug-dump lines of unit objects and BI units, byte for byte.
#include "unit_test_support.h"

#include "raster/g_mesh.h"

#include "raster/g_animation.h"
#include "raster/raster_state.h"

#include <sstream>

namespace unit_test {
namespace {

// Compares what units write when saved or dumped with exact strings, so line order, line endings
// and number formats count. A test sets up the template, makes the unit and then changes the unit,
// because a unit that still matches its template is expected to write nothing. Some lines appear
// in both kinds of save, others only when gameSave is true. The last test steps units instead and
// reads their resource amount and shown state. Tests that lend local textures, animations or
// meshes to a template reset the map before those are destroyed.
class UnitSaveTest : public UnitTest {
protected:
    std::string Saved(GMapObjectBase& object, bool gameSave) {
        std::ostringstream out;
        object.SaveKindScript(out, gameSave);
        return out.str();
    }
};

TEST_F(UnitSaveTest, AUnitLikeItsTemplateWritesNoUnitLines) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    EXPECT_EQ(Saved(unit, true), "");
    EXPECT_EQ(Saved(unit, false), "");
}

TEST_F(UnitSaveTest, ChangedValuesWriteTheirLinesInOrderWithColdBeforeFire) {
    tower.HitPointCap = 50;
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.Transparency = 0.5f;
    unit.SetScale(2, 1, 1);
    unit.HitPoints = 20;
    unit.HitPointCap = 60;
    unit.View = 2.5f;
    unit.DefenceRating = 7;
    // Fire is set before Cold, yet Cold comes first in the expected text: the writer's own order
    // decides, not the order of assignment.
    unit.DamageAbsorbtion[Fire] = 3;
    unit.DamageAbsorbtion[Cold] = 4;
    unit.DamageResistance[MagicEnergy] = 100;
    unit.GatheringType = 2;
    unit.ResourceType = 5;
    unit.ResourceAmount = 12.25f;
    // Index 3 comes out as the Projectile line, while the 9 at index 0 gives no line.
    unit.DefenceBonus[0] = 9;
    unit.DefenceBonus[3] = 1;
    unit.TargetedCount = 2;
    // The first two lines end in CR LF and the rest in LF alone; the comparison is exact, so the
    // mix must be kept.
    const std::string common = "O.Transparency=0.5\r\n"
                               "O:SetScale(2,1,1)\r\n"
                               "O.HitPoints=20\n"
                               "O.HitPointCap=60\n"
                               "O.View=2.5\n"
                               "O.DefenceRating=7\n"
                               "O.DamageAbsorbtion.Cold=4\n"
                               "O.DamageAbsorbtion.Fire=3\n"
                               "O.DamageResistance.MagicEnergy=100\n"
                               "O.GatheringType=2\n"
                               "O.ResourceType=5\n"
                               "O.ResourceAmount=12.25\n"
                               "O.DefenceBonus.Projectile=1\n";
    EXPECT_EQ(Saved(unit, false), common);
    EXPECT_EQ(Saved(unit, true), common + "O._TargetedCount=2\n");
    // NaN compares unequal to every number, so it counts as changed and is written as nan.
    unit.View = std::nanf("");
    EXPECT_NE(Saved(unit, false).find("O.View=nan\n"), std::string::npos);
}

TEST_F(UnitSaveTest, ResourceChoicesAreWrittenOnlyForListsOfTwoAndAChangedIndex) {
    GTexture* red = Raster().textureManager.GetColorTexture("Red", 0xffff0000u);
    GTexture* blue = Raster().textureManager.GetColorTexture("Blue", 0xff0000ffu);
    GAnimation walk(1, "walk"), run(2, "run");
    walk.length = 2.0f;
    walk.frameTime = 0.25f;
    // One list serves both defaults: key 3 selects red as the texture and key 7 blue as the player
    // mask. The saved lines hold these keys, not the textures.
    tower.Textures = {{3, red}, {7, blue}};
    tower.DefaultTexture = 3;
    tower.DefaultPlayerMask = 7;
    tower.Animations = {{0, &walk}, {1, &run}};
    tower.DefaultAnimation = 0;
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    EXPECT_EQ(unit.CurPlayerMask, blue);
    EXPECT_EQ(Saved(unit, true), "");
    unit.CurTexture = blue;
    unit.CurPlayerMask = red;
    // Saved as a frame number rather than a time: 1.0 divided by the frameTime of 0.25 gives 4.
    unit.AnimationEnd = 1.0f;
    EXPECT_EQ(Saved(unit, true), "O.ctxt=7\nO.AnimationEnd=4\nO.cpmk=3\n");
    EXPECT_EQ(Saved(unit, false), "");
    // A single-entry list writes nothing even when the current one differs.
    tower.Textures = {{3, red}};
    EXPECT_EQ(Saved(unit, true), "O.AnimationEnd=4\n");
    // A frame time of 0 cannot give a frame number.
    walk.frameTime = 0.0f;
    EXPECT_EQ(Saved(unit, true), "");
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

TEST_F(UnitSaveTest, DumpLinesFollowTheUnitObjectLines) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.DamageAbsorbtion[Fire] = 6;
    // The dump prints 3 for these two entries, which matches the sum of their second numbers, 2 +
    // 1, and not the entry count.
    unit.GarrisonCalledSlots = {{4, 2}, {9, 1}};
    std::ostringstream out;
    unit.DebugDump(out);
    const std::string text = out.str();
    const std::string expected = "\tForward2d={1,0}\r\n"
                                 "\tShownActioners=0\r\n"
                                 "\tGreyedActioners=0\r\n"
                                 "\tRededActioners=0\r\n"
                                 "\tView=1\r\n"
                                 "\tViewHeightBonus=0\r\n"
                                 "\tPlayer=1\r\n"
                                 "\tHitPoints=1\r\n"
                                 "\tHitPointCap=1\r\n"
                                 "\tDefenceRating=1\r\n"
                                 "\tGatheringType=0\r\n"
                                 "\tResourceType=0\r\n"
                                 "\tResourceAmount=0\r\n"
                                 "\tDamageAbsorbtion[0]=0\r\n"
                                 "\tDamageAbsorbtion[1]=0\r\n"
                                 "\tDamageAbsorbtion[2]=0\r\n"
                                 "\tDamageAbsorbtion[3]=6\r\n"
                                 "\tDamageAbsorbtion[4]=0\r\n"
                                 "\tDamageAbsorbtion[5]=0\r\n"
                                 "\tDamageAbsorbtion[6]=0\r\n"
                                 "\tDamageResistance[0]=0\r\n"
                                 "\tDamageResistance[1]=0\r\n"
                                 "\tDamageResistance[2]=0\r\n"
                                 "\tDamageResistance[3]=0\r\n"
                                 "\tDamageResistance[4]=0\r\n"
                                 "\tDamageResistance[5]=0\r\n"
                                 "\tDamageResistance[6]=0\r\n"
                                 "\tDefenceBonus[0]=0\r\n"
                                 "\tDefenceBonus[1]=0\r\n"
                                 "\tDefenceBonus[2]=0\r\n"
                                 "\tDefenceBonus[3]=0\r\n"
                                 "\tGarrisonCalledSlots.size()=3\r\n"
                                 "\tGarrisonList.size()=0\r\n"
                                 "\tTargetedCount=0\r\n";
    // Without this guard a short text would make the unsigned subtraction below wrap, and substr
    // would throw.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    // Searching backwards from position 0 can match only there, so this checks that the dump
    // starts with ID=.
    EXPECT_EQ(text.rfind("ID=", 0), 0u);
}

TEST_F(UnitSaveTest, ResourcesDecayAndVisibilityFollowsOwnerFogAndSeenFlag) {
    tower.ResourceAmount = 1.0f;
    tower.ResourceDecayRate = 2.0f;
    tower.VisibleOnlyByOwner = true;
    GMesh body(1, "body");
    tower.Meshes = {{-1, &body}};
    GUnitBI& own = MakeBI(tower, 1000, 1000, 1);
    // Player 1 is the local player, so this unit belongs to somebody else and VisibleOnlyByOwner
    // hides it.
    GUnitBI& foreign = MakeBI(tower, 1200, 1000, 2);
    uint32_t hash = 0;
    // Eight steps of 0.125 use up the 1.0 exactly. Eighths have exact binary values, so the
    // comparison with 0 needs no tolerance.
    for (int k = 0; k < 8; ++k)
        own.Update(0, {}, hash);
    // 0.125 a step: 1.0 reaches exactly 0 and stops.
    EXPECT_EQ(own.ResourceAmount, 0.0f);
    EXPECT_TRUE(own.ShownThisStep);
    foreign.Update(0, {}, hash);
    EXPECT_FALSE(foreign.ShownThisStep);
    // Switched on the template after the unit was made, and a later step picks it up. With fog now
    // on, the unit stays hidden because it has not been seen yet.
    tower.VisibleOnlyByOwner = false;
    world.fog = true;
    world.fogged = true;
    foreign.Update(0, {}, hash);
    EXPECT_FALSE(foreign.ShownThisStep);
    world.fogged = false;
    foreign.Update(0, {}, hash);
    EXPECT_TRUE(foreign.ShownThisStep);
    // Once seen, it stays drawn under fog.
    world.fogged = true;
    foreign.Update(0, {}, hash);
    EXPECT_TRUE(foreign.ShownThisStep);
    // Being garrisoned outweighs having been seen.
    foreign.Flags |= GMapObjectFlags::Garrisoned;
    foreign.Update(0, {}, hash);
    EXPECT_FALSE(foreign.ShownThisStep);
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

} // namespace
} // namespace unit_test
