// The script classes of lights and markers and their templates: members, defaults, wrong value
// types, the member errors and values that outlive what they name.
#include "objects_test_support.h"

#include "objects/g_light_object.h"
#include "objects/g_marker_object.h"
#include "objects/light_script.h"
#include "objects/map_object_script_members.h"
#include "objects/marker_script.h"

namespace objects_test {
namespace {

// Registers the script classes on top of the shared fixture, so a test can run a piece of script
// and compare its effect on both sides: in the script's globals, read as text through Global, and
// in the C++ object or template behind them.
class LightMarkerScript : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_Light(state);
        LuaSetUp_Marker(state);
        DeclareGlobals({"T", "L", "M", "P", "a", "b", "c", "d"});
    }
    // Runs the text; the error it raised, or "" when it ran.
    std::string Fails(const std::string& text) {
        // DoString returns 0 when the text ran. A test that searches the result for a message also
        // fails when no error was raised, since find on "" gives npos.
        if (state.DoString(text.c_str(), "test") == 0) return "";
        return LastError();
    }
    void SetGlobal(const char* name, GMapObjectBase& object) {
        object.PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
        state.SetTopIndex(-1);
    }
    // The template must already be registered under this name, so tests run their template script
    // first. The fixed spot (100, 100) is what the box numbers further down are worked out from.
    GMapObjectBase* MakeFrom(const char* templateName, int32_t player = 0) {
        return map->NewObject(state, registry.FindTemplate(templateName), index.NextObjectID(templateName),
                              {100, 100, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player);
    }
};

TEST_F(LightMarkerScript, LightTemplateMembersAndWrongTypes) {
    ASSERT_TRUE(Run("T = NewLightObjectTemplate('street lamp')"
                    " a = T.Intensity b = T.Cap c = T.Color.x"));
    EXPECT_EQ(Global("a"), "3");
    EXPECT_EQ(Global("b"), "2");
    EXPECT_EQ(Global("c"), "0.57735");
    // Registered as 'street lamp' but found with capitals: the lookup ignores case, and so does
    // the refusal of a used name below.
    auto* lamp = dynamic_cast<GLightObjectTemplate*>(registry.FindTemplate("Street Lamp"));
    ASSERT_NE(lamp, nullptr);
    // T.Color.z is assigned after the whole colour and must write through to the template, which
    // turns {1, 0.5, 0} into {1, 0.5, 0.25}.
    ASSERT_TRUE(Run("T.Intensity = 'bright' T.Color = {1, 0.5, 0} T.Color.z = 0.25 T.Cap = 4"));
    EXPECT_EQ(lamp->Intensity, 0.0f) << "a string sets 0 without an error";
    EXPECT_EQ(lamp->Color, (std::array<float, 3>{1, 0.5f, 0.25f}));
    EXPECT_EQ(lamp->Cap, 4.0f);
    ASSERT_TRUE(Run("T.Color = 'red'"));
    EXPECT_EQ(lamp->Color, (std::array<float, 3>{0, 0, 0}));
    EXPECT_NE(Fails("a = T.Mesh").find("LightObjectTemplate has no member named \"Mesh\""),
              std::string::npos);
    EXPECT_NE(Fails("NewLightObjectTemplate('Street Lamp')"), "") << "a name in use is refused";
    EXPECT_NE(Fails("NewLightObjectTemplate(3, 4)"), "");
}

TEST_F(LightMarkerScript, LightMembersEnabledSwitchAndGoneLights) {
    ASSERT_TRUE(Run("T = NewLightObjectTemplate('Lamp')"));
    GMapObjectBase* object = MakeFrom("Lamp");
    ASSERT_NE(object, nullptr);
    GLightObject& light = *object->As<GLightObject>();
    SetGlobal("L", light);
    // Assigning nil to Cap raises nothing and leaves 0, just as a string does for a number.
    ASSERT_TRUE(Run("a = L.Enabled L.Enabled = false b = L.Enabled L.Intensity = 2 L.Color = {1, 2, 3}"
                    " L.Cap = nil c = L.Hover"));
    // Global shows a boolean as "<other>", so the flag itself is checked on the C++ side.
    EXPECT_EQ(Global("a"), "<other>");
    EXPECT_FALSE(light.Enabled());
    EXPECT_EQ(light.Intensity, 2.0f);
    EXPECT_EQ(light.Color, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(light.Cap, 0.0f);
    EXPECT_EQ(Global("c"), "0") << "the shared MapObjectBase members read through";
    ASSERT_TRUE(Run("L.Enabled = 0"));
    EXPECT_TRUE(light.Enabled()) << "0 is true by the script language's rule";
    EXPECT_NE(Fails("a = L.Mesh").find("LightObject has no member named \"Mesh\""), std::string::npos);
    // P is taken while the light still exists, so that the last check has a value that outlives
    // its owner.
    ASSERT_TRUE(Run("P = L.Color"));
    map->DeleteObject(&light);
    EXPECT_NE(Fails("a = L.Intensity").find("Attempt to access Light that no longer exists"),
              std::string::npos);
    EXPECT_NE(Fails("a = P.x"), "") << "a Point3D of a gone light raises instead of reading freed memory";
}

// A light's cell box is the square of its reach, half side 20 x its intensity; a script's change of
// the intensity resizes it at the next update.
TEST_F(LightMarkerScript, ALightsCellBoxCoversItsReachAndFollowsItsIntensity) {
    ASSERT_TRUE(Run("T = NewLightObjectTemplate('Lamp')"));
    GMapObjectBase* light = MakeFrom("Lamp");
    ASSERT_NE(light, nullptr);
    SetGlobal("L", *light);
    // The boxes are rebuilt by the update, not by creation. The default intensity 3 gives a half
    // side of 20 x 3 = 60, so the box around (100, 100) runs from 40 to 160.
    map->Update();
    const GMapCell& cell = *light->CurrentCell;
    EXPECT_EQ(cell.lights.bounds, (GBounds2{40, 40, 160, 160}));
    // The half side falls to 20 x 0.5 = 10, giving 90 to 110. The light has not moved, so the
    // assignment alone must get the box rebuilt, and the box must be able to shrink.
    ASSERT_TRUE(Run("L.Intensity = 0.5"));
    map->Update();
    EXPECT_EQ(cell.lights.bounds, (GBounds2{90, 90, 110, 110}));
    EXPECT_EQ(cell.bounds, (GBounds2{90, 90, 110, 110}));
}

TEST_F(LightMarkerScript, MarkerTemplateDefaultsAndCollisionShape) {
    ASSERT_TRUE(Run("T = NewMarkerObjectTemplate('Post')"
                    " a = T.View b = T.Player c = T.CollisionQuickRadius d = T.CollisionHeight"));
    EXPECT_EQ(Global("a"), "0");
    EXPECT_EQ(Global("b"), "-1");
    EXPECT_EQ(Global("c"), "1");
    EXPECT_EQ(Global("d"), "-1");
    ASSERT_TRUE(Run("a = T.HasCollision b = T.Mesh c = T.DefaultScale.y"));
    EXPECT_EQ(Global("a"), "<other>");
    EXPECT_EQ(Global("b"), "nil");
    EXPECT_EQ(Global("c"), "1");
    auto* post = dynamic_cast<GMarkerObjectTemplate*>(registry.FindTemplate("Post"));
    ASSERT_NE(post, nullptr);
    // Setting a width makes the shape a rectangle and recomputes the radius as its half diagonal.
    // The half length is still 1, so the result is sqrt(3 x 3 + 1 x 1) = 3.1622777.
    ASSERT_TRUE(Run("T.CollisionWidth = 3 a = T.CollisionQuickRadius"));
    EXPECT_EQ(post->CollisionKind, GMarkerObjectTemplate::Rectangle);
    EXPECT_NEAR(post->CollisionRadius, 3.1622777f, 1e-6);
    // Now both half sides are known: sqrt(3 x 3 + 4 x 4) = 5.
    ASSERT_TRUE(Run("T.CollisionLength = 4"));
    EXPECT_EQ(post->CollisionRadius, 5.0f);
    // Setting a radius turns the shape back into a circle and overwrites both half sides, so
    // nothing of the 3 by 4 rectangle remains.
    ASSERT_TRUE(Run("T.CollisionRadius = 2"));
    EXPECT_EQ(post->CollisionKind, GMarkerObjectTemplate::Circle);
    EXPECT_EQ(post->CollisionHalfWidth, 2.0f);
    EXPECT_EQ(post->CollisionHalfLength, 2.0f);
    EXPECT_EQ(post->CollisionRadius, 2.0f);
    // Conversions differ by member: 1 counts as true, 2.9 is cut to 2 rather than rounded, and a
    // string gives 0.
    ASSERT_TRUE(Run("T.HasCollision = 1 T.Player = 2.9 T.View = 'far' T.DefaultScale = {2, 3, 4}"));
    EXPECT_TRUE(post->HasCollision);
    EXPECT_EQ(post->Player, 2);
    EXPECT_EQ(post->View, 0.0f);
    EXPECT_EQ(post->DefaultScale, (std::array<float, 3>{2, 3, 4}));
    EXPECT_NE(Fails("a = T.CollisionWidth").find("write only"), std::string::npos);
    EXPECT_NE(Fails("T.CollisionQuickRadius = 4").find("read only"), std::string::npos);
    EXPECT_NE(Fails("T.Nothing = 4").find("MarkerObjectTemplate has no member"), std::string::npos);
}

TEST_F(LightMarkerScript, MarkerMembersReadTemplateMembersAndMissingKeysReadNil) {
    ASSERT_TRUE(Run("T = NewMarkerObjectTemplate('Post') T.View = 40"));
    GMapObjectBase* object = MakeFrom("Post", 3);
    ASSERT_NE(object, nullptr);
    GMarkerObject& marker = *object->As<GMarkerObject>();
    SetGlobal("M", marker);
    // Player is the 3 given at creation, not the template's default of -1. Unlike a light, a
    // marker answers an unknown key with nil when read, yet still raises when one is written.
    ASSERT_TRUE(Run("a = M.Player b = M.View c = M.Nothing d = M.CollisionQuickRadius"));
    EXPECT_EQ(Global("a"), "3");
    EXPECT_EQ(Global("b"), "40");
    EXPECT_EQ(Global("c"), "nil");
    EXPECT_EQ(Global("d"), "1") << "template members read through the marker";
    ASSERT_TRUE(Run("M.Player = 5.7 M.View = nil"));
    EXPECT_EQ(marker.Player, 5);
    EXPECT_EQ(marker.View, 0.0f);
    EXPECT_NE(Fails("M.Nothing = 1").find("MarkerObject has no member"), std::string::npos);
    EXPECT_NE(Fails("M.HasCollision = true").find("MarkerObject has no member"), std::string::npos)
        << "template members cannot be written through a marker";
    map->DeleteObject(&marker);
    EXPECT_NE(Fails("a = M.View").find("Attempt to access Marker that no longer exists"), std::string::npos);
}

TEST_F(LightMarkerScript, ValuesOfAReplacedRegistrysTemplatesRaise) {
    auto replaced = std::make_unique<GTemplateRegistry>();
    // Templates made by the script from here on go into the lent registry, so destroying it takes
    // them away while the script still holds T, P, L and c.
    template_registry.Lend(replaced.get());
    ASSERT_TRUE(Run("T = NewMarkerObjectTemplate('Post') P = T.DefaultScale"
                    " L = NewLightObjectTemplate('Lamp') c = L.Color"));
    // Reading P.x once while the registry lives shows that the later error comes from the
    // registry's end and not from a bad value.
    ASSERT_TRUE(Run("a = P.x"));
    EXPECT_EQ(Global("a"), "1");
    replaced.reset();
    template_registry.Lend(&registry);
    // Covers both kinds of value for both classes: the templates T and L, and the vectors P and c
    // taken out of them.
    for (const char* text : {"a = P.x", "a = T.View", "a = c.x", "a = L.Cap"})
        EXPECT_NE(Fails(text), "") << text << ": the values raise instead of reading freed memory";
}

} // namespace
} // namespace objects_test
