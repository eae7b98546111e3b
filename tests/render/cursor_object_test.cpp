// The cursor object: its template and resources, orientation, info table, footprint obstruction and
// the twin it shows every frame.
#include "base/engine_log.h"
#include "modeled_resources.h"
#include "objects/g_template_registry.h"
#include "path/cpathmap_grid.h"
#include "path/gpathmap.h"
#include "render/g_cursor_object.h"
#include "render/gfx_modeled_object.h"
#include "render_test_support.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "units/g_unit_object_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Drives the cursor object through a template registry and checks what it leaves behind: resource
// use counts, the twin in the scene, highlights and log lines. SetType looks a name up and takes
// the template's resources, Update then creates, refreshes or replaces the twin, and CopyFrom
// carries the cursor from one scene state to the next. A replaced twin waits in the scene's
// retired list and can hold resource uses until DeleteRetiredTwins runs, so use counts are checked
// with that order in mind. The log store must exist throughout, because refused names are checked
// by counting lines.
struct ScopedLog {
    ScopedLog() { engine_log_store.create(); }
    ~ScopedLog() { engine_log_store.destroy(); }
};

class CursorObject : public test::ModeledResources {
protected:
    // Hut is a static, unmasked mesh with a circular footprint. Wall is animated, has a player
    // mask and an offset rectangle, and turns off shadow and reflection. Between them they give
    // different twin kinds, which forces the twin to be replaced when the type changes.
    void SetUp() override {
        ModeledResources::SetUp();
        hut->Meshes[0] = staticMesh.get();
        hut->DefaultMesh = 0;
        hut->Textures[0] = &paint;
        hut->DefaultTexture = 0;
        hut->SetCollisionRadius(3.0f);
        wall->Meshes[0] = animatedMesh.get();
        wall->DefaultMesh = 0;
        wall->Animations[0] = &walk;
        wall->DefaultAnimation = 0;
        wall->Textures[1] = &white;
        // This is the index of the texture slot filled just above, so the mask resolves to white.
        wall->DefaultPlayerMask = 1;
        wall->SetCollisionWidth(20.0f);
        wall->SetCollisionLength(2.0f);
        wall->CollisionOffset = {4.0f, -1.0f};
        wall->CastsShadow = false;
        wall->HasReflection = false;
        const std::shared_ptr<GMapObjectBaseTemplate> templates[] = {hut, wall, ghost, sign};
        for (const auto& added : templates)
            ASSERT_TRUE(registry.AddTemplate(added));
    }

    // Members are destroyed in reverse order: the scene and its cursor go first, while the grids,
    // templates, registry and log still exist.
    test::ScopedTempFolder folder;
    ScopedLog log;
    GTemplateRegistry registry;
    std::shared_ptr<GUnitObjectTemplate> hut = std::make_shared<GUnitObjectTemplate>("Hut");
    std::shared_ptr<GUnitObjectTemplate> wall = std::make_shared<GUnitObjectTemplate>("Wall");
    // A unit template without a mesh.
    std::shared_ptr<GUnitObjectTemplate> ghost = std::make_shared<GUnitObjectTemplate>("Ghost");
    // A registered template that is not a unit template, so a lookup finds it and the cursor must
    // still refuse it.
    std::shared_ptr<GTextObjectTemplate> sign = std::make_shared<GTextObjectTemplate>("Sign");
    TestSceneGrids grids{2, 2};
    std::unique_ptr<GFXScene> scene = grids.MakeScene();
};

TEST_F(CursorObject, SetTypeTakesUnitTemplatesOnly) {
    GCursorObject& cursor = scene->cursorObject;
    for (const char* name : {"Nothing", "Sign"}) {
        cursor.SetType(name, &registry);
        EXPECT_EQ(cursor.Template(), nullptr) << name;
    }
    cursor.SetType("Hut", nullptr);
    // The three refusals are the unknown name, the text template and the missing registry.
    EXPECT_EQ(test::LogCount("Type not found for Cursor Unit"), 3u);
    EXPECT_EQ(cursor.Template(), nullptr);

    cursor.SetType("Hut", &registry);
    EXPECT_EQ(cursor.Template(), hut.get());
    EXPECT_EQ(cursor.Mesh(), staticMesh.get());
    EXPECT_EQ(cursor.Texture(), &paint);
    EXPECT_EQ(cursor.Mask(), nullptr);
    EXPECT_EQ(cursor.collisionKind, GCursorObject::Circle);
    EXPECT_EQ(cursor.collisionRadius, 3.0f);
    EXPECT_EQ(paint.useCount, 1u);

    cursor.SetType("Sign", &registry); // refused: nothing changes
    EXPECT_EQ(cursor.Template(), hut.get());

    cursor.Update(*scene, 0);
    const GFXModeledObject* twin = cursor.Twin();
    ASSERT_NE(twin, nullptr);
    // The lookup ignores case, and finding the template already in use must not release and retake
    // anything. A new twin here would lose its place and raise the use counts.
    cursor.SetType("hut", &registry); // the same template keeps twin and resources
    cursor.Update(*scene, 0);
    EXPECT_EQ(cursor.Twin(), twin);
    EXPECT_EQ(paint.useCount, 2u) << "the cursor's use and the twin's";

    cursor.SetType("Wall", &registry);
    EXPECT_EQ(cursor.Template(), wall.get());
    EXPECT_EQ(cursor.Mask(), &white);
    EXPECT_EQ(cursor.Animation(), &walk);
    EXPECT_EQ(cursor.collisionKind, GCursorObject::Rectangle);
    // The width of 20 and length of 2 are half extents, so the enclosing radius is the half
    // diagonal, sqrt(20 * 20 + 2 * 2).
    EXPECT_FLOAT_EQ(cursor.collisionRadius, std::sqrt(404.0f));
    EXPECT_EQ(cursor.collisionOffsetForward, 4.0f);
    EXPECT_EQ(cursor.collisionOffsetSide, -1.0f);
    // SetType gave up the cursor's own use of paint, but the Hut twin stays until the next Update
    // replaces it.
    EXPECT_EQ(paint.useCount, 1u) << "the twin's only";

    cursor.Update(*scene, 0);
    // An empty name clears the cursor at once, without waiting for an Update: the twin leaves its
    // section list and the use of walk is given back.
    cursor.SetType("", &registry);
    EXPECT_EQ(cursor.Template(), nullptr);
    EXPECT_EQ(cursor.Twin(), nullptr);
    EXPECT_EQ(cursor.Mesh(), nullptr);
    EXPECT_EQ(walk.useCount, 0u);
    EXPECT_EQ(scene->Section(0, 0).List(GFXTwinKind::AnimatedMaskedModeled).head, nullptr);
    // The Hut twin was replaced earlier, so its use of paint is sure to be gone only after this
    // call.
    scene->DeleteRetiredTwins();
    EXPECT_EQ(paint.useCount, 0u);
}

TEST_F(CursorObject, OrientationAndCopy) {
    GCursorObject& cursor = scene->cursorObject;
    const float quarter = std::numbers::pi_v<float> / 2;
    // The arguments are heading, lean and lean direction. A quarter turn points forward along +y,
    // and with no lean up stays on +z even though a direction of 1.3 is given.
    cursor.SetOrientation(quarter, 0.0f, 1.3f);
    EXPECT_NEAR(cursor.forward[0], 0.0f, 1e-6f);
    EXPECT_NEAR(cursor.forward[1], 1.0f, 1e-6f);
    EXPECT_NEAR(cursor.up[2], 1.0f, 1e-6f) << "lean 0 ignores the lean direction";
    cursor.SetType("Wall", &registry);
    cursor.invalid = 1;
    cursor.location = {100, 200, 1};
    cursor.scale = {2, 2, 2};
    cursor.SetOrientation(quarter, 0.0f, 0.0f);
    GCursorObject copy;
    copy.CopyFrom(cursor, &registry);
    EXPECT_EQ(copy.Template(), wall.get());
    EXPECT_EQ(copy.invalid, 1);
    EXPECT_EQ(copy.location.level, 1u);
    EXPECT_EQ(copy.forward, cursor.forward);
    EXPECT_EQ(copy.scale, cursor.scale);
    GCursorObject none;
    // Copying a cursor without a template clears the target, unlike copying one whose template the
    // registry no longer has.
    copy.CopyFrom(none, &registry);
    EXPECT_EQ(copy.Template(), nullptr);
}

TEST_F(CursorObject, ATemplateGoneFromTheRegistryIsLoggedOnceUntilFoundAgain) {
    // The two scenes copy each other at every step.
    GCursorObject& drawn = scene->cursorObject;
    GCursorObject other;
    drawn.SetType("Hut", &registry);
    other.CopyFrom(drawn, &registry);
    // Then the template leaves the registry.
    GTemplateRegistry without;
    // The copies go back and forth as the two scene states do. The first one logs the loss; the
    // later three must know it was already reported, even though the receiving cursor changes each
    // time. The fixture still owns the template, so the pointer stays valid.
    for (int step = 0; step < 4; ++step) {
        GCursorObject& to = step % 2 ? drawn : other;
        to.CopyFrom(step % 2 ? other : drawn, &without);
        EXPECT_EQ(to.Template(), hut.get()) << "the ghost stays";
    }
    EXPECT_EQ(test::LogCount("Type not found for Cursor Unit"), 1u);
    // Found again, then gone again: one more line.
    other.CopyFrom(drawn, &registry);
    // The successful copy before this re-arms the report, so this loss adds the second line and
    // the copy after it adds none.
    drawn.CopyFrom(other, &without);
    other.CopyFrom(drawn, &without);
    EXPECT_EQ(test::LogCount("Type not found for Cursor Unit"), 2u);
    // A name asked for by the interface is reported every time.
    drawn.SetType("Nothing", &registry);
    drawn.SetType("Nothing", &registry);
    EXPECT_EQ(test::LogCount("Type not found for Cursor Unit"), 4u);
}

TEST_F(CursorObject, InfoTable) {
    LuaState state;
    state.Open();
    GCursorObject& cursor = scene->cursorObject;
    cursor.GetInfo(state);
    EXPECT_TRUE(state.IsNil(-1));
    // Reads a field of the table on top of the stack. Each GetInfo pushes a new result, so the
    // index -1 refers to the latest one and the older ones stay below it.
    auto number = [&](const char* key) {
        return state.ToTable(-1)->Get(LuaValue::String(state.global->NewStringFromText(key))).AsNumber();
    };
    cursor.SetType("Hut", &registry);
    cursor.location = {10, 20, 1};
    cursor.GetInfo(state);
    ASSERT_TRUE(state.IsTable(-1));
    EXPECT_EQ(number("PosX"), 10.0f);
    EXPECT_EQ(number("MapLevel"), 1.0f);
    EXPECT_EQ(number("Width"), 6.0f);
    EXPECT_EQ(number("Length"), 6.0f) << "a circle reports its width as its length";
    // The minimum is the footprint's low edge relative to the cursor's location: offset 0 less the
    // radius 3.
    EXPECT_EQ(number("MinLength"), -3.0f);
    cursor.SetType("Wall", &registry);
    cursor.GetInfo(state);
    EXPECT_EQ(number("Width"), 40.0f);
    EXPECT_EQ(number("Length"), 4.0f);
    // The forward offset 4 goes with the width and the side offset -1 with the length, giving -16
    // here and -3 below.
    EXPECT_EQ(number("MinWidth"), 4.0f - 20.0f);
    EXPECT_EQ(number("MinLength"), -1.0f - 2.0f);
}

TEST(CursorAnimation, WholeNumberLengthOfTheAnimation) {
    struct Case {
        float length;
        uint32_t step;
        float time;
    };
    // The length is cut to a whole number, the step is taken modulo it and each step counts a
    // quarter. For 3.5 that is 7 % 3 = 1, so 0.25; for 10 it is 7 / 4 = 1.75. Lengths under 1,
    // negative ones and NaN must give 0 before the division, since a modulo by zero is undefined.
    for (const Case& c : {Case{0.0f, 7, 0.0f}, Case{0.9f, 7, 0.0f}, Case{-3.0f, 7, 0.0f}, Case{NAN, 7, 0.0f},
                          Case{1.0f, 7, 0.0f}, Case{3.5f, 7, 0.25f}, Case{10.0f, 7, 1.75f}})
        EXPECT_EQ(CursorAnimationTime(c.length, c.step), c.time) << c.length;
}

TEST_F(CursorObject, FrameUpdateShowsHidesAndMarksTheGhost) {
    GCursorObject& cursor = scene->cursorObject;
    cursor.Update(*scene, 3);
    EXPECT_EQ(cursor.Twin(), nullptr);

    cursor.SetType("Wall", &registry);
    cursor.location = {600, 100, 0};
    cursor.invalid = 1;
    cursor.Update(*scene, 3);
    const GFXModeledObject* twin = cursor.Twin();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Kind(), GFXTwinKind::AnimatedMaskedModeled);
    // The ghost is no map object, so it carries the highest 32-bit id. Its highlight is filed
    // under the same id, which is how the red colour finds this twin.
    EXPECT_EQ(twin->objectId, 0xFFFFFFFFu);
    EXPECT_EQ(twin->opacity, 0.5f);
    // Sections are 512 units wide, so x = 600 falls in column 1 and y = 100 in row 0.
    EXPECT_EQ(twin->Section(), &scene->Section(1, 0));
    EXPECT_EQ(twin->matrix[3], 600.0f);
    EXPECT_TRUE(twin->flags & GFXTwinFlags::NoShadow);
    EXPECT_TRUE(twin->flags & GFXTwinFlags::NoReflection);
    ASSERT_TRUE(scene->highlights.count(0xFFFFFFFFu));
    EXPECT_EQ(scene->highlights.at(0xFFFFFFFFu).colour, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(scene->highlights.at(0xFFFFFFFFu).timer, 5.0f);
    cursor.invalid = 0;
    // Once the spot is valid the highlight is erased at this update rather than left to run out
    // its timer of 5.
    cursor.Update(*scene, 4);
    EXPECT_FALSE(scene->highlights.count(0xFFFFFFFFu));

    // Another template of a static, unmasked mesh replaces the twin.
    cursor.SetType("Hut", &registry);
    cursor.Update(*scene, 4);
    ASSERT_NE(cursor.Twin(), nullptr);
    EXPECT_EQ(cursor.Twin()->Kind(), GFXTwinKind::StaticModeled);
    EXPECT_FALSE(cursor.Twin()->flags & GFXTwinFlags::NoShadow);
    // The Wall twin is retired, not deleted on the spot, because its kind differs from what Hut
    // needs.
    EXPECT_EQ(scene->RetiredTwins().size(), 1u);

    // A template without a mesh hides the twin.
    cursor.SetType("Ghost", &registry);
    cursor.Update(*scene, 5);
    ASSERT_NE(cursor.Twin(), nullptr);
    // The twin is kept but detached, and the culling files nothing for a detached twin. It can be
    // shown again without being created anew.
    EXPECT_TRUE(cursor.Twin()->flags & GFXTwinFlags::Detached);
    scene->DeleteRetiredTwins();
}

TEST_F(CursorObject, ObstructionByFootprint) {
    // One blocked cell of 8 units, (96..104, 96..104), on level 0.
    auto pathMap = std::make_shared<gpathmap>(1024.0f, 1024.0f);
    pathMap->update_area(GPathMapChange(0, 0, 1024, 1024));
    // Queuing the whole area first gives this call a change to apply, and its callback then blocks
    // cell 12 on both axes. 12 * 8 = 96 is the cell's low edge.
    pathMap->apply_queued_changes(1000,
                                  [](gpathmap& map, const path_world_rect&) { map.grid(0).set(12, 12, 0); });
    GFXSceneSource source = grids.Source();
    source.pathMap = pathMap;
    GFXScene withPaths(source);
    GCursorObject& cursor = withPaths.cursorObject;
    cursor.SetType("Hut", &registry);
    struct Case {
        const char* name;
        const char* type;
        float x, y;
        bool collision;
        bool obstructed;
    };
    // Half extents under one cell of 8 units are raised to 8. At x = 108 a radius of 3 would reach
    // only 105 and miss the cell ending at 104, while 8 reaches 100. The last rectangle is the
    // same across its side: from y = 108, shifted by 1, a half length of 2 stays above 104 and 8
    // does not.
    const Case cases[] = {
        {"circle clear", "Hut", 130, 100, true, false},
        {"circle radius 3 grows to 8", "Hut", 108, 100, true, true},
        {"no collision", "Hut", 100, 100, false, false},
        {"rectangle reaches the cell along forward", "Wall", 80, 100, true, true},
        {"rectangle clear", "Wall", 60, 140, true, false},
        {"rectangle side half-length 2 grows to 8", "Wall", 96, 108, true, true},
    };
    for (const Case& c : cases) {
        cursor.SetType(c.type, &registry);
        cursor.SetOrientation(0, 0, 0);
        cursor.location = {c.x, c.y, 0};
        // Set anew for each case after SetType, so that the case without collision does not carry
        // over into the rectangles.
        cursor.hasCollision = c.collision;
        EXPECT_EQ(cursor.IsObstructed(withPaths), c.obstructed) << c.name;
    }
    scene->cursorObject.SetType("Hut", &registry);
    EXPECT_TRUE(scene->cursorObject.IsObstructed(*scene)) << "no path map: nothing is walkable";
}

} // namespace
