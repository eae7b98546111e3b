// Meshes and animations that creature template scripts name: loaded from the resource tree through the
// engine's script resource sources, one use per list entry, and the attack cycle run on the events of
// an animation read from a file.
#include "creature_script_fixture.h"

#include "../raster/resource_file_writers.h"
#include "core/script_resource_sources.h"
#include "raster/animation_manager.h"
#include "raster/g_mesh.h"
#include "raster/mesh_manager.h"
#include "raster/script_resource_fields.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "support/resource_files.h"

#include <optional>

namespace creature_test {
namespace {

using test::AnimationFile;

// One bone (an animation without bones or effects does not count as loaded), four frames over the
// given length, and the events given.
std::string AnimationBytes(float length, const std::vector<AnimationEvent>& events) {
    const std::vector<AnimationKey> keys(4, test::Translation({0, 0, 0}));
    return AnimationFile(4, length).Bones({0}, keys).Events(events).str();
}

class CreatureTemplateResourcesTest : public CreatureScriptTest {
protected:
    void SetUp() override {
        CreatureScriptTest::SetUp();
        // The slots the engine's sources go into, made for them without engine globals.
        meshSlot_.emplace(script_mesh_source, nullptr);
        animationSlot_.emplace(script_animation_source, nullptr);
        InstallScriptResourceSources(meshes, animations);
        test::WriteResourceFile("art/demo/strike.twa", AnimationBytes(1.0f, {{1, 0.5f}}));
        test::WriteResourceFile("art/demo/ready.twa", AnimationBytes(0.5f, {}));
        test::WriteResourceFile("art/demo/broken.twa", "v002");
        const std::vector<MeshStaticVertex> triangle = {
            test::StaticVertex({0, 0, 0}), test::StaticVertex({1, 0, 0}), test::StaticVertex({0, 1, 0})};
        test::WriteResourceFile("art/demo/body.twm", test::StaticMesh(triangle, {0, 1, 2}).str());
    }
    void TearDown() override {
        // The templates give their uses back before the sources go and the managers delete.
        DestroyTemplates();
        RemoveScriptResourceSources();
        animationSlot_.reset();
        meshSlot_.reset();
        animations.DeleteAll();
        meshes.DeleteAll();
        CreatureScriptTest::TearDown();
    }
    // Objects go before the templates they point at.
    void DestroyTemplates() {
        map.reset();
        template_registry.exchange(nullptr);
        owned.reset();
    }
    GAnimation* Entry(int32_t index) { return GUnitObjectTemplate::Entry(Pikeman().Animations, index); }

    CMeshManager meshes;
    CAnimationManager animations;
    std::optional<test::LentService<ScriptResourceSource<GMesh>>> meshSlot_;
    std::optional<test::LentService<ScriptResourceSource<GAnimation>>> animationSlot_;
};

TEST_F(CreatureTemplateResourcesTest, NamedAnimationsAndMeshesArriveLoaded) {
    ASSERT_TRUE(Run("T.Animation[1] = 'Art\\\\Demo\\\\Strike.twa'"));
    GAnimation* strike = Entry(1);
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->name, "art/demo/strike");
    EXPECT_TRUE(strike->IsLoaded());
    EXPECT_EQ(strike->length, 1.0f);
    EXPECT_EQ(strike->CountEvents(1, 0.5f, 0.75f), 1u);
    EXPECT_EQ(strike->CountEvents(1, 0.0f, 0.5f), 0u);
    EXPECT_EQ(strike->useCount, 1u);
    EXPECT_TRUE(Holds("", "T.Animation[1] ~= nil and T.Animation[2] == nil"));

    // Meshes come the same way.
    ASSERT_TRUE(Run("T.Mesh[1] = 'Art/Demo/Body'"));
    GMesh* body = GUnitObjectTemplate::Entry(Pikeman().Meshes, 1);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->IsLoaded());
    EXPECT_EQ(body->useCount, 1u);
    DestroyTemplates();
    EXPECT_EQ(strike->useCount, 0u);
    EXPECT_EQ(body->useCount, 0u);
}

TEST_F(CreatureTemplateResourcesTest, EntriesHoldOneUseUntilReplacedOrTheTemplateGoes) {
    // A use held elsewhere (a render twin, say) is where the counts start and end.
    GAnimation* strike = animations.Get("art/demo/strike");
    GAnimation* ready = animations.Get("art/demo/ready");
    ASSERT_NE(strike, nullptr);
    ASSERT_NE(ready, nullptr);
    const struct {
        const char* statements;
        uint32_t strikeUses, readyUses;
    } steps[] = {
        {"T.Animation[1] = 'Art/Demo/Strike'", 2, 1},
        {"T.Animation[1] = 'Art/Demo/Strike'", 2, 1},
        {"T.Animation[1] = 'Art/Demo/Ready'", 1, 2},
        {"T.Animation[2] = 'Art/Demo/Strike' T.Animation[3] = 'Art/Demo/Strike'", 3, 2},
        // Names that give nothing leave the entry and its use alone.
        {"T.Animation[3] = 'Art/Demo/Missing' T.Animation[3] = {}", 3, 2},
        {"T.Animation[3] = '../Art/Demo/Ready'", 3, 2},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(Run(step.statements)) << step.statements;
        EXPECT_EQ(strike->useCount, step.strikeUses) << step.statements;
        EXPECT_EQ(ready->useCount, step.readyUses) << step.statements;
    }
    EXPECT_EQ(Entry(3), strike);
    DestroyTemplates();
    EXPECT_EQ(strike->useCount, 1u);
    EXPECT_EQ(ready->useCount, 1u);
}

TEST_F(CreatureTemplateResourcesTest, BadNamesAndFilesGiveTheUsualLogLinesAndNoCrash) {
    ASSERT_TRUE(Run("T.Animation[1] = 'Art/Demo/Missing' T.Animation[2] = '/etc/demo/strike'"
                    " T.Animation[3] = 'Art/Demo/Broken'"));
    EXPECT_EQ(Entry(1), nullptr);
    EXPECT_EQ(Entry(2), nullptr);
    EXPECT_EQ(test::LogCount("AnimationList name refused, it leaves the resource tree: /etc/demo/strike"),
              1u);
    // A damaged file is the manager's load error; the entry keeps the unloaded animation, which the
    // manager tries again at its flushes.
    ASSERT_NE(Entry(3), nullptr);
    EXPECT_FALSE(Entry(3)->IsLoaded());
    EXPECT_EQ(test::LogCountStarting("Animation Load Error \"art/demo/broken\""), 1u);

    // Fields outside the lists are refused by the source itself.
    GAnimation* field = nullptr;
    state.SetTopIndex(0);
    state.PushNil();
    state.PushString("Animation");
    state.PushString("../outside/strike");
    LuaAssignAnimation(state, field);
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(test::LogCount("Animation name refused, it leaves the resource tree: ../outside/strike"), 1u);

    // An attack without its animation ends at once.
    ASSERT_TRUE(Run("T.OnAttack = 1"));
    GUnitCreature& enemy = MakeCreature(502, 500, 2);
    ASSERT_TRUE(creature->BeginAttack(state, enemy, {-1, -1, -1}, false));
    uint32_t hash = 0;
    creature->Update(0, {}, hash);
    EXPECT_EQ(creature->Action.Type(), GCreatureActionType::Idle);
}

TEST_F(CreatureTemplateResourcesTest, TheAttackCycleStrikesOnTheEventsOfTheNamedAnimation) {
    Declare({"Strikes"});
    ASSERT_TRUE(Run("T.Animation[1] = 'Art/Demo/Strike' T.Animation[2] = 'Art/Demo/Ready'"
                    " T.OnAttack = 1 T.OnAttackReady = 2 Strikes = 0"
                    " T.OnAttemptStrike = function(c, u, w) Strikes = Strikes + 1 end"));
    GUnitCreature& enemy = MakeCreature(502, 500, 2);
    ASSERT_TRUE(creature->BeginAttack(state, enemy, {-1, -1, -1}, false));
    EXPECT_EQ(creature->CurAnimation, Entry(1));
    // Strike (4 steps, the event in the third; the cycle ends in the fifth), ready (2 steps, ending in
    // the third), then the next strike's event in its third step.
    const struct {
        int steps;
        uint32_t action;
        int strikes;
    } phases[] = {
        {2, GCreatureActionType::Attacking, 0},   {1, GCreatureActionType::Attacking, 1},
        {2, GCreatureActionType::AttackReady, 1}, {5, GCreatureActionType::Attacking, 1},
        {1, GCreatureActionType::Attacking, 2},
    };
    uint32_t hash = 0;
    for (const auto& phase : phases) {
        for (int n = 0; n < phase.steps; ++n)
            creature->Update(0, {}, hash);
        EXPECT_EQ(creature->Action.Type(), phase.action) << phase.steps;
        EXPECT_TRUE(Holds("", "Strikes == " + std::to_string(phase.strikes))) << phase.steps;
    }
}

} // namespace
} // namespace creature_test
