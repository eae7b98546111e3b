// Rally and order flags with their reused twin pool, facing and animation, the timed highlights and
// the sinking offsets.
#include "base/engine_log.h"
#include "modeled_resources.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "render/gfx_modeled_object.h"
#include "render_test_support.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Draws rally and order flags into a small scene and reads back the twins that end up in each
// set's pool. The fixture supplies one look, a camera facing +x and a grid of 4 by 4 sections; a
// test fills the entries, calls the draw and then checks matrices, textures, animation and retired
// twins. The plain tests after it need no shared resources and cover the template lookup's log
// line, highlight timers and sinking offsets.
class Flags : public test::ModeledResources {
protected:
    void SetUp() override {
        ModeledResources::SetUp();
        look.flagTemplate = &flagTemplate;
        look.mesh = animatedMesh.get();
        look.texture = &paint;
        look.scale = 2.0f;
        // Looking along +x: the side vector is (0, 1, 0).
        scene->camera.forward = {1.0f, 0.0f, 0.0f};
        scene->camera.side = {0.0f, 1.0f, 0.0f};
    }
    // The scene goes first because its twins name meshes and textures that the base class takes
    // down. It also has to go before the members declared below it, flagTemplate among them, which
    // would otherwise be destroyed while twins still point at them.
    void TearDown() override {
        scene.reset();
        ModeledResources::TearDown();
    }
    // Replaces the entries but leaves the pool alone, so the next draw has to match old twins to
    // the new count. Keys run from 0 and x grows by 10: entry 2 stands at 100 + 10 * 2 = 120.
    void AddRallyFlags(uint32_t count) {
        scene->rallyFlags.entries.clear();
        for (uint32_t i = 0; i < count; ++i)
            scene->rallyFlags.entries[i] = {100.0f + 10.0f * i, 200.0f, 5.0f, 0};
    }

    // Declared before the scene, whose initialiser calls MakeScene on it.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
    GTextObjectTemplate flagTemplate{"RallyFlag"};
    GFXFlagLook look;
};

TEST_F(Flags, OrderFlagsShowTheMeanOfAFormationsSamplesWhileItMoves) {
    GFXOrderFlagSet& set = scene->orderFlags;
    // Formation 7 gets two samples, so its flag belongs at ((100 + 200) / 2, (100 + 300) / 2) =
    // (150, 200). The second sample has walk level 1, yet the entry stays at level 0.
    AddOrderFlagSample(set, 7, 100.0f, 100.0f, 0);
    AddOrderFlagSample(set, 7, 200.0f, 300.0f, 1);
    AddOrderFlagSample(set, 9, 900.0f, 900.0f, 0);
    MarkOrderFlag(set, 7);
    // Formation 12 has no samples; marking it must not create an entry, which would have a count
    // of 0 to divide by.
    MarkOrderFlag(set, 12);
    EXPECT_EQ(set.entries.at(7).count, 2u);
    EXPECT_EQ(set.entries.at(7).walkLevel, 0);
    EXPECT_EQ(set.entries.count(12), 0u);
    set.ownerPlayer = 3;
    scene->DrawOrderFlags(look, false, 0);
    // Formation 9 stands: one flag only.
    ASSERT_EQ(set.pool.size(), 1u);
    const GFXModeledObject_Ani_Mask& flag = *set.pool[0];
    EXPECT_EQ(flag.matrix[3], 150.0f);
    EXPECT_EQ(flag.matrix[7], 200.0f);
    // The height is looked up at the mean point, not averaged from the samples.
    EXPECT_EQ(flag.matrix[11], scene->GetGroundHeight(150.0f, 200.0f, 0));
    EXPECT_EQ(flag.playerIndex, 3u);
    // A flag stands for no map object, so its twin carries the highest id instead of a real one.
    EXPECT_EQ(flag.objectId, UINT32_MAX);
    EXPECT_EQ(flag.objectTemplate, &flagTemplate);
    EXPECT_TRUE(flag.Linked());
    // Sections are 512 units wide, so (150, 200) lies in the first one.
    EXPECT_EQ(flag.Section(), &scene->Section(0, 0));
}

TEST_F(Flags, RallyFlagsTakeTheLookAndFaceTheCamera) {
    // Here z comes from the entry itself: the 12 reappears in the last matrix element, with no
    // ground lookup.
    scene->rallyFlags.entries[1] = {600.0f, 40.0f, 12.0f, 0};
    scene->DrawRallyFlags(look, false, 0);
    ASSERT_EQ(scene->rallyFlags.pool.size(), 1u);
    GFXModeledObject_Ani_Mask& flag = *scene->rallyFlags.pool[0];
    // h = (0, 1): rows (hy S, hx S, 0, x), (-hx S, hy S, 0, y), (0, 0, S, z).
    const GFXMatrix34 expected{2.0f, 0.0f, 0.0f, 600.0f, 0.0f, 2.0f, 0.0f, 40.0f, 0.0f, 0.0f, 2.0f, 12.0f};
    EXPECT_EQ(flag.matrix, expected);
    EXPECT_EQ(flag.Mesh(), animatedMesh.get());
    EXPECT_EQ(flag.texture.Get(), &paint);
    EXPECT_EQ(flag.mask.Get(), &white);
    EXPECT_EQ(flag.scale, (GFXVec3{2.0f, 2.0f, 2.0f}));
    // Masking with both bits and comparing with one proves two things: NoReflection is set and
    // NoShadow is clear.
    EXPECT_EQ(flag.flags & (GFXTwinFlags::NoShadow | GFXTwinFlags::NoReflection), GFXTwinFlags::NoReflection);
    EXPECT_EQ(flag.Section(), &scene->Section(1, 0));

    // The second draw reuses the same twin, so the reference taken above stays valid and shows the
    // fallback to white.
    look.texture = nullptr;
    scene->DrawRallyFlags(look, false, 0);
    EXPECT_EQ(flag.texture.Get(), &white);
}

TEST_F(Flags, FacingFallsBackToTheForwardVectorWhenTheSideIsNearlyVertical) {
    struct Case {
        GCamera::vec3 side, forward;
        float hx, hy;
    };
    // The side of length 3 must give the same h as a unit vector, so the horizontal part is
    // normalised. In the third case the length is about 0.042, just under the limit, and forward
    // (0, 1) gives h = (1, 0).
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 0.0f},
        {{0.0f, 3.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.0f, 1.0f},
        // |(0.03, 0.03)| < 0.05: h = (forward.y, -forward.x).
        {{0.03f, 0.03f, 1.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 0.0f},
        {{0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 0.0f, 1.0f},
    };
    scene->rallyFlags.entries[1] = {10.0f, 10.0f, 0.0f, 0};
    // With a scale of 1 the matrix elements are the components of h themselves.
    look.scale = 1.0f;
    for (const Case& c : cases) {
        scene->camera.side = c.side;
        scene->camera.forward = c.forward;
        scene->DrawRallyFlags(look, false, 0);
        const GFXMatrix34& m = scene->rallyFlags.pool[0]->matrix;
        EXPECT_FLOAT_EQ(m[0], c.hy) << c.side.x;
        EXPECT_FLOAT_EQ(m[1], c.hx) << c.side.x;
        EXPECT_FLOAT_EQ(m[4], -c.hx) << c.side.x;
    }
}

TEST_F(Flags, AnimationLoopsByWholeStepsAndAZeroLengthStaysAtTheStart) {
    struct Case {
        float lengthSeconds;
        uint32_t clock;
        float position;
    };
    // A step is a quarter second. A length of 2.5 has 10 steps, so clock 23 gives 23 mod 10 = 3
    // steps, or 0.75, and clock 10 wraps to 0. A length of 1.0 has 4 steps: 6 mod 4 = 2, or 0.5.
    // Lengths of 0.1 and 0 hold no whole step and must not lead to a division by zero.
    const Case cases[] = {
        {2.5f, 23, 0.75f}, {2.5f, 10, 0.0f}, {0.1f, 7, 0.0f}, {0.0f, 5, 0.0f}, {1.0f, 6, 0.5f}};
    scene->rallyFlags.entries[1] = {10.0f, 10.0f, 0.0f, 0};
    look.animation = &walk;
    for (const Case& c : cases) {
        walk.length = c.lengthSeconds;
        scene->DrawRallyFlags(look, false, c.clock);
        const GFXModeledObject_Ani_Mask& flag = *scene->rallyFlags.pool[0];
        EXPECT_EQ(flag.Animation(), &walk);
        EXPECT_FLOAT_EQ(flag.animationPosition, c.position) << c.lengthSeconds << " " << c.clock;
    }
    // Without an animation in the look, the reused twin must drop walk and its old position as
    // well; clock 23 does not move it from 0.
    look.animation = nullptr;
    scene->DrawRallyFlags(look, false, 23);
    EXPECT_EQ(scene->rallyFlags.pool[0]->Animation(), &defaultAnimation);
    EXPECT_EQ(scene->rallyFlags.pool[0]->animationPosition, 0.0f);
}

TEST_F(Flags, ThePoolKeepsItsFirstTwinsAndRetiresTheRest) {
    AddRallyFlags(10);
    scene->DrawRallyFlags(look, false, 0);
    ASSERT_EQ(scene->rallyFlags.pool.size(), 10u);
    // A copy of the pointers, since the second draw shortens the pool itself.
    const std::vector<GFXModeledObject_Ani_Mask*> first = scene->rallyFlags.pool;
    AddRallyFlags(3);
    scene->DrawRallyFlags(look, false, 0);
    EXPECT_EQ(scene->rallyFlags.pool,
              (std::vector<GFXModeledObject_Ani_Mask*>(first.begin(), first.begin() + 3)));
    ASSERT_EQ(scene->RetiredTwins().size(), 7u);
    // Retired twins keep their pool order, so the first one is the fourth flag. The pointers are
    // compared before the deletion below, after which first[3] to first[9] dangle.
    EXPECT_EQ(scene->RetiredTwins()[0], first[3]);
    scene->DeleteRetiredTwins();
    // The kept twins are drawn again at the new entries' places.
    EXPECT_EQ(scene->rallyFlags.pool[2]->matrix[3], 120.0f);
}

TEST_F(Flags, HidingOrLackingTheTemplateRetiresEveryFlag) {
    // The first pass hides the flags with a valid template; the second leaves hide false and
    // removes the template, so each cause is tested by itself.
    for (bool hide : {true, false}) {
        AddRallyFlags(4);
        AddOrderFlagSample(scene->orderFlags, 1, 5.0f, 5.0f, 0);
        MarkOrderFlag(scene->orderFlags, 1);
        look.flagTemplate = &flagTemplate;
        scene->DrawRallyFlags(look, false, 0);
        scene->DrawOrderFlags(look, false, 0);
        EXPECT_EQ(scene->rallyFlags.pool.size() + scene->orderFlags.pool.size(), 5u);
        if (!hide) look.flagTemplate = nullptr;
        scene->DrawRallyFlags(look, hide, 0);
        scene->DrawOrderFlags(look, hide, 0);
        EXPECT_TRUE(scene->rallyFlags.pool.empty());
        EXPECT_TRUE(scene->orderFlags.pool.empty());
        EXPECT_EQ(scene->RetiredTwins().size(), 5u);
        // Empties the retired list, so that the second pass counts its own 5 twins and not 10.
        scene->DeleteRetiredTwins();
    }
}

// Keeps the global log store alive for one scope, and destroys it even when a failed ASSERT leaves
// the test early.
struct ScopedLog {
    ScopedLog() { engine_log_store.create(); }
    ~ScopedLog() { engine_log_store.destroy(); }
};

TEST(RallyFlagTemplate, AMissingTemplateIsLoggedOnceUntilFound) {
    test::ScopedTempFolder folder;
    // Declared after the folder, so it is destroyed first and the log store is gone before the
    // folder is.
    ScopedLog log;
    GTemplateRegistry registry;
    auto flag = std::make_shared<GTextObjectTemplate>("RallyFlag");
    ASSERT_TRUE(registry.AddTemplate(flag));
    EXPECT_EQ(FindRallyFlagTemplate(&registry), flag.get());
    GTemplateRegistry empty;
    // An empty registry and a null one count as the same miss: six failed lookups give one line.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FindRallyFlagTemplate(&empty), nullptr);
        EXPECT_EQ(FindRallyFlagTemplate(nullptr), nullptr);
    }
    const std::string line = "No RallyFlag template: rally and order flags are not shown";
    EXPECT_EQ(test::LogCount(line), 1u);
    // A successful lookup arms the message again, so the next miss writes the second line.
    FindRallyFlagTemplate(&registry);
    FindRallyFlagTemplate(&empty);
    EXPECT_EQ(test::LogCount(line), 2u);
}

TEST(Highlights, CountDownAndGoAtMinusOne) {
    TestSceneGrids grids{1, 1};
    auto scene = grids.MakeScene();
    // Asking for an unknown id creates its entry, opaque black with the timer at 0. The reference
    // is good until the update that erases the entry.
    GFXHighlight& fresh = scene->GetHighlight(5);
    EXPECT_EQ(fresh.colour, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(fresh.timer, 0.0f);
    scene->GetHighlight(8).timer = 3.0f;
    // Quarter seconds add up exactly: the entry made at 0 goes in the frame that reaches 1.0.
    for (int frame = 0; frame < 3; ++frame) {
        scene->UpdateHighlights(0.25f);
        EXPECT_EQ(scene->highlights.count(5), 1u) << frame;
    }
    scene->UpdateHighlights(0.25f);
    EXPECT_EQ(scene->highlights.count(5), 0u);
    EXPECT_FLOAT_EQ(scene->highlights.at(8).timer, 2.0f);
    // Paused frames count nothing.
    scene->UpdateHighlights(0.0f);
    EXPECT_FLOAT_EQ(scene->highlights.at(8).timer, 2.0f);

    // The copy replaces what the target held: entry 99 is gone and not merged with entry 8.
    auto next = grids.MakeScene();
    next->GetHighlight(99);
    next->CopyHighlights(*scene);
    EXPECT_EQ(next->highlights.size(), 1u);
    EXPECT_FLOAT_EQ(next->highlights.at(8).timer, 2.0f);
}

TEST(SinkOffsets, RebuildSpreadsEachAmountOverItsSteps) {
    TestSceneGrids grids{1, 1};
    auto scene = grids.MakeScene();
    scene->sinkOffsets.scale = 0.6f;
    scene->sinkOffsets.perStep[1] = 9.0f;
    // Entry 4 spreads -10 over 4 steps, -2.5 each. Entry 6 has 0 steps and gets 0 instead of a
    // division by zero. The old entry 1 and the old scale do not survive the rebuild.
    scene->RebuildSinkOffsets({{4, {0, -10.0f, 0, 4}}, {6, {0, 3.0f, 0, 0}}});
    EXPECT_EQ(scene->sinkOffsets.scale, 0.0f);
    EXPECT_EQ(scene->sinkOffsets.perStep, (std::map<uint32_t, float>{{4, -2.5f}, {6, 0.0f}}));
}

} // namespace
