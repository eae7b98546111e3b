// The unit services the map reaches: what they answer for units and for other objects, and checked
// script handles of actioners.
#include "unit_test_support.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_unit_services.h"

namespace unit_test {
namespace {

using UnitServicesTest = UnitTest;

// Calls the unit services through the interface the map uses and checks their answers for BIs,
// plain unit objects and creatures. Relations come from the world double, and creature matters go
// to the installed hooks, which one test swaps for a recording subclass and then puts back.
// Further tests cover the reload script, script handles of actioners and the count of live units
// on a template. Tests that place objects made from a template local to the body reset the map
// before that template is destroyed.
TEST_F(UnitServicesTest, AnswersComeFromUnitTemplatesAndNothingElse) {
    GUnitServices& services = *UnitServices();
    tower.ResourceDropOff[2] = true;
    tower.SetCollisionRadius(6);
    GUnitObjectTemplate rock("Rock");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.Scale = {2, 3, 1};
    EXPECT_TRUE(services.IsResourceDropOff(tower, 2));
    EXPECT_FALSE(services.IsResourceDropOff(tower, 3));
    EXPECT_FALSE(services.IsResourceDropOff(tower, 16));
    EXPECT_FALSE(services.IsResourceDropOff(rock, 2));
    // The larger horizontal scale counts: 6 * max(2, 3) = 18.
    EXPECT_EQ(services.CollisionRadius(unit), 18.0f);
    unit.HitPoints = 7;
    unit.HitPointCap = 20;
    EXPECT_EQ(services.HitPoints(unit), (std::array<int32_t, 2>{7, 20}));
    world.relations[{1, 2}] = 1;
    EXPECT_EQ(services.Diplomacy(1, 2), 1);
    EXPECT_EQ(services.Diplomacy(1, 1), 2);
    TestCreature& creature = MakeCreature(1100, 1000);
    EXPECT_EQ(services.DestinationOf(creature), &creature.destination);
    EXPECT_EQ(services.DestinationOf(unit), nullptr);
    map.reset();
}

TEST_F(UnitServicesTest, ReloadRaisesOnReloadOnlyWithUnitAI) {
    Declare({"Reloads", "Reload"});
    ASSERT_TRUE(Run("Reload = function(u) Reloads = Reloads + 1 end"));
    tower.OnReload = GlobalRef("Reload");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    UnitServices()->RaiseReload(unit);
    // With unit AI off the second raise must not reach the script, so the count stays at 1. The
    // next SetUp turns the setting on again.
    engine_settings->unitAIEnabled = false;
    UnitServices()->RaiseReload(unit);
    EXPECT_EQ(GlobalNumber("Reloads"), 1.0f);
}

TEST_F(UnitServicesTest, ActionerHandlesStopResolvingWhenTheActionerGoes) {
    // On the heap so that the test can end its life, and with it that of the actioner it owns,
    // while the script handle remains.
    GUnitBITemplate* doomed = new GUnitBITemplate("Doomed");
    GActionerTemplate& actioner = doomed->AddActioner("Go");
    constexpr uint32_t tag = 77;
    LuaPushEngineValue(state, tag, &actioner);
    // The handle stays on top of the stack, so the same value is resolved before and after the
    // delete; afterwards it must give null and not the old address.
    EXPECT_EQ(LuaToEngineValue(state, -1, tag), &actioner);
    delete doomed;
    EXPECT_EQ(LuaToEngineValue(state, -1, tag), nullptr);
    state.SetTopIndex(0);
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

TEST_F(UnitServicesTest, LiveUnitsAreCountedOnTheirTemplate) {
    GUnitBI& first = MakeBI(tower, 1000, 1000);
    EXPECT_EQ(tower.InstanceCount, 1);
    GUnitBI& second = MakeBI(tower, 1100, 1000, 2);
    EXPECT_EQ(tower.InstanceCount, 2);
    map->DeleteObject(&first);
    EXPECT_EQ(tower.InstanceCount, 1);
    map->DeleteObject(&second);
    EXPECT_EQ(tower.InstanceCount, 0);
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

// Records the projectile hits and weapon pushes the unit services hand to the creature code.
class ProjectileHooks : public CreatureHooksDouble {
public:
    void ProjectileHit(GMapObjectBase& launcher, GMapObjectBase& projectile, GUnitBI* target) override {
        hits.push_back({launcher.ID, projectile.ID, target ? target->ID : 0});
    }
    // Pushes the ID instead of a weapon, so the test can tell which creature was asked for.
    void PushCurrentWeapon(LuaState& state, GMapObjectBase& creature) override {
        state.PushNumber(static_cast<float>(creature.ID));
    }
    std::vector<std::array<uint32_t, 3>> hits;
};

TEST_F(UnitServicesTest, ProjectilesTestTheUnitsScaledCollisionShape) {
    GUnitServices& services = *UnitServices();
    GUnitBITemplate wall("Wall");
    wall.SetCollisionWidth(3);
    wall.SetCollisionLength(20);
    wall.CollisionOffset = {5, -2};
    wall.CollisionHeight = 30;
    tower.SetCollisionRadius(6);
    tower.CollisionHeight = 40;
    GUnitObjectTemplate rock("Rock");
    rock.SetCollisionRadius(2);
    rock.CollisionHeight = 4;
    GUnitBI& round = MakeBI(tower, 1000, 1000);
    // Radius 6 * 3 = 18, height 40 * 0.5 = 20, half length 6 * 2 = 12 and half width 6 * 3 = 18.
    round.Scale = {2, 3, 0.5f};
    GUnitBI& boxed = MakeBI(wall, 1200, 1000);
    // Half length 20 * 2 = 40; half width 3 * 1 = 3 is raised to 8; height 30 * 0.5 = 15. The
    // radius is the diagonal, sqrt(20 * 20 + 3 * 3) = sqrt(409), times the larger scale 2.
    boxed.Scale = {2, 1, 0.5f};
    // Has length 1, so its parts serve directly as cosine and sine of the turn.
    boxed.Forward2d = {0.6f, 0.8f};
    // Its radius of 2 stays 2, but the half sizes are raised to the minimum of 8.
    GMapObjectBase& plain = *map->NewObject(state, &rock, 0, {1300, 1000, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
    const struct {
        GMapObjectBase* unit;
        GProjectileTargetShape shape;
    } cases[] = {
        // A dome of the larger horizontal scale times the radius, the height scaled by z.
        {&round, {false, 18, 20, 12, 18, 0, 0, 1, 0}},
        // A box along the facing: length by x scale, width by y scale (at least 8), offsets unscaled.
        {&boxed, {true, 2 * std::sqrt(409.0f), 15, 40, 8, 5, -2, 0.6f, 0.8f}},
        {&plain, {false, 2, 4, 8, 8, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        GProjectileTargetShape shape;
        ASSERT_TRUE(services.ProjectileTarget(*c.unit, shape)) << c.unit->Template->Name;
        EXPECT_EQ(shape.box, c.shape.box) << c.unit->Template->Name;
        EXPECT_FLOAT_EQ(shape.radius, c.shape.radius) << c.unit->Template->Name;
        EXPECT_FLOAT_EQ(shape.height, c.shape.height) << c.unit->Template->Name;
        EXPECT_FLOAT_EQ(shape.halfLength, c.shape.halfLength) << c.unit->Template->Name;
        EXPECT_FLOAT_EQ(shape.halfWidth, c.shape.halfWidth) << c.unit->Template->Name;
        EXPECT_EQ(shape.offsetAlong, c.shape.offsetAlong) << c.unit->Template->Name;
        EXPECT_EQ(shape.offsetAcross, c.shape.offsetAcross) << c.unit->Template->Name;
        EXPECT_EQ(shape.cosTurn, c.shape.cosTurn) << c.unit->Template->Name;
        EXPECT_EQ(shape.sinTurn, c.shape.sinTurn) << c.unit->Template->Name;
    }
    map.reset();
}

TEST_F(UnitServicesTest, ProjectilesMeetTheDefenceOfBIsAndReachTheLaunchersWeapon) {
    GUnitServices& services = *UnitServices();
    ProjectileHooks projectileHooks;
    test::InstallService(creature_hooks, &projectileHooks);
    GUnitObjectTemplate rock("Rock");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.DefenceRating = 10;
    // Index 3 is the one added: 10 + 7 = 17. The values differ, so a wrong index would give 11, 12
    // or 14.
    unit.DefenceBonus = {1, 2, 4, 7};
    TestCreature& launcher = MakeCreature(1100, 1000);
    GMapObjectBase& plain = *map->NewObject(state, &rock, 0, {1300, 1000, 0}, 0, {1, 0, 0}, {0, 0, 1}, 1);
    int32_t defence = -1;
    EXPECT_TRUE(services.ProjectileDefence(unit, defence));
    // The rating plus the projectile entry of the bonuses.
    EXPECT_EQ(defence, 17);
    // Reset, so that the check below shows a refusal leaves the output alone.
    defence = -1;
    EXPECT_FALSE(services.ProjectileDefence(plain, defence));
    EXPECT_EQ(defence, -1);

    // The hit goes to the creature code with the target as a BI, or none.
    services.ProjectileHit(launcher, plain, &unit);
    // A plain unit object is not a BI, so it reaches the hook as no target and is recorded as 0,
    // like the null below.
    services.ProjectileHit(launcher, plain, &plain);
    services.ProjectileHit(launcher, plain, nullptr);
    const std::vector<std::array<uint32_t, 3>> expected = {
        {launcher.ID, plain.ID, unit.ID}, {launcher.ID, plain.ID, 0}, {launcher.ID, plain.ID, 0}};
    EXPECT_EQ(projectileHooks.hits, expected);
    services.PushLauncherWeapon(state, launcher);
    EXPECT_EQ(state.ValueAt(-1).AsNumber(), static_cast<float>(launcher.ID));
    state.SetTopIndex(0);
    // Puts the fixture's hooks back before the local ones go out of scope; otherwise the service
    // would be left with a dangling pointer.
    test::InstallService(creature_hooks, &hooks);
    map.reset();
}

} // namespace
} // namespace unit_test
