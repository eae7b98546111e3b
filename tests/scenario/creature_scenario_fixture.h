// A running scenario with one 3072-unit map whose path map is built, for creatures stepped as the
// frame steps a game.
#pragma once

#include "scenario_fixture.h"

#include "core/engine_globals.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "quellmar_api.h"

namespace test {

class CreatureScenarioFixture : public ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        engine_settings->pathMapUpdatesPerStep = 1000;
        soldiers.CollisionRadius = 4.0f;
        map = scenario->Maps().Add("Field", 96, 96);
        map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
        map->UpdatePathMap(false);
    }
    void TearDown() override {
        // The map deletes its objects before their templates go.
        DropScenario();
        ScenarioFixture::TearDown();
    }
    GMapObjectBase& Place(GMapObjectBaseTemplate& objectTemplate, float x, float y, int32_t player = 1) {
        return *map->NewObject(state, &objectTemplate, scenario->NextObjectID(objectTemplate.Name), {x, y, 0},
                               0, {1, 0, 0}, {0, 0, 1}, player);
    }
    GUnitCreature& Make(float x, float y, int32_t player = 1) {
        return *Place(soldiers, x, y, player).As<GUnitCreature>();
    }
    void RunStep() {
        engine_core->stepAccumulator = StepLength;
        Quellmar_Run();
        scenario->JoinStepThread();
    }

    GUnitCreatureTemplate soldiers{"Soldier"};
    GAIMap* map = nullptr;
};

} // namespace test
