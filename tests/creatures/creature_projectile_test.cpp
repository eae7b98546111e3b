// Creature weapons firing real projectiles: the launch made, filed and announced, and its flight to
// the hit that the launcher's weapon and the projectile template resolve.
#include "creature_script_fixture.h"

#include "creatures/creature_projectile_launch.h"
#include "objects/g_projectile_object.h"
#include "objects/projectile_script.h"
#include "units/g_strike_flags.h"

namespace creature_test {
namespace {

class CreatureProjectileTest : public CreatureScriptTest {
protected:
    void SetUp() override {
        CreatureScriptTest::SetUp();
        LuaSetUp_Projectile(state);
        // The fixture's creature holds ID 0, which names no launcher: this one has an ID of its own.
        Pikeman().CollisionHeight = 30.0f;
        shooter = &MakeCreature(500, 500);
        ASSERT_NE(shooter->ID, 0u);
        Declare({"S", "P", "V", "launched", "hits", "hitBy", "hitTarget", "hitWeapon", "weaponHits"});
        ASSERT_TRUE(
            Run("P = NewProjectileObjectTemplate('Arrow') P.MaxErrorFactor = 0 hits = 0 weaponHits = 0 "
                "P.OnLaunch = function(p) launched = p end "
                "P.OnHit = function(l, t, p, w) hits = hits + 1 hitBy = l hitTarget = t hitWeapon = w end"));
        targets->CollisionHeight = 40.0f;
        targets->CollisionRadius = 10.0f;
        // Straight along y from the creature, clear of U.
        aimed = &MakeBI(*targets, 500, 800, 2);
        aimed->HitPoints = aimed->HitPointCap = 1000;
        SetGlobalObject("V", *aimed);
        SetGlobalObject("S", *shooter);
        ASSERT_TRUE(Run("S.Weapon[1].Projectile = 'Arrow'"));
        GCreatureWeapon& weapon = shooter->Weapons[0];
        weapon.HitRating = 100;
        weapon.Damage = {0, 0, 300, 0, 0, 0, 0};
    }
    void TearDown() override {
        map.reset();
        ScriptClassTags.projectileObject = 0;
        ScriptClassTags.projectileObjectTemplate = 0;
        CreatureScriptTest::TearDown();
    }
    // The projectile player 1 filed last near the shooter.
    GProjectileObject* Fired() {
        GMapObjectBase* head = map->CellAt(shooter->x, shooter->y).players[1].projectiles.head;
        return head ? head->As<GProjectileObject>() : nullptr;
    }
    // Steps the projectile with fresh cell bounds until it hits; the number of steps, or -1.
    int StepToHit(GProjectileObject& p) {
        uint32_t hash = 0;
        for (int step = 1; step <= 20; ++step) {
            for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
                map->CellByIndex(i).UpdateBounds();
            EXPECT_FALSE(p.Update(0, {}, hash));
            if (p.HasHit()) return step;
        }
        return -1;
    }
    GUnitCreature* shooter = nullptr;
    GUnitBI* aimed = nullptr;
};

TEST_F(CreatureProjectileTest, AWeaponLaunchIsFiledTiedToItsWeaponAndAnnounced) {
    StrikeFlags.Clear();
    ASSERT_TRUE(Holds("X = S:FireWeaponProjectile(V, S.Weapon[1])", "X ~= nil and X == launched"));
    GProjectileObject* p = Fired();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Template, registry.FindTemplate("Arrow"));
    EXPECT_EQ(p->LauncherID, shooter->ID);
    EXPECT_EQ(p->LauncherWeapon, 0);
    EXPECT_EQ(p->Player, 1);
    // Launched half-way up the creature toward the middle of the target, on the target's side.
    EXPECT_EQ(p->InitialPosition, (GVector3{shooter->x, shooter->y, shooter->Elevation + 15.0f}));
    EXPECT_FLOAT_EQ(p->InitialVelocity[0], 0.0f);
    EXPECT_GT(p->InitialVelocity[1], 0.0f);
    EXPECT_TRUE(Holds("", "X.Name == 'Arrow' and X.Player == 1"));
    EXPECT_EQ(StrikeFlags.projectileFired, 1);
}

TEST_F(CreatureProjectileTest, TheProjectileHitsItsTargetAndTheWeaponResolvesTheHit) {
    const int32_t before = aimed->HitPoints;
    ASSERT_TRUE(Run("S:FireWeaponProjectile(V, S.Weapon[1])"));
    GProjectileObject* p = Fired();
    ASSERT_NE(p, nullptr);
    // 300 units at about 350 a second: the fourth step reaches the target's dome.
    EXPECT_EQ(StepToHit(*p), 4);
    EXPECT_LT(p->HitAge, 4.0f);
    // Where the arc meets the dome, short of its middle.
    EXPECT_GT(p->y, aimed->y - 10.0f);
    EXPECT_LT(p->y, aimed->y);
    // The weapon's roll cannot miss: its damage is applied once, and OnHit sees launcher, target
    // and the weapon.
    EXPECT_EQ(aimed->HitPoints, before - 300);
    EXPECT_TRUE(Holds("", "hits == 1 and hitBy == S and hitTarget == V and hitWeapon ~= nil"));
    EXPECT_EQ(p->LauncherID, 0u);
    uint32_t hash = 0;
    for (int step = 0; step < 30 && !p->Update(0, {}, hash); ++step) {
    }
    EXPECT_EQ(aimed->HitPoints, before - 300);
    EXPECT_TRUE(Holds("", "hits == 1"));
    map->DeleteObject(p);
}

TEST_F(CreatureProjectileTest, AWeaponHandlerTakesTheHitInsteadOfTheRoll) {
    ASSERT_TRUE(Run("T.OnProjectileHit = function(l, t, p, w) weaponHits = weaponHits + 1 "
                    "if t == V and w ~= nil then t:DoDamage(0, 0, 7, 0, 0, 0, 0) end end"));
    const int32_t before = aimed->HitPoints;
    ASSERT_TRUE(Run("S:FireWeaponProjectile(V, S.Weapon[1])"));
    GProjectileObject* p = Fired();
    ASSERT_NE(p, nullptr);
    ASSERT_GT(StepToHit(*p), 0);
    EXPECT_TRUE(Holds("", "weaponHits == 1 and hits == 1"));
    EXPECT_EQ(aimed->HitPoints, before - 7);
    map->DeleteObject(p);
}

TEST_F(CreatureProjectileTest, AProjectileWhoseLauncherIsGoneStopsWithoutDamageOrOnHit) {
    const int32_t before = aimed->HitPoints;
    ASSERT_TRUE(Run("S:FireWeaponProjectile(V, S.Weapon[1])"));
    GProjectileObject* p = Fired();
    ASSERT_NE(p, nullptr);
    map->DeleteObject(shooter);
    shooter = nullptr;
    ASSERT_GT(StepToHit(*p), 0);
    EXPECT_EQ(aimed->HitPoints, before);
    EXPECT_TRUE(Holds("", "hits == 0"));
    EXPECT_EQ(p->LauncherID, 0u);
    map->DeleteObject(p);
}

TEST_F(CreatureProjectileTest, ALaunchOfATemplateThatIsNoProjectileMakesNothing) {
    ASSERT_TRUE(Run("S.Weapon[1].Projectile = 'Targets'"));
    ASSERT_TRUE(Holds("X = S:FireWeaponProjectile(V, S.Weapon[1])", "X == nil and launched == 0"));
    EXPECT_EQ(Fired(), nullptr);
}

} // namespace
} // namespace creature_test
