// A running scenario with one map and the engine's own unit services, in which battalions of real
// creatures are made the way the map makes them.
#pragma once

#include "../scenario/scenario_fixture.h"
#include "base/engine_settings.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "scenario/g_player.h"

#include <memory>

namespace battalion_test {

class BattalionFixture : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        map = scenario->Maps().Add("First", 64, 64);
        soldiers.CollisionRadius = 4;
        soldiers.PathingRadius = 4;
        soldiers.PopValue = 3;
        soldiers.PopCapValue = 1;
    }
    void TearDown() override {
        DropScenario();
        ScenarioFixture::TearDown();
    }
    // Builds the whole path map at once, as the map's updates would over many steps.
    void BuildPathMap() {
        engine_settings->pathMapUpdatesPerStep = 1000;
        map->PathMap()->update_area(GPathMapChange(0, 0, map->WorldWidth(), map->WorldHeight()));
        map->UpdatePathMap(false);
    }
    // A battalion of the template's initial members around the place, facing +x.
    std::shared_ptr<GBattalion> Make(float x, float y, int32_t player = 1) {
        return map->NewBattalion(state, &soldiers, {x, y, 0}, player, 1.0f, 0.0f);
    }
    std::vector<GUnitCreature*> Members(const GBattalion& b) {
        std::vector<GUnitCreature*> out;
        for (const auto& entry : b.Members())
            out.push_back(entry.second);
        return out;
    }
    GPlayer& Player(uint32_t slot) { return *scenario->Player(slot); }

    GBattalionTemplate soldiers{"Soldiers"};
    GAIMap* map = nullptr;
};

} // namespace battalion_test
