// The damage rule, death, targeting over sub-type sets, pass masks and the synchronisation hash.
#include "unit_test_support.h"

#include "path/path_types.h"
#include "units/sync_hash.h"

namespace unit_test {
namespace {

using BICombatTest = UnitTest;

// Absorption is subtracted first, so 256 against 255 leaves 1, and resistance then takes its
// percentage. The result is truncated: 3 at 50 percent is 1.5 and costs 1. Single precision can
// land just below a whole number, which is why 5 and 10 without any protection cost 4 and 9 while
// 7 costs 7. Negative damage does not heal.
TEST_F(BICombatTest, DamageIsTakenTypeByTypeInSinglePrecision) {
    struct Case {
        uint8_t absorption, resistance;
        int32_t damage, loss;
    };
    const Case cases[] = {{0, 0, 5, 4},  {0, 0, 10, 9},    {0, 0, 7, 7},     {0, 0, 100, 100}, {0, 50, 2, 1},
                          {0, 50, 3, 1}, {0, 50, 10, 4},   {0, 50, 100, 50}, {0, 25, 4, 3},    {5, 0, 5, 0},
                          {0, 0, -3, 0}, {255, 0, 256, 1}, {0, 100, 50, 0}};
    // The cap is set before any unit is made, so each starts with 1000 hit points and the loss can
    // be read as the difference from 1000.
    tower.HitPointCap = 1000;
    for (const Case& c : cases) {
        GUnitBI& unit = MakeBI(tower, 1000, 1000);
        unit.DamageAbsorbtion[Crushing] = c.absorption;
        unit.DamageResistance[Crushing] = c.resistance;
        // The other damage types start at zero, so the measured loss comes from this one type
        // alone.
        GDamage damage{};
        damage[Crushing] = c.damage;
        unit.ApplyDamage(damage);
        EXPECT_EQ(1000 - unit.HitPoints, c.loss)
            << int{c.absorption} << " " << int{c.resistance} << " " << c.damage;
    }
}

TEST_F(BICombatTest, KillableUnitsDieOnceAndOthersKeepOneHitPoint) {
    tower.HitPointCap = 3;
    tower.Killable = false;
    GUnitBI& wall = MakeBI(tower, 1000, 1000);
    // A blow of 50 against 3 hit points would kill; the template's Killable flag stops the loss at
    // 1 instead.
    wall.ApplyDamage({0, 50});
    EXPECT_EQ(wall.HitPoints, 1);
    EXPECT_TRUE(wall.IsAlive());
    EXPECT_FALSE(wall.Flags & GMapObjectFlags::Removed);

    tower.Killable = true;
    Declare({"deaths", "Died"});
    ASSERT_TRUE(Run("Died = function(u) deaths = deaths + 1 end"));
    tower.OnDeath = GlobalRef("Died");
    GUnitBI& keep = MakeBI(tower, 1200, 1000);
    // Reaching 0 on the first type: the later types are still applied, and death comes once.
    keep.ApplyDamage({3, 4, 5});
    EXPECT_EQ(keep.HitPoints, 0);
    EXPECT_FALSE(keep.IsAlive());
    EXPECT_TRUE(keep.Flags & GMapObjectFlags::Removed);
    // Hitting a unit that is already dead changes nothing: its hit points stay at 0 and OnDeath is
    // not called a second time.
    keep.ApplyDamage({9});
    EXPECT_EQ(keep.HitPoints, 0);
    EXPECT_EQ(GlobalNumber("deaths"), 1.0f);
}

TEST_F(BICombatTest, TargetRulesFollowRelationsAndSubTypeBits) {
    GUnitBITemplate archers("Archers");
    GUnitBITemplate walls("Walls");
    walls.SubType = 3;
    GUnitBI& attacker = MakeBI(archers, 1000, 1000, 1);
    GUnitBI& enemy = MakeBI(walls, 1100, 1000, 2);
    GUnitBI& friendly = MakeBI(walls, 1100, 1100, 1);
    // Defaults: exclude everything, include nothing.
    EXPECT_FALSE(attacker.CanTarget(enemy));
    EXPECT_FALSE(attacker.CanTarget(friendly));
    // Clearing bit 3 of the exclude mask admits sub-type 3, the one the walls have, and keeps all
    // others excluded.
    archers.TargetExcludeSubTypes = ~(1u << 3);
    EXPECT_TRUE(attacker.CanTarget(enemy));
    // Automatic targeting has an exclude mask of its own, so opening the ordinary one is not
    // enough.
    EXPECT_TRUE(attacker.CanAutoTarget(enemy) == false);
    archers.AutoTargetExcludeSubTypes = 0;
    EXPECT_TRUE(attacker.CanAutoTarget(enemy));
    // Exclude masks only open up enemies. A unit of the attacker's own player becomes a target
    // through the include mask set next.
    EXPECT_FALSE(attacker.CanTarget(friendly));
    archers.TargetIncludeSubTypes = 1u << 3;
    EXPECT_TRUE(attacker.CanTarget(friendly));
    // Sub-types 3 and 35 share a bit.
    walls.SubType = 35;
    // 35 modulo 32 is 3, so the masks set for sub-type 3 still match.
    EXPECT_TRUE(attacker.CanTarget(enemy));
    enemy.Flags |= GUnitBIFlags::HiddenFromEnemies;
    // The hidden flag rules out an enemy whose sub-type the masks would allow.
    EXPECT_FALSE(attacker.CanTarget(enemy));
    enemy.Flags &= ~GUnitBIFlags::HiddenFromEnemies;
    // A flagged target with no hit points counts for attackers including bit 0.
    friendly.HitPoints = 0;
    friendly.Flags |= GUnitBIFlags::FlaggedTarget;
    // The include mask still has bit 3 for the walls, but that does not count for a target without
    // hit points; only bit 0, added next, admits it.
    EXPECT_FALSE(attacker.CanTarget(friendly));
    archers.TargetIncludeSubTypes |= 1u;
    EXPECT_TRUE(attacker.CanTarget(friendly));
    // The units go before their templates.
    map.reset();
}

TEST_F(BICombatTest, PassMasksKeepSubTypeBitsBelowBit41) {
    EXPECT_EQ(path_subtype_pass_bit(0), uint64_t{1} << 9);
    EXPECT_EQ(path_subtype_pass_bit(31), uint64_t{1} << 40);
    // Sub-types wrap at 32 before the offset of 9 is added: 46 becomes 14 and lands on bit 23, and
    // -1 becomes 31 and lands on bit 40.
    EXPECT_EQ(path_subtype_pass_bit(46), uint64_t{1} << 23);
    EXPECT_EQ(path_subtype_pass_bit(-1), uint64_t{1} << 40);
    tower.WalkMeshExcludeSubTypes = 0xfffffffeu;
    world.relations[{1, 0}] = 1;
    world.relations[{1, 4}] = 2;
    GUnitBI& unit = MakeBI(tower, 1000, 1000, 1);
    // The walk mask excludes every sub-type but 0, which leaves bit 9. The low part 0x13 is bits
    // 0, 1 and 4, matching the unit's own player 1 and the two players given a relation above.
    EXPECT_EQ(unit.GetSearchMask(), (uint64_t{1} << 9) | 0x13);
}

TEST_F(BICombatTest, SyncHashMixesIdAndThoroughState) {
    EXPECT_EQ(SyncHashMix(0, 0), 0u);
    // t = 3 ^ 5 = 6, p = 6 x 11 = 66.
    EXPECT_EQ(SyncHashMix(3, 5), 66u);
    // A value of 1 keeps what was mixed before.
    EXPECT_NE(SyncHashMix(7, 1), SyncHashMix(8, 1));
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    uint32_t h = 7;
    unit.Update(0, {}, h);
    // Update mixes into the hash passed by reference, and without the thorough check only the
    // unit's ID goes in.
    EXPECT_EQ(h, SyncHashMix(7, unit.ID));
    engine_settings->thoroughOutOfSyncCheck = true;
    const uint32_t random = unit.Random;
    // Starting again from 7 means that a different result comes from the additional state and not
    // from the seed.
    uint32_t thorough = 7;
    unit.Update(0, {}, thorough);
    // The setting is put back straight after the call so that it does not affect later updates.
    engine_settings->thoroughOutOfSyncCheck = false;
    EXPECT_NE(thorough, h);
    // The generator state was read just before the second Update, so this shows that one Update
    // advances it by exactly one step.
    EXPECT_EQ(unit.Random, NextRandomState(random));
}

} // namespace
} // namespace unit_test
