// The render twins of units: what a static model, a BI and a garrison hand to their map's scenes
// each step, and the retirement when the unit goes.
#include "unit_test_support.h"

#include "objects/g_child_text_object.h"
#include "objects/g_map_object_base_template.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "support/render_scenes_double.h"
#include "units/g_child_modeled_object.h"

namespace unit_test {
namespace {

// Checks what units feed into their map's render scenes, with a recording double put in place of
// those scenes before a test makes its units. A test sets the unit's fields directly, calls Update
// with a scene index and reads the last record kept for that slot and object ID. Slots are
// independent, so a record goes stale rather than vanishing when its slot is not updated again.
// Detaching shows as a flag in the record, while retirement is a list of IDs filled when the
// object is deleted.
constexpr uint32_t NoShadow = 0x2, Selectable = 0x20, Targetable = 0x40, OnWalkMesh = 0x80, Rectangle = 0x100,
                   Circle = 0x200, NoReflection = 0x4000;

class UnitRenderTwinTest : public UnitTest {
protected:
    // The base SetUp comes first because it creates the map. The raw pointer is taken before the
    // move, after which the map owns the double, so scenes must not be used once the map is gone.
    void SetUp() override {
        UnitTest::SetUp();
        auto recorder = std::make_unique<test::RenderScenesDouble>();
        scenes = recorder.get();
        map->RenderScenes = std::move(recorder);
    }
    // Makes a unit for player 0. The mesh is set by hand because the rock template lists none, and
    // a unit without a mesh feeds no record.
    GUnitObject& MakeUnit(GUnitObjectTemplate& t, float x, float y) {
        auto& unit =
            *static_cast<GUnitObject*>(map->NewObject(state, &t, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
        unit.CurMesh = &mesh;
        return unit;
    }
    void Update(GMapObjectBase& object, uint32_t sceneIndex) {
        uint32_t hash = 0;
        object.Update(sceneIndex, {}, hash);
    }

    test::RenderScenesDouble* scenes = nullptr;
    // As fixture members these outlive the map, which the base TearDown resets before they are
    // destroyed, so the units are gone first.
    GMesh mesh{1, "rock"};
    GTexture mask{2, "mask"};
    GUnitObjectTemplate rock{"Rock"};
    GUnitBITemplate tower{"Tower"};
};

TEST_F(UnitRenderTwinTest, AStaticModelFeedsItsRenderStateIntoTheSlotItUpdates) {
    rock.SetCollisionRadius(6);
    GUnitObject& unit = MakeUnit(rock, 700, 300);
    unit.Hover = 5.0f;
    unit.Scale = {2, 2, 2};
    unit.MapLevel = 1;
    Update(unit, 1);
    EXPECT_EQ(scenes->Last(0, unit.ID), nullptr);
    const GModeledTwinRecord* twin = scenes->Last(1, unit.ID);
    ASSERT_NE(twin, nullptr);
    EXPECT_FALSE(twin->detached);
    EXPECT_EQ(twin->mesh, &mesh);
    EXPECT_EQ(twin->matrix[0][3], 700.0f);
    EXPECT_EQ(twin->matrix[1][3], 300.0f);
    EXPECT_EQ(twin->matrix[2][3], unit.Elevation + 5.0f);
    EXPECT_EQ(twin->matrix[0][0], 2.0f);
    EXPECT_EQ(twin->scale, (std::array<float, 3>{2, 2, 2}));
    // Other bits are masked out. A collision radius with MapLevel 1 must give 0x200 + 0x80 =
    // 0x280, with Rectangle, NoShadow and NoReflection clear.
    EXPECT_EQ(twin->flags & (Circle | Rectangle | NoShadow | NoReflection | OnWalkMesh), Circle | OnWalkMesh);
    EXPECT_EQ(twin->motion, GModeledTwinRecord::Motion::Still);
    EXPECT_FALSE(twin->creature);
    EXPECT_FALSE(twin->masked);
}

TEST_F(UnitRenderTwinTest, ShadowAndReflectionFollowTransparencyAndTheTemplate) {
    // Transparency 0 means unseen, so it drops the shadow although the template casts one. The
    // third row switches CastsShadow off too, so it does not tell what 0.5 does alone.
    struct Case {
        float transparency;
        bool castsShadow;
        bool hasReflection;
        uint32_t flags;
    } cases[] = {
        {1.0f, true, true, 0},
        {0.0f, true, true, NoShadow},
        {0.5f, false, true, NoShadow},
        {1.0f, true, false, NoReflection},
    };
    for (const Case& c : cases) {
        rock.CastsShadow = c.castsShadow;
        rock.HasReflection = c.hasReflection;
        GUnitObject& unit = MakeUnit(rock, 100, 100);
        unit.Transparency = c.transparency;
        Update(unit, 0);
        EXPECT_EQ(scenes->Last(0, unit.ID)->flags & (NoShadow | NoReflection), c.flags) << c.transparency;
    }
}

TEST_F(UnitRenderTwinTest, WithoutAMeshTheTwinIsDetachedAndTheUnitsGoingRetiresIt) {
    GUnitObject& unit = MakeUnit(rock, 100, 100);
    unit.CurMesh = nullptr;
    Update(unit, 0);
    // Never shown: nothing to detach.
    EXPECT_EQ(scenes->feeds, 0u);
    // Shown once, then stripped of its mesh: the record now exists, so this time the loss turns it
    // into a detached one.
    unit.CurMesh = &mesh;
    Update(unit, 0);
    unit.CurMesh = nullptr;
    Update(unit, 0);
    ASSERT_NE(scenes->Last(0, unit.ID), nullptr);
    EXPECT_TRUE(scenes->Last(0, unit.ID)->detached);
    // Copied first, because the unit must not be read after DeleteObject.
    const uint32_t id = unit.ID;
    map->DeleteObject(&unit);
    EXPECT_EQ(scenes->retired, std::vector<uint32_t>{id});
}

TEST_F(UnitRenderTwinTest, ABIsTwinIsMaskedByItsPlayerAndSelectableOnlyWhileAliveAndSeen) {
    // Zero hit points or zero transparency clears both bits whatever the object's flags say;
    // otherwise each twin bit follows its own object flag.
    struct Case {
        int32_t hitPoints;
        float transparency;
        uint32_t objectFlags;
        uint32_t twinFlags;
    } cases[] = {
        {5, 1.0f, GUnitBIFlags::Selectable | GUnitBIFlags::Targetable, Selectable | Targetable},
        {5, 1.0f, GUnitBIFlags::Selectable, Selectable},
        {5, 1.0f, GUnitBIFlags::Targetable, Targetable},
        {0, 1.0f, GUnitBIFlags::Selectable | GUnitBIFlags::Targetable, 0},
        {5, 0.0f, GUnitBIFlags::Selectable | GUnitBIFlags::Targetable, 0},
    };
    for (const Case& c : cases) {
        GUnitBI& unit = MakeBI(tower, 500, 500, 3);
        unit.CurMesh = &mesh;
        unit.CurPlayerMask = &mask;
        unit.HitPoints = c.hitPoints;
        unit.Transparency = c.transparency;
        // Both bits are cleared before the case's own are set, so what the unit started with
        // cannot leak in.
        unit.Flags = (unit.Flags & ~(GUnitBIFlags::Selectable | GUnitBIFlags::Targetable)) | c.objectFlags;
        Update(unit, 0);
        const GModeledTwinRecord* twin = scenes->Last(0, unit.ID);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->flags & (Selectable | Targetable), c.twinFlags)
            << c.hitPoints << " " << c.transparency;
        EXPECT_TRUE(twin->masked);
        EXPECT_EQ(twin->maskTexture, &mask);
        EXPECT_EQ(twin->player, 3);
    }
}

TEST_F(UnitRenderTwinTest, AFoggedBIIsDetachedInThatSlotOnly) {
    // Owner 2 is not the local player, which the world double sets to 1. Both slots get a record
    // before the fog comes down.
    GUnitBI& unit = MakeBI(tower, 500, 500, 2);
    unit.CurMesh = &mesh;
    Update(unit, 0);
    Update(unit, 1);
    world.fog = true;
    world.fogged = true;
    // Seen once, a BI stays shown; one never seen hides in the fog.
    GUnitBI& other = MakeBI(tower, 600, 500, 2);
    other.CurMesh = &mesh;
    Update(other, 0);
    EXPECT_EQ(scenes->Last(0, other.ID), nullptr);
    Update(unit, 0);
    EXPECT_FALSE(scenes->Last(0, unit.ID)->detached);
    unit.CurMesh = nullptr;
    Update(unit, 0);
    EXPECT_TRUE(scenes->Last(0, unit.ID)->detached);
    EXPECT_FALSE(scenes->Last(1, unit.ID)->detached);
}

TEST_F(UnitRenderTwinTest, ChildrenFeedTheirOwnTwinsWhileTheParentIsShownAndRetireThemWhenTheyGo) {
    GUnitObject& unit = MakeUnit(rock, 300, 300);
    GUnitObjectTemplate pole("Pole");
    GMesh poleMesh(3, "pole");
    pole.Meshes = {{0, &poleMesh}};
    pole.DefaultMesh = 0;
    GTextObjectTemplate label("Text-Text");
    GChildObjectArgs args;
    args.id = 41;
    args.objectTemplate = &pole;
    args.position = {0, 0, 10};
    unit.ChildList.NewChildObject(unit, args);
    args.id = 42;
    args.objectTemplate = &label;
    auto* text = static_cast<GChildTextObject*>(unit.ChildList.NewChildObject(unit, args));
    ASSERT_NE(text, nullptr);
    text->Text = "Keep";
    Update(unit, 0);
    const GModeledTwinRecord* child = scenes->Last(0, 41);
    ASSERT_NE(child, nullptr);
    // The record is filed under the child's ID 41 but names the parent as its object.
    EXPECT_EQ(child->objectId, unit.ID);
    EXPECT_EQ(child->matrix[2][3], unit.Elevation + 10.0f);
    const GTextTwinRecord& shownText = scenes->text.at({0, 42});
    EXPECT_EQ(shownText.text, "Keep");
    EXPECT_FALSE(shownText.detached);

    unit.CurMesh = nullptr;
    Update(unit, 0);
    EXPECT_TRUE(scenes->Last(0, 41)->detached);
    EXPECT_TRUE(scenes->text.at({0, 42}).detached);
    const uint32_t id = unit.ID;
    map->DeleteObject(&unit);
    // The parent is retired first, then the children in the order they were added.
    EXPECT_EQ(scenes->retired, (std::vector<uint32_t>{id, 41, 42}));
}

TEST_F(UnitRenderTwinTest, AGarrisonHidesItsMembersTwinsInTheSlotItUpdates) {
    tower.GarrisonCap = 2;
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    hall.CurMesh = &mesh;
    TestCreature& member = MakeCreature(1100, 1000);
    member.CurMesh = &mesh;
    // Feeds a record for the member first, so that there is something to detach.
    Update(member, 0);
    EXPECT_FALSE(scenes->Last(0, member.ID)->detached);
    // Entry is only queued here; the map's own Update carries it out, and the list check confirms
    // it before the hall is stepped.
    map->ObjectQueues().QueueGarrisonEntry(hall.ID, member.ID);
    map->Update();
    ASSERT_EQ(hall.GarrisonList.size(), 1u);
    Update(hall, 0);
    EXPECT_TRUE(scenes->Last(0, member.ID)->detached);
}

} // namespace
} // namespace unit_test
