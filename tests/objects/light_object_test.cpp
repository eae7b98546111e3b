// Lights: template defaults, the enabled flag, the light twin and editor icon each step, save lines.
#include "objects_test_support.h"

#include "base/engine_settings.h"
#include "map/map_object_save.h"
#include "objects/g_light_object.h"

#include <cmath>

namespace objects_test {
namespace {

// Steps lights directly through Update and then reads the records they leave for each scene copy.
// The template is made by the fixture rather than looked up, so only the built-in template test
// needs the registry's own templates.
class LightObjectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        // Icons depend on this setting, and tests below switch it on, so each test starts with it
        // off.
        DrawHiddenUnits(false);
    }
    GLightObject* MakeLight(float x, float y, int32_t level = 0, float hover = 0.0f) {
        GMapObjectBase* object = map->NewObject(state, lights.get(), index.NextObjectID("Light"),
                                                {x, y, level}, hover, {1, 0, 0}, {0, 0, 1}, 0);
        return object ? object->As<GLightObject>() : nullptr;
    }
    // Updates only the given scene copy of this one light, without the map's own update. The hash
    // is an output that Update requires and these tests ignore.
    void Step(GLightObject& light, uint32_t scene) {
        uint32_t hash = 0;
        EXPECT_FALSE(light.Update(scene, {}, hash)) << "a light never asks to be removed";
    }

    std::shared_ptr<GLightObjectTemplate> lights = std::make_shared<GLightObjectTemplate>("Light-Lamp");
};

TEST_F(LightObjectTest, BuiltInTemplateGivesEnabledLightsOnLevelZero) {
    registry.LoadTemplates();
    auto* builtIn = dynamic_cast<GLightObjectTemplate*>(registry.FindTemplate("light-point light"));
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn, registry.LightTemplate().get());
    EXPECT_EQ(builtIn->GetTypeBits(), 0x8u);
    // Asks for level 1 and player 3 on purpose: the level must be overridden with 0 by the light.
    GMapObjectBase* object = map->NewObject(state, builtIn, 7, {100, 200, 1}, 0, {1, 0, 0}, {0, 0, 1}, 3);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->Is(GObjectKind::Light));
    GLightObject& light = *object->As<GLightObject>();
    EXPECT_EQ(light.Color, (std::array<float, 3>{0.57735f, 0.57735f, 0.57735f}));
    EXPECT_EQ(light.Intensity, 3.0f);
    EXPECT_EQ(light.Cap, 2.0f);
    EXPECT_TRUE(light.Enabled());
    EXPECT_EQ(light.MapLevel, 0) << "lights stand on level 0 whatever the location says";
    EXPECT_EQ(ListIds(light.CurrentCell->lights), std::vector<uint32_t>{7});
}

TEST_F(LightObjectTest, TwinCarriesScaledColourRangeAndBrightness) {
    struct Case {
        std::array<float, 3> color;
        float intensity;
        std::array<float, 3> colour;
        float range;
    };
    // Each twin channel is color x intensity x 1000, so 0.5 x 2 x 1000 = 1000. The expected ranges
    // equal the square root of ten times the largest channel: sqrt(10 x 2000) = 141.42 and sqrt(10
    // x 1000) = 100. A black light must give range 0.
    for (const Case& c : {Case{{1.0f, 0.5f, 0.0f}, 2.0f, {2000, 1000, 0}, 141.42136f},
                          Case{{0.0f, 0.0f, 0.25f}, 4.0f, {0, 0, 1000}, 100.0f},
                          Case{{0.0f, 0.0f, 0.0f}, 3.0f, {0, 0, 0}, 0.0f}}) {
        GLightObject* light = MakeLight(300, 400, 0, 5.0f);
        ASSERT_NE(light, nullptr);
        light->Color = c.color;
        light->Intensity = c.intensity;
        light->Cap = 7.5f;
        Step(*light, 1);
        EXPECT_EQ(light->LightTwin(0), nullptr) << "only the scene copy written gets a twin";
        const GLightTwinRecord* twin = light->LightTwin(1);
        ASSERT_NE(twin, nullptr);
        EXPECT_FALSE(twin->detached);
        EXPECT_EQ(twin->objectId, light->ID);
        EXPECT_EQ(twin->colour, c.colour);
        EXPECT_NEAR(twin->range, c.range, 1e-3);
        // Brightness is the length of the scaled colour vector, not its largest channel: for the
        // first case sqrt(2000 x 2000 + 1000 x 1000), about 2236.07. Values of this size need a
        // wider tolerance than the range.
        const float length =
            std::sqrt(c.colour[0] * c.colour[0] + c.colour[1] * c.colour[1] + c.colour[2] * c.colour[2]);
        EXPECT_NEAR(twin->brightness, length, 1e-2);
        EXPECT_EQ(twin->cap, 7.5f);
        EXPECT_EQ(twin->position, (std::array<float, 3>{300, 400, light->Elevation + 5.0f}));
    }
}

TEST_F(LightObjectTest, DisablingDetachesTheTwinUntilEnabledAgain) {
    GLightObject* light = MakeLight(100, 100);
    Step(*light, 0);
    // Kept across the steps to show that the same record is detached and attached again instead of
    // being replaced.
    const GLightTwinRecord* twin = light->LightTwin(0);
    ASSERT_NE(twin, nullptr);
    light->SetEnabled(false);
    EXPECT_FALSE(light->Flags & GMapObjectFlags::LightEnabled);
    Step(*light, 0);
    EXPECT_EQ(light->LightTwin(0), twin) << "the twin is kept";
    EXPECT_TRUE(twin->detached);
    light->SetEnabled(true);
    Step(*light, 0);
    EXPECT_EQ(light->LightTwin(0), twin);
    EXPECT_FALSE(twin->detached);
}

TEST_F(LightObjectTest, EditorIconFollowsDrawHiddenUnitsAndStaysFiniteForABlackLight) {
    GLightObject* light = MakeLight(100, 100);
    Step(*light, 0);
    EXPECT_EQ(light->IconTwin(0), nullptr) << "no icon while hidden objects are not drawn";
    engine_settings->drawHiddenUnits = true;
    // The icon takes the colour's direction at half strength. The length of (3, 0, 4) is 5, so the
    // channels become 3 / 5 x 0.5 = 0.3 and 4 / 5 x 0.5 = 0.4, whatever the light's intensity.
    light->Color = {3.0f, 0.0f, 4.0f};
    Step(*light, 0);
    const GSphereIconRecord* icon = light->IconTwin(0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size, 6.0f);
    EXPECT_NEAR(icon->colour[0], 0.3f, 1e-6);
    EXPECT_EQ(icon->colour[1], 0.0f);
    EXPECT_NEAR(icon->colour[2], 0.4f, 1e-6);
    EXPECT_EQ(icon->colour[3], 1.0f);
    // A black colour has length 0, so dividing by the length without a check would put NaN into
    // the icon.
    light->Color = {0.0f, 0.0f, 0.0f};
    Step(*light, 0);
    EXPECT_EQ(icon->colour, (std::array<float, 4>{0, 0, 0, 1})) << "colour zero gives colour 0, not NaN";
    // Switching the setting off detaches the icon at the next step but keeps its record, which is
    // why the pointer can still be read.
    engine_settings->drawHiddenUnits = false;
    Step(*light, 0);
    EXPECT_TRUE(icon->detached);
}

TEST_F(LightObjectTest, RenderPositionMovesEveryTwin) {
    engine_settings->drawHiddenUnits = true;
    GLightObject* light = MakeLight(100, 100);
    // Both scene copies are stepped first, since a copy gets its twins only when it is written;
    // the loop below reads all four.
    Step(*light, 0);
    Step(*light, 1);
    // No step follows, so the new position must reach the existing records of both copies at once.
    light->SetRenderPosition(1, 2, 3);
    for (uint32_t scene : {0u, 1u}) {
        EXPECT_EQ(light->LightTwin(scene)->position, (std::array<float, 3>{1, 2, 3}));
        EXPECT_EQ(light->IconTwin(scene)->position, (std::array<float, 3>{1, 2, 3}));
    }
}

TEST_F(LightObjectTest, SaveLinesWriteColourAndIntensityButNotCapOrEnabled) {
    GLightObject* light = MakeLight(100.5f, 200);
    light->Color = {1.0f, 0.5f, 0.25f};
    light->Intensity = 2.0f;
    light->Cap = 9.0f;
    light->SetEnabled(false);
    // The quotes in the name must come out escaped, or the saved line would end its string too
    // early when it is run.
    state.PushStdString("lamp \"one\"");
    light->SetScriptName(state, state.MakeStringRef(-1));
    state.SetTopIndex(-1);
    std::ostringstream out;
    WriteObjectCreationScript(out, *light, false);
    // The ID is written as four decimal bytes, lowest first, so 0x04030201 would appear as
    // 1,2,3,4.
    const std::string id = std::to_string(light->ID & 0xff) + "," + std::to_string(light->ID >> 8 & 0xff) +
                           "," + std::to_string(light->ID >> 16 & 0xff) + "," +
                           std::to_string(light->ID >> 24);
    // Compared byte for byte, line endings included: the ScriptName line ends in \n alone, the
    // others in \r\n. The Cap of 9 and the disabled state were set above so that their absence
    // here means something.
    EXPECT_EQ(out.str(), "O=NewObj(M," + id +
                             ",100.5,200,0,0,0,0,0,\"Light-Lamp\")\r\n"
                             "O.ScriptName=\"lamp \\\"one\\\"\"\n"
                             "O.Color={1,0.5,0.25}\r\n"
                             "O.Intensity=2\r\n");
}

} // namespace
} // namespace objects_test
