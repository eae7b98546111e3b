// The cursor members of Interface on the drawn scene's cursor object: its template and scale, its
// place kept inside the map, its orientation over the ground, the info table and the obstruction test.
#include "interface_scene_fixture.h"

#include "map/g_ai_map.h"
#include "objects/g_template_registry.h"
#include "render/g_cursor_object.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "units/g_unit_object_template.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Drives the cursor functions of Interface from Lua and checks their effect on the GCursorObject
// of the drawn scene. SetUp lends the tests a registry of their own with three unit templates and
// one text template, so type names resolve against known collision sizes. Scripts set type, scale,
// place and orientation; the results are read directly through Cursor(), or through the globals
// Value and Info that the getters fill. The template decides what the info table and the
// obstruction test can answer, so those tests set a type first.
constexpr const char* NotFound = "Type not found for Cursor Unit";

class InterfaceCursorTest : public test::InterfaceSceneFixture {
protected:
    void SetUp() override {
        InterfaceSceneFixture::SetUp();
        // Puts the fixture's registry in the place of template_registry until TearDown resets the
        // loan, which happens before the base fixture is taken down.
        lentRegistry_.emplace(template_registry, &registry);
        hut->SetCollisionRadius(3.0f);
        // These are half extents: the info table later reports 40 by 4 for this 20 by 2 wall.
        wall->SetCollisionWidth(20.0f);
        wall->SetCollisionLength(2.0f);
        post->HasCollision = false;
        for (const auto& added : {hut, wall, post})
            ASSERT_TRUE(registry.AddTemplate(added));
        // Sign can be found in the registry but is no unit template, which tests a different
        // refusal from a name that is missing altogether.
        ASSERT_TRUE(registry.AddTemplate(std::make_shared<GTextObjectTemplate>("Sign")));
        // Count gives the number of values a call returned, which tells a single nil from no value
        // at all.
        ASSERT_TRUE(Run("DeclareGlobal('Info', 0) DeclareGlobal('Count', 0) "
                        "function Count(...) return arg.count end"));
    }
    void TearDown() override {
        lentRegistry_.reset();
        InterfaceSceneFixture::TearDown();
    }
    GCursorObject& Cursor() { return scene->cursorObject; }
    // The field of the table in the global Info.
    LuaValue InfoField(const char* key) {
        // Table expects the payload of a table value, so a test has to check that Info is a table
        // before it asks for fields.
        const LuaTable& info = *ui->global->Table(Global("Info").payload);
        return info.Get(LuaValue::String(ui->global->NewStringFromText(key)));
    }

    // Declared before lentRegistry_, so it is destroyed after the loan that points to it.
    GTemplateRegistry registry;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
    std::shared_ptr<GUnitObjectTemplate> hut = std::make_shared<GUnitObjectTemplate>("Hut");
    std::shared_ptr<GUnitObjectTemplate> wall = std::make_shared<GUnitObjectTemplate>("Wall");
    std::shared_ptr<GUnitObjectTemplate> post = std::make_shared<GUnitObjectTemplate>("Post");
};

TEST_F(InterfaceCursorTest, TheTypeComesFromTheRegistryAndResetsTheScale) {
    ASSERT_TRUE(Run("Interface:SetCursorObjectScale(2, 3, 4) Interface:SetCursorObjectType('Hut')"))
        << LastError();
    EXPECT_EQ(Cursor().Template(), hut.get());
    EXPECT_EQ(Cursor().scale, (GFXVec3{1, 1, 1}));
    // A name that is no unit template is logged and keeps the ghost, but the scale is reset all the same.
    for (const char* name : {"Nothing", "Sign"}) {
        // Sets the scale to 2 again before each wrong name; otherwise the 1 left by the previous
        // call would hide a missing reset.
        ASSERT_TRUE(Run("Interface:SetCursorObjectScale(2, 2, 2) Interface:SetCursorObjectType('" +
                        std::string(name) + "')"))
            << LastError();
        EXPECT_EQ(Cursor().Template(), hut.get()) << name;
        EXPECT_EQ(Cursor().scale, (GFXVec3{1, 1, 1})) << name;
    }
    // One line for each of the two wrong names; the successful Hut call logs none.
    EXPECT_EQ(test::LogCount(NotFound), 2u);
    // Removing keeps the scale for the next type, which resets it.
    ASSERT_TRUE(Run("Interface:SetCursorObjectScale(2, 2, 2) Interface:RemoveCursorObject()")) << LastError();
    EXPECT_EQ(Cursor().Template(), nullptr);
    EXPECT_EQ(Cursor().scale, (GFXVec3{2, 2, 2}));
    ASSERT_TRUE(Run("Value = Count(Interface:GetCursorObjectInfo()) Info = Interface:GetCursorObjectInfo()"))
        << LastError();
    // The getter returns exactly one value, and the next check shows that it is nil.
    EXPECT_EQ(Number("Value"), 1.0f);
    EXPECT_TRUE(Global("Info").IsNil()) << "no template: nil even with a scenario";
    ASSERT_TRUE(Run("Interface:SetCursorObjectType('Wall')")) << LastError();
    EXPECT_EQ(Cursor().Template(), wall.get());
    EXPECT_EQ(Cursor().scale, (GFXVec3{1, 1, 1}));
}

// x and y are held between 0 and the world size minus 1. The level is cut to a whole number and
// held between 0 and 1, so 7 becomes 1, -2 becomes 0 and 1.9 becomes 1.
TEST_F(InterfaceCursorTest, TheLocationIsKeptInsideTheMap) {
    const struct {
        const char* arguments;
        GCursorLocation place;
    } cases[] = {
        {"100.5, 200.25, 0", {100.5f, 200.25f, 0}},
        {"-5, 99999, 7", {0.0f, scene->worldHeight - 1.0f, 1}},
        {"99999, -1, -2", {scene->worldWidth - 1.0f, 0.0f, 0}},
        {"3, 4, 1.9", {3.0f, 4.0f, 1}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run("Interface:SetCursorObjectLocation(" + std::string(c.arguments) + ")"))
            << LastError();
        EXPECT_EQ(Cursor().location.x, c.place.x) << c.arguments;
        EXPECT_EQ(Cursor().location.y, c.place.y) << c.arguments;
        EXPECT_EQ(Cursor().location.level, c.place.level) << c.arguments;
    }
}

TEST_F(InterfaceCursorTest, OrientationTowardsAPointFollowsTheGround) {
    // Ground at 40 under the tile from (128, 96) to (160, 128); flat at 0 around (60, 100).
    GAIMap& map = *scenario->DrawnScene().map;
    // Raises the four corner points of one tile. With 32 units to a tile, points 4 to 5 by 3 to 4
    // span (128, 96) to (160, 128), which contains the later target (140, 100).
    for (int32_t y = 3; y <= 4; ++y)
        for (int32_t x = 4; x <= 5; ++x)
            map.SetElevation(x, y, 40);
    ASSERT_TRUE(Run("Interface:SetCursorObjectLocation(60, 100, 0) "
                    "Interface:SetCursorObjectOrientation(1, 0.5, 2)"))
        << LastError();
    // Keeps a deliberately turned direction, so that the next call would show if it fell back to a
    // default one.
    const GFXVec3 turned = Cursor().forward;
    ASSERT_TRUE(Run("Value = Interface:SetCursorObjectOrientationTowards(60, 100, 0)")) << LastError();
    EXPECT_EQ(Number("Value"), 0.0f);
    EXPECT_EQ(Cursor().forward, turned) << "its own place leaves the orientation";

    // Both points lie on flat ground at 0, so the returned distance is simply 90 - 60 = 30 and up
    // stays vertical.
    ASSERT_TRUE(Run("Value = Interface:SetCursorObjectOrientationTowards(90, 100, 0)")) << LastError();
    EXPECT_FLOAT_EQ(Number("Value"), 30.0f);
    EXPECT_EQ(Cursor().forward, (GFXVec3{1, 0, 0}));
    EXPECT_EQ(Cursor().up, (GFXVec3{0, 0, 1}));

    // 80 east and 40 up: forward (2, 0, 1) / sqrt 5, up = forward x its ground side, not normalised.
    ASSERT_TRUE(Run("Value = Interface:SetCursorObjectOrientationTowards(140, 100, 0)")) << LastError();
    // The distance is measured in space, not on the map: 80² + 40² = 8000, about 89.4.
    EXPECT_FLOAT_EQ(Number("Value"), std::sqrt(8000.0f));
    EXPECT_NEAR(Cursor().forward[0], 0.894427f, 1e-5f);
    EXPECT_NEAR(Cursor().forward[2], 0.447214f, 1e-5f);
    // The ground side is (0, 0.894, 0). Forward (0.894, 0, 0.447) crossed with it gives (-0.894 *
    // 0.447, 0, 0.894²), which is (-0.4, 0, 0.8) and has length 0.894 instead of 1.
    EXPECT_NEAR(Cursor().up[0], -0.4f, 1e-5f);
    EXPECT_NEAR(Cursor().up[1], 0.0f, 1e-5f);
    EXPECT_NEAR(Cursor().up[2], 0.8f, 1e-5f);
    EXPECT_EQ(Cursor().location.x, 60.0f) << "the ghost itself does not move";

    // Spin a quarter turn, no lean: forward points north.
    ASSERT_TRUE(Run("Interface:SetCursorObjectOrientation(1.5707964, 0, 1.3)")) << LastError();
    EXPECT_NEAR(Cursor().forward[0], 0.0f, 1e-6f);
    EXPECT_NEAR(Cursor().forward[1], 1.0f, 1e-6f);
    EXPECT_NEAR(Cursor().up[2], 1.0f, 1e-6f);
}

TEST_F(InterfaceCursorTest, InfoAndInvalidReadBackTheGhost) {
    ASSERT_TRUE(Run("Interface:SetCursorObjectType('Wall') Interface:SetCursorObjectLocation(300, 400, 1) "
                    "Interface:SetCursorObjectInvalid(true) Info = Interface:GetCursorObjectInfo()"))
        << LastError();
    // The cursor stores the flag as a number, while the info table hands it to scripts as a
    // boolean.
    EXPECT_EQ(Cursor().invalid, 1);
    ASSERT_TRUE(Global("Info").IsTable());
    EXPECT_EQ(Text(InfoField("Template")), "Wall");
    EXPECT_EQ(InfoField("Invalid").tag, LuaTagBoolean);
    EXPECT_TRUE(InfoField("Invalid").IsTrue());
    EXPECT_EQ(InfoField("PosX").AsNumber(), 300.0f);
    EXPECT_EQ(InfoField("PosY").AsNumber(), 400.0f);
    EXPECT_EQ(InfoField("MapLevel").AsNumber(), 1.0f);
    // Width and Length are full sizes, twice the template's values: 2 * 20 and 2 * 2.
    EXPECT_EQ(InfoField("Width").AsNumber(), 40.0f);
    EXPECT_EQ(InfoField("Length").AsNumber(), 4.0f);
    ASSERT_TRUE(Run("Interface:SetCursorObjectInvalid(false)")) << LastError();
    EXPECT_EQ(Cursor().invalid, 0);
}

// The place stays the same and only the template and level vary, so level 1 is refused for want of
// a walk mesh and not because something stands there. Post passes on that level because its
// template has no collision.
TEST_F(InterfaceCursorTest, ObstructionTestsTheFootprintOnTheLocationsLevel) {
    // No walk mesh carries level 1 here; the open ground of level 0 does.
    const struct {
        const char* type;
        int level;
        bool obstructed;
    } cases[] = {
        {"Hut", 0, false},
        {"Hut", 1, true},
        {"Wall", 1, true},
        {"Post", 1, false}, // no collision: never obstructed
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Run("Interface:SetCursorObjectType('" + std::string(c.type) +
                        "') Interface:SetCursorObjectLocation(500, 500, " + std::to_string(c.level) +
                        ") Value = Interface:GetCursorObstructed()"))
            << LastError();
        // Checks the tag first, so that a nil or a number isn't taken for an answer.
        ASSERT_EQ(Global("Value").tag, LuaTagBoolean) << c.type;
        EXPECT_EQ(Global("Value").IsTrue(), c.obstructed) << c.type << " on level " << c.level;
    }
}

} // namespace
