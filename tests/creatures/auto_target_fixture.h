// A map with the units' services and creature hooks installed, a round and a rectangular creature
// template, and player 3 an ally of player 1 (everyone else an enemy): the ground of the automatic-target
// search's tests.
#pragma once

#include "creature_test_support.h"
#include "creatures/creature_hooks.h"
#include "creatures/g_unit_creature.h"
#include "units/unit_services.h"

namespace creature_test {

class AutoTargetFixture : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(unit_services, &unitServices);
        test::InstallService(creature_hooks, &creatureHooks);
        round.SetCollisionRadius(4.0f);
        boxed.SetCollisionWidth(6.0f);
        boxed.SetCollisionLength(3.0f);
        world.relations[{1, 3}] = 2;
    }
    void TearDown() override {
        test::InstallService(unit_services, nullptr);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(GUnitCreatureTemplate& t, float x, float y, int32_t owner) {
        GMapObjectBase* object = map->NewObject(state, &t, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }
    void RefreshBounds() {
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
            map->CellByIndex(i).UpdateBounds();
    }

    GUnitServicesForUnits unitServices;
    GCreatureHooksForUnits creatureHooks;
    GUnitCreatureTemplate round{"Round"};
    GUnitCreatureTemplate boxed{"Boxed"};
};

} // namespace creature_test
