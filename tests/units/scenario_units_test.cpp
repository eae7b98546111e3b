// Units in a running scenario: registration with their owners, relations and selections through the
// scenario's unit world, and the Player members that need unit templates.
#include "../scenario/scenario_fixture.h"

#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "objects/g_template_registry.h"
#include "scenario/g_player.h"
#include "scenario/player_script.h"
#include "support/installed_service.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

#include <optional>

namespace {

class UnitScenarioTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        LuaSetUp_Player(state);
        // The registry is lent before the templates are added and the map is made, so units
        // created later find their templates through the global service.
        lentRegistry_.emplace(template_registry, &registry);
        ASSERT_TRUE(registry.AddTemplate(knight));
        ASSERT_TRUE(registry.AddTemplate(std::make_shared<GUnitObjectTemplate>("Rock")));
        scenario->CreateNew("Field", 160, 160);
        map = scenario->Maps().Current();
    }
    void TearDown() override {
        // The scenario goes first, taking its map and units with it while the registry is still
        // lent.
        DropScenario();
        lentRegistry_.reset();
        ScenarioFixture::TearDown();
    }
    // The cast relies on knight being a GUnitBITemplate, whose objects are GUnitBI.
    GUnitBI& Make(int32_t owner, float x = 1000) {
        return *static_cast<GUnitBI*>(
            map->NewObject(state, knight.get(), 0, {x, 1000, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner));
    }

    GTemplateRegistry registry;
    std::shared_ptr<GUnitBITemplate> knight = std::make_shared<GUnitBITemplate>("Knight");
    // Borrowed from the scenario, which owns the map. It must be fetched again whenever the
    // scenario or its map is replaced.
    GAIMap* map = nullptr;

private:
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

// The unit adds its template's PopValue of 2 and PopCapValue of 5 to player 3. The values are set
// before Make, as registration is what reads them.
TEST_F(UnitScenarioTest, UnitsRegisterWithTheirOwnersAndMoveWithAChangedOwner) {
    knight->PopValue = 2;
    knight->PopCapValue = 5;
    GUnitBI& unit = Make(3);
    GPlayer& three = *scenario->Player(3);
    EXPECT_EQ(three.population, 2);
    EXPECT_EQ(three.populationCap, 5);
    EXPECT_EQ(three.otherBIs.contains(unit.ID), true);
    EXPECT_EQ(knight->PlayerInstanceCount[3], 1);
    // TypePopulation counts units, so it gives 1 here and not the PopValue of 2. An unregistered
    // name gives nil, while a registered template without units of that player, such as Rock,
    // gives 0.
    EXPECT_TRUE(Evaluate("Player[3]:TypePopulation('Knight') == 1").IsTrue()) << LastError();
    EXPECT_TRUE(Evaluate("Player[4]:TypePopulation('Knight') == 0").IsTrue());
    EXPECT_TRUE(Evaluate("Player[3]:TypePopulation('Ghost') == nil").IsTrue());
    EXPECT_TRUE(Evaluate("Player[3]:TypePopulation('Rock') == 0").IsTrue());
    unit.SetPlayer(4);
    EXPECT_EQ(three.population, 0);
    EXPECT_EQ(scenario->Player(4)->otherBIs.contains(unit.ID), true);
    EXPECT_TRUE(Evaluate("Player[4]:TypePopulation('Knight') == 1").IsTrue());
    // The unit now belongs to player 4, so deleting it must lower that player's counts.
    map->DeleteObject(&unit);
    EXPECT_EQ(scenario->Player(4)->population, 0);
    EXPECT_EQ(knight->PlayerInstanceCount[4], 0);
}

TEST_F(UnitScenarioTest, ModifiersApplyToExistingAndNewUnitsOfThePlayer) {
    GUnitBI& before = Make(2, 1000);
    Make(3, 1200);
    ASSERT_TRUE(Run("Saved.hits = 0 Player[2]:AddObjectTypeModifier('Knight', 'Tough', "
                    "function(u) Saved.hits = Saved.hits + 1 end)"))
        << LastError();
    // The function ran once, for the existing unit of player 2; the unit of player 3 was passed
    // over. The next Make for player 2 runs it again, which gives 2.
    EXPECT_EQ(Evaluate("Saved.hits").AsNumber(), 1.0f);
    Make(2, 1400);
    EXPECT_EQ(Evaluate("Saved.hits").AsNumber(), 2.0f);
    EXPECT_TRUE(Evaluate("Player[2]:HasObjectTypeModifier('Knight', 'Tough')").IsTrue());
    EXPECT_FALSE(Evaluate("Player[3]:HasObjectTypeModifier('Knight', 'Tough')").IsTrue());
    // Rock is registered, but as a plain GUnitObjectTemplate, so it is refused with the same
    // message as Ghost, which is not registered at all.
    EXPECT_FALSE(Run("local r = Player[2]:HasObjectTypeModifier('Rock', 'Tough')"));
    EXPECT_TRUE(LastErrorIs("Map Object Template not found or not valid for this function\"Rock\""));
    EXPECT_FALSE(Run("Player[2]:AddObjectTypeModifier('Ghost', 'x', function() end)"));
    EXPECT_TRUE(LastErrorIs("Map Object Template not found or not valid for this function\"Ghost\""));
    EXPECT_FALSE(Run("Player[2]:AddObjectTypeModifier('Knight', 'x', 5)"));
    EXPECT_TRUE(LastErrorIs("Paramter 3 incorrect type wanted Function got Number"));
    (void)before;
}

TEST_F(UnitScenarioTest, RelationsSelectionsAndTheLocalPlayerComeFromTheScenario) {
    GUnitWorld& world = UnitWorld();
    // Relations are read through the world from the player's own table; 2 towards 9 was never set
    // here and reads as 0.
    scenario->Player(2)->relations[5] = 2;
    EXPECT_EQ(world.Relation(2, 5), 2);
    EXPECT_EQ(world.Relation(2, 9), 0);
    EXPECT_EQ(world.LocalPlayer(), 1);
    GUnitBI& unit = Make(1);
    // Player 1 is the local player, and its unit starts out Seen, while the one made for player 2
    // does not.
    EXPECT_TRUE(unit.Seen);
    GUnitBI& other = Make(2, 1300);
    EXPECT_FALSE(other.Seen);
    knight->AddActioner("Go");
    GPlayer& one = *scenario->Player(1);
    one.selection.entries.emplace_back(&unit, nullptr);
    // Cleared first, so that the true below can only come from hiding an actioner on a unit this
    // player has selected.
    one.actionersChanged = false;
    unit.HideActioner("Go");
    EXPECT_TRUE(one.actionersChanged);
    const uint32_t next = scenario->NextObjectID("Knight");
    // The world and the scenario draw from one ID counter, so the next draw is exactly one higher.
    EXPECT_EQ(world.NextObjectID("Knight"), next + 1);
    map->DeleteObject(&unit);
    // Deleting a unit also takes it out of the selection, which would otherwise keep an entry for
    // an object that is gone.
    EXPECT_TRUE(one.selection.entries.empty());
}

} // namespace

namespace {

TEST_F(UnitScenarioTest, UnitsJoinTheStepChecksum) {
    // A global setting, switched on before the first step so that units go into the sum, and
    // switched off again at the end for other tests.
    engine_settings->thoroughOutOfSyncCheck = true;
    knight->HitPointCap = 10;
    Make(2);
    Step();
    const uint32_t first = scenario->Step().Checksum();
    // The same world stepped again from the same state gives the same sum; a changed unit another.
    NewScenario();
    scenario->CreateNew("Field", 160, 160);
    // NewScenario replaced the scenario, so the old map pointer is no longer valid and Make would
    // use it.
    map = scenario->Maps().Current();
    Make(2);
    Step();
    EXPECT_EQ(scenario->Step().Checksum(), first);
    NewScenario();
    scenario->CreateNew("Field", 160, 160);
    map = scenario->Maps().Current();
    GUnitBI& hurt = Make(2);
    // The hit points are the one thing that differs from the earlier runs, so a different sum must
    // come from them.
    hurt.HitPoints = 7;
    Step();
    EXPECT_NE(scenario->Step().Checksum(), first);
    engine_settings->thoroughOutOfSyncCheck = false;
}

} // namespace
