// Two small armies of creatures fighting in a scenario with no scripts: every step's checksum is the
// same run after run, with the step on its worker thread and on the main thread; a changed seed
// shows in the checksums; and a battle saved in the middle and loaded back, of single creatures or
// of two companies, goes on with the same checksums as the one that never stopped.
#include "scenario_archive_support.h"
#include "scenario_fixture.h"

#include "core/engine_globals.h"
#include "creatures/battalion_script.h"
#include "creatures/creature_script.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "objects/map_object_script_members.h"
#include "path/gpathmap.h"
#include "quellmar_api.h"
#include "raster/g_animation.h"
#include "scenario/player_script.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_saving.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/dead_script.h"
#include "units/g_dead_object.h"
#include "units/static_model_script.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int ArmySize = 12;
constexpr size_t Steps = 120;

class BattleDeterminismTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        // A two-second swing that strikes twice.
        swing.length = 2.0f;
        swing.events = {{1, 0.5f}, {1, 1.5f}};
        Arm(soldiers);
        Arm(companies);
        // What the saved creatures' and players' lines run through.
        LuaSetUp_Player(state);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_StaticModeled(state);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        LuaSetUp_Dead(state);
        LuaSetUp_Creature(state);
        LuaSetUp_Battalion(state);
        // Lent once the engine globals exist, whose creation makes the registry slot.
        templates.emplace();
        templates->AddTemplate(soldiers);
        templates->AddTemplate(companies);
    }
    // A spearman's values: a 4-unit reach, 7 damage, 60 hit points, the swing as attack animation.
    void Arm(GUnitCreatureTemplate& t) {
        t.CollisionRadius = 4.0f;
        t.Weapons.resize(1);
        t.Weapons[0].weapon.Range = 4.0f;
        t.Weapons[0].weapon.HitRating = 60;
        t.Weapons[0].weapon.Damage[0] = 7;
        t.HitPointCap = 60;
        t.View = 200.0f;
        t.WalkSpeed = 24.0f;
        t.Animations[1] = &swing;
        state.PushNumber(1.0f);
        t.Handler(GCreatureEvent::OnAttack) = state.MakeRef(-1);
        t.Handler(GCreatureEvent::OnAttackReady) = state.MakeRef(-1);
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
        // The steps after which a creature killed in that step still waits for the object pass to
        // delete it (its killer came later in the pass), and those after which a corpse is fading.
        std::vector<size_t> killedWaiting;
        std::vector<size_t> corpsesFading;
    };

    // Two armies 100 units apart, each creature ordered onto its opposite number (or two companies,
    // each sent at the other), stepped as the frame steps a game. With a save step, saved there and
    // loaded back into a fresh scenario before going on.
    Battle Play(bool singleThread, uint32_t seed, size_t saveAt = 0, bool inBattalions = false) {
        engine_settings->singleThreadedStep = singleThread;
        engine_settings->thoroughOutOfSyncCheck = true;
        engine_settings->pathMapUpdatesPerStep = 1000;
        NewScenario(1, seed);
        GAIMap& map = *scenario->Maps().Add("Field", 96, 96);
        // A peak between the armies: the cells around the 200-high terrain vertex cannot be walked,
        // so the searched paths lead around them.
        map.SetElevation(11, 10, 200);
        map.PathMap()->update_area(GPathMapChange(0, 0, map.WorldWidth(), map.WorldHeight()));
        map.UpdatePathMap(false);
        if (inBattalions) {
            // Two companies of nine, each sent at the other's first member.
            std::shared_ptr<GBattalion> sides[2];
            for (int army = 0; army < 2; ++army)
                sides[army] = map.NewBattalion(state, &companies, {army == 0 ? 290.0f : 410.0f, 324.0f, 0},
                                               1 + army, army == 0 ? 1.0f : -1.0f, 0.0f);
            for (int army = 0; army < 2; ++army) {
                EXPECT_EQ(sides[army]->MemberCount(), 9);
                sides[army]->AttackUnit(state, *sides[1 - army]->FirstMember(), false);
            }
        } else {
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
                // A corpse starts as clear as its creature was and fades from there.
                creatures.back()->Transparency = creatureTransparency;
            }
            for (size_t k = 0; k < creatures.size(); ++k)
                EXPECT_TRUE(creatures[k]->AttackUnit(state, *creatures[k ^ 1], false, true));
        }
        Battle battle;
        if (saveAt > 0) {
            RunTo(saveAt, battle);
            EXPECT_TRUE(SaveScenario(*scenario, "", true, "Battle.twksav"));
            NewScenario(1, seed);
            EXPECT_TRUE(LoadScenario(*scenario, "Battle.twksav", ""));
            if (saveAgain) EXPECT_TRUE(SaveScenario(*scenario, "", true, "Again.twksav"));
            EXPECT_EQ(engine_core->scriptErrors, std::vector<std::string>{});
            EXPECT_EQ(scenario->StepCount(), saveAt);
            if (inBattalions) {
                // Every creature came back into its company.
                int creatures = 0, enlisted = 0;
                scenario->ObjectIndex().ForEach([&](const GMapObjectBase* object) {
                    if (const GUnitCreature* c = object->As<GUnitCreature>()) {
                        ++creatures;
                        enlisted += c->Battalion ? 1 : 0;
                    }
                });
                EXPECT_GT(creatures, 0);
                EXPECT_EQ(enlisted, creatures);
            }
        }
        RunTo(Steps, battle);
        scenario->ObjectIndex().ForEach([&](const GMapObjectBase* object) {
            if (const GUnitCreature* c = object->As<GUnitCreature>())
                battle.hitPointsLost += c->HitPointCap - c->HitPoints;
        });
        return battle;
    }

    // Steps until the battle holds the checksums of the first `steps` steps.
    void RunTo(size_t steps, Battle& battle) {
        while (battle.checksums.size() < steps) {
            engine_core->stepAccumulator = StepLength;
            Quellmar_Run();
            scenario->JoinStepThread();
            if (scenario->StepCount() <= battle.checksums.size()) continue;
            battle.checksums.push_back(scenario->Step().Checksum());
            bool killedWaiting = false, corpseFading = false;
            scenario->ObjectIndex().ForEach([&](const GMapObjectBase* object) {
                const GUnitCreature* creature = object->As<GUnitCreature>();
                killedWaiting |= creature && creature->HitPoints <= 0;
                const GDeadObject* corpse = object->As<GDeadObject>();
                corpseFading |=
                    corpse && corpse->Mode == GDeadObject::Decaying && corpse->Transparency > 0.0f;
            });
            if (killedWaiting) battle.killedWaiting.push_back(battle.checksums.size());
            if (corpseFading) battle.corpsesFading.push_back(battle.checksums.size());
        }
    }

    // Set before Play: whether a save is saved again right after its load ("Again.twksav"), and the
    // transparency the single creatures start with (their corpses fade out sooner below 1).
    bool saveAgain = false;
    float creatureTransparency = 1.0f;
    std::optional<scenario_test::ArchiveTemplates> templates;
    GUnitCreatureTemplate soldiers{"Soldier"};
    GBattalionTemplate companies{"Company"};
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

TEST_F(BattleDeterminismTest, ABattleSavedAndLoadedInTheMiddleGoesOnWithTheSameChecksums) {
    const Battle straight = Play(false, 13);
    // On the way, just before the first blows (step 11), and in the fight.
    for (const bool singleThread : {false, true})
        for (const size_t saveAt : {3u, 10u, 20u, 45u, 100u}) {
            SCOPED_TRACE(testing::Message()
                         << "saved at step " << saveAt << (singleThread ? " on the main thread" : ""));
            const Battle resumed = Play(singleThread, 13, saveAt);
            EXPECT_EQ(resumed.checksums, straight.checksums);
            EXPECT_EQ(resumed.hitPointsLost, straight.hitPointsLost);
        }
}

TEST_F(BattleDeterminismTest, ABattleOfBattalionsSavedAndLoadedGoesOnWithTheSameChecksums) {
    const Battle straight = Play(false, 13, 0, true);
    EXPECT_GT(straight.hitPointsLost, 0);
    for (const bool singleThread : {false, true})
        for (const size_t saveAt : {3u, 20u, 60u}) {
            SCOPED_TRACE(testing::Message()
                         << "saved at step " << saveAt << (singleThread ? " on the main thread" : ""));
            const Battle resumed = Play(singleThread, 13, saveAt, true);
            EXPECT_EQ(resumed.checksums, straight.checksums);
            EXPECT_EQ(resumed.hitPointsLost, straight.hitPointsLost);
        }
}

} // namespace

namespace {

// A battle in which creatures die and their corpses fade out and leave, saved at the steps that
// matter and loaded into a fresh scenario, goes on with the checksums of the one that never stopped:
// just after a kill whose creature still waits for the object pass to delete it, and while corpses
// fade.
TEST_F(BattleDeterminismTest, ABattleSavedWhileCreaturesDieAndCorpsesFadeResumesExactly) {
    // Harder blows: more creatures fall within the steps played.
    soldiers.Weapons[0].weapon.Damage[0] = 30;
    creatureTransparency = 0.05f;
    const Battle straight = Play(false, 13);
    ASSERT_FALSE(straight.killedWaiting.empty());
    ASSERT_FALSE(straight.corpsesFading.empty());
    std::vector<size_t> saves(straight.killedWaiting.begin(),
                              straight.killedWaiting.begin() +
                                  std::min<size_t>(4, straight.killedWaiting.size()));
    saves.push_back(straight.corpsesFading[straight.corpsesFading.size() / 2]);
    for (const size_t saveAt : saves) {
        SCOPED_TRACE(testing::Message() << "saved at step " << saveAt);
        const Battle resumed = Play(false, 13, saveAt);
        EXPECT_EQ(resumed.checksums, straight.checksums);
    }
}

// A saved battle loaded and saved again at once writes the same members: nothing of it is lost or
// changed by the load (no second corpse, the same ID counter, the corpses' exact facing and pose wait).
TEST_F(BattleDeterminismTest, ASavedBattleLoadedAndSavedAgainWritesTheSameMembers) {
    soldiers.Weapons[0].weapon.Damage[0] = 30;
    creatureTransparency = 0.05f;
    const Battle straight = Play(false, 13);
    ASSERT_FALSE(straight.killedWaiting.empty());
    ASSERT_FALSE(straight.corpsesFading.empty());
    saveAgain = true;
    for (const size_t saveAt : {straight.killedWaiting.front(), straight.corpsesFading.back()}) {
        SCOPED_TRACE(testing::Message() << "saved at step " << saveAt);
        Play(false, 13, saveAt);
        const scenario_test::Members first = scenario_test::ArchiveMembers("Battle.twksav");
        const scenario_test::Members again = scenario_test::ArchiveMembers("Again.twksav");
        ASSERT_EQ(scenario_test::MemberNames(again), scenario_test::MemberNames(first));
        for (size_t k = 0; k < first.size(); ++k)
            EXPECT_EQ(again[k].second, first[k].second) << first[k].first;
    }
}

} // namespace
