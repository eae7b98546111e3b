// The unit services the map and the scenario reach: what they answer for units and for other objects,
// and checked script handles of actioners.
#include "unit_test_support.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_unit_services.h"

namespace unit_test {
namespace {

using UnitServicesTest = UnitTest;

TEST_F(UnitServicesTest, AnswersComeFromUnitTemplatesAndNothingElse) {
    GUnitServices& services = *UnitServices();
    tower.PopValue = 3;
    tower.PopCapValue = 7;
    tower.ResourceDropOff[2] = true;
    tower.SetCollisionRadius(6);
    GUnitObjectTemplate rock("Rock");
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    unit.Scale = {2, 3, 1};
    GUnitPopulation population = services.Population(tower);
    EXPECT_EQ(population.popValue, 3);
    EXPECT_EQ(population.popCapValue, 7);
    EXPECT_EQ(services.Population(rock).popValue, 0);
    EXPECT_TRUE(services.IsResourceDropOff(tower, 2));
    EXPECT_FALSE(services.IsResourceDropOff(tower, 3));
    EXPECT_FALSE(services.IsResourceDropOff(tower, 16));
    EXPECT_FALSE(services.IsResourceDropOff(rock, 2));
    EXPECT_EQ(services.CollisionRadius(unit), 18.0f);
    services.CountForPlayer(tower, 4, 1);
    services.CountForPlayer(tower, 4, 1);
    services.CountForPlayer(tower, 9, 1);
    EXPECT_EQ(tower.PlayerInstanceCount[4], 2);
    EXPECT_EQ(&services.UnitObject(unit), static_cast<GMapObjectBase*>(&unit));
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
    engine_settings->unitAIEnabled = false;
    UnitServices()->RaiseReload(unit);
    EXPECT_EQ(GlobalNumber("Reloads"), 1.0f);
}

TEST_F(UnitServicesTest, ActionerHandlesStopResolvingWhenTheActionerGoes) {
    GUnitBITemplate* doomed = new GUnitBITemplate("Doomed");
    GActionerTemplate& actioner = doomed->AddActioner("Go");
    constexpr uint32_t tag = 77;
    LuaPushEngineValue(state, tag, &actioner);
    EXPECT_EQ(LuaToEngineValue(state, -1, tag), &actioner);
    delete doomed;
    EXPECT_EQ(LuaToEngineValue(state, -1, tag), nullptr);
    state.SetTopIndex(0);
}

} // namespace
} // namespace unit_test
