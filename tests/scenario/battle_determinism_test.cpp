// Two small armies of creatures fighting in a scenario with no scripts: every step's checksum is the
// same run after run, with the step on its worker thread and on the main thread; a changed seed
// shows in the checksums.
#include "scenario_fixture.h"

#include "core/engine_globals.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "quellmar_api.h"
#include "raster/g_animation.h"

#include <vector>

namespace {

constexpr int ArmySize = 12;
constexpr size_t Steps = 120;

class BattleDeterminismTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        soldiers.CollisionRadius = 4.0f;
        soldiers.Weapons.resize(1);
        soldiers.Weapons[0].weapon.Range = 4.0f;
        soldiers.Weapons[0].weapon.HitRating = 60;
        soldiers.Weapons[0].weapon.Damage[0] = 7;
        soldiers.HitPointCap = 60;
        soldiers.View = 200.0f;
        soldiers.WalkSpeed = 24.0f;
        // A two-second swing that strikes twice.
        swing.length = 2.0f;
        swing.events = {{1, 0.5f}, {1, 1.5f}};
        soldiers.Animations[1] = &swing;
        state.PushNumber(1.0f);
        soldiers.Handler(GCreatureEvent::OnAttack) = state.MakeRef(-1);
        soldiers.Handler(GCreatureEvent::OnAttackReady) = state.MakeRef(-1);
        state.SetTopIndex(0);
    }
    void TearDown() override {
        // The map deletes its creatures before their template goes.
        DropScenario();
        ScenarioFixture::TearDown();
    }

    struct Battle {
        std::vector<uint32_t> checksums;
        int32_t hitPointsLost = 0;
    };

    // Two armies 100 units apart, each creature ordered onto its opposite number, stepped as the
    // frame steps a game.
    Battle Play(bool singleThread, uint32_t seed) {
        engine_settings->singleThreadedStep = singleThread;
        engine_settings->pathMapUpdatesPerStep = 1000;
        NewScenario(1, seed);
        GAIMap& map = *scenario->Maps().Add("Field", 96, 96);
        map.PathMap()->update_area(GPathMapChange(0, 0, map.WorldWidth(), map.WorldHeight()));
        map.UpdatePathMap(false);
        std::vector<GUnitCreature*> creatures;
        for (int k = 0; k < 2 * ArmySize; ++k) {
            const int army = k % 2;
            const float x = army == 0 ? 300.0f - static_cast<float>(k / 8) * 16.0f
                                      : 400.0f + static_cast<float>(k / 8) * 16.0f;
            const float y = 300.0f + static_cast<float>(k / 2 % 4) * 16.0f;
            GMapObjectBase* object =
                map.NewObject(state, &soldiers, scenario->NextObjectID(soldiers.Name), {x, y, 0}, 0,
                              {army == 0 ? 1.0f : -1.0f, 0, 0}, {0, 0, 1}, 1 + army);
            creatures.push_back(object->As<GUnitCreature>());
        }
        for (size_t k = 0; k < creatures.size(); ++k)
            EXPECT_TRUE(creatures[k]->AttackUnit(state, *creatures[k ^ 1], false, true));
        Battle battle;
        while (battle.checksums.size() < Steps) {
            engine_core->stepAccumulator = StepLength;
            Quellmar_Run();
            scenario->JoinStepThread();
            if (scenario->StepCount() > battle.checksums.size())
                battle.checksums.push_back(scenario->Step().Checksum());
        }
        scenario->ObjectIndex().ForEach([&](const GMapObjectBase* object) {
            if (const GUnitCreature* c = object->As<GUnitCreature>())
                battle.hitPointsLost += soldiers.HitPointCap - c->HitPoints;
        });
        return battle;
    }

    GUnitCreatureTemplate soldiers{"Soldier"};
    GAnimation swing{1, "swing"};
};

TEST_F(BattleDeterminismTest, EveryStepsChecksumAgreesAcrossRunsAndThreadModes) {
    const Battle first = Play(false, 13);
    // The armies met and struck each other.
    EXPECT_GT(first.hitPointsLost, 0);
    EXPECT_EQ(Play(false, 13).checksums, first.checksums);
    EXPECT_EQ(Play(true, 13).checksums, first.checksums);
    EXPECT_NE(Play(false, 14).checksums, first.checksums);
}

} // namespace
