// The particle-effect script classes: conversions of every member kind, the methods and their errors,
// texture names, and the phase pair a saved game writes.
#include "objects_test_support.h"

#include "objects/g_particle_object.h"
#include "objects/map_object_script_members.h"
#include "objects/particle_script.h"
#include "objects/particle_textures.h"
#include "raster/g_texture.h"

#include <cmath>

namespace objects_test {
namespace {

// Runs short scripts against one template, T, and one effect, E, then compares the values the
// scripts read back with the C++ fields behind them. The script classes are registered after the
// base set-up has made the script state, and the template is created by a script too, then looked
// up in the registry for direct access. Globals are declared before a script assigns them. Tests
// cover both directions of each conversion, so a stored unit that differs from the script's unit
// shows up.
class ParticleScript : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_ParticleEffect(state);
        DeclareGlobals({"T", "E", "a", "b", "c", "d"});
        ASSERT_TRUE(Run("T = NewPFXObjectTemplate('Smoke')"));
        smoke = dynamic_cast<GParticleObjectTemplate*>(registry.FindTemplate("Smoke"));
        ASSERT_NE(smoke, nullptr);
    }
    // Effects go with the map before the registry drops the template they were made from, and the
    // script state is left to the base class.
    void TearDown() override {
        map.reset();
        registry.ResetTemplates();
        ObjectsTest::TearDown();
    }
    // An empty result means the script ran without error, so comparing with an empty string is how
    // the tests say that a script must fail.
    std::string Fails(const std::string& text) {
        if (state.DoString(text.c_str(), "test") == 0) return "";
        return LastError();
    }
    // Makes an effect from the scripted template and publishes it as the global E. Each call
    // replaces the earlier E, and the reference returned is to the same object the script sees.
    GParticleObject& MakeEffect() {
        GMapObjectBase* object = map->NewObject(state, smoke, index.NextObjectID("Smoke"), {100, 100, 0}, 0,
                                                {1, 0, 0}, {0, 0, 1}, 0);
        object->PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("E")), state.ValueAt(-1));
        state.SetTopIndex(-1);
        return *object->As<GParticleObject>();
    }
    // Goes through the global's text form. std::stof throws when that text is not a number, so a
    // global left at nil ends the test with an exception.
    float Number(const char* name) { return std::stof(Global(name)); }

    GParticleObjectTemplate* smoke = nullptr;
};

TEST_F(ParticleScript, TemplateConversions) {
    // Angles are degrees in scripts and radians in the settings, so 90 is stored as 1.5707964. The
    // countdown is seconds in scripts and quarter-second updates in the field, so the stored -1
    // reads as -0.25.
    ASSERT_TRUE(Run("a = T.ConeAngleMax T.ConeAngleMin = 90 b = T.TimeToTurnOff"));
    EXPECT_FLOAT_EQ(Number("a"), 45.0f);
    EXPECT_NEAR(smoke->Settings.ConeAngleMin, 1.5707964f, 1e-6);
    EXPECT_FLOAT_EQ(Number("b"), -0.25f) << "a fresh template never counts down";
    // 2.1 seconds are 8.4 updates, rounded up to 9, and reading gives 9 / 4 = 2.25 rather than the
    // number written.
    ASSERT_TRUE(Run("T.TimeToTurnOff = 2.1 a = T.TimeToTurnOff"));
    EXPECT_EQ(smoke->TimeToTurnOff, 9);
    EXPECT_FLOAT_EQ(Number("a"), 2.25f);
    // Text that is no number is stored as 0 without raising an error.
    ASSERT_TRUE(Run("T.TimeToTurnOff = 'soon'"));
    EXPECT_EQ(smoke->TimeToTurnOff, 0);
    ASSERT_TRUE(Run("T.IsCubic = 0"));
    EXPECT_TRUE(smoke->Settings.IsCubic) << "0 is true by the script language's rule";
    ASSERT_TRUE(Run("T.IsCubic = nil T.HideInFogofWar = false T.VisualSize = 'x'"));
    EXPECT_FALSE(smoke->Settings.IsCubic);
    EXPECT_FALSE(smoke->HideInFogofWar);
    EXPECT_EQ(smoke->Settings.VisualSize, 0.0f);
    // Missing colour components become 0, and a value that is no table clears all three.
    ASSERT_TRUE(Run("T.Color1 = {0.5}"));
    EXPECT_EQ(smoke->Settings.Color1, (std::array<float, 3>{0.5f, 0, 0}));
    ASSERT_TRUE(Run("T.Color1 = 3 T.EmiterScale.y = 7"));
    EXPECT_EQ(smoke->Settings.Color1, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(smoke->Settings.EmiterScale[1], 7.0f) << "a Point3D refers into the template";
    // The count is unsigned, so -1 wraps to the largest 32-bit value. Reading it back as a script
    // number prints only six significant digits.
    ASSERT_TRUE(Run("T.ParticleCount = -1 a = T.ParticleCount"));
    EXPECT_EQ(smoke->Settings.ParticleCount, 4294967295u);
    EXPECT_EQ(Global("a"), "4.29497e+09");
    ASSERT_TRUE(Run("T.Gravity = 'down' T.LifeSpan = 2"));
    EXPECT_EQ(smoke->Settings.Gravity, 0.0f);
    EXPECT_NE(Fails("a = T.Bogus").find("ParticleEffectObjectTemplate has no member named \"Bogus\""),
              std::string::npos)
        << "a template raises even when read";
    EXPECT_NE(Fails("a = T.TurnOnOffMode"), "") << "the mode belongs to objects only";
    // The template was made as 'Smoke' by another constructor function, so names are compared
    // without regard to case and are shared by both functions.
    EXPECT_NE(Fails("NewParticleEffectObjectTemplate('smoke')"), "") << "a name in use is refused";
    EXPECT_NE(Fails("NewParticleEffectObjectTemplate(3)").find("String"), std::string::npos);
}

TEST_F(ParticleScript, ObjectMembersAndMethods) {
    smoke->TimeToTurnOff = 12;
    GParticleObject& effect = MakeEffect();
    // The stored 12 updates read as 3 seconds, and the fraction of 0.9 is cut off, which sets mode
    // 0.
    ASSERT_TRUE(Run("a = E.TimeToTurnOff b = E.IsOn c = E.Unset E.TurnOnOffMode = 0.9"));
    EXPECT_FLOAT_EQ(Number("a"), 3.0f);
    EXPECT_EQ(Global("c"), "nil") << "a key that is no member reads the custom properties";
    EXPECT_EQ(effect.Ramp.TurnOnOffMode, 0);
    // Comparing with == demands a real boolean. A nil result would not equal false, and b would
    // stay 0.
    ASSERT_TRUE(
        Run("b = 0 if E.IsOn == false then b = 1 end E:TurnOff() c = 0 if E.IsOn == true then c = 1 end"));
    EXPECT_EQ(Global("b"), "1") << "on or turning on reads false";
    EXPECT_EQ(Global("c"), "1") << "turning off reads true";
    EXPECT_EQ(effect.Settings.AgeMin, (GStepPair{0, 0.0625f}));
    ASSERT_TRUE(Run("E:TurnOn() E:SetAgeMin(0.25, 0.5)"));
    EXPECT_EQ(effect.Ramp.TurnOnOffMode, 1);
    EXPECT_EQ(effect.Settings.AgeMin, (GStepPair{0.25f, 0.5f}));
    EXPECT_NE(Fails("E:SetAgeMin(1)"), "");
    // The first argument is valid and the second is not, so both must be checked before either is
    // stored; the next check sees the pair from TurnOn untouched.
    EXPECT_NE(Fails("E:SetAgeMax(1, 'x')").find("Number"), std::string::npos);
    EXPECT_EQ(effect.Settings.AgeMax, (GStepPair{0, 0.0625f})) << "a failed call changes nothing";
    // Called with a dot, the method receives no object, and the error names the class it expected.
    EXPECT_NE(Fails("E.TurnOn()").find("ParticleEffectObject"), std::string::npos);
    EXPECT_NE(Fails("E:TurnOn(1)"), "");
    EXPECT_NE(Fails("E.IsOn = true"), "") << "IsOn is read only";
    EXPECT_NE(Fails("E.TurnOff = 1"), "");
    EXPECT_NE(Fails("E.VisualSize = 1").find("ParticleEffectObject"), std::string::npos);
    // The script still holds E after the object is gone, so later access has to end in a script
    // error and not reach freed memory.
    map->DeleteObject(&effect);
    EXPECT_NE(Fails("a = E.Gravity").find("Attempt to access Particle that no longer exists"),
              std::string::npos);
}

TEST_F(ParticleScript, SavedPhasePairIsRestored) {
    GParticleObject& effect = MakeEffect();
    // Writing a table sets both phases, but reading returns only the first.
    ASSERT_TRUE(Run("E.Time = {0.25, 0.3125} a = E.Time"));
    EXPECT_EQ(effect.Settings.Time, (GStepPair{0.25f, 0.3125f})) << "a saved game's pair keeps the phase";
    EXPECT_FLOAT_EQ(Number("a"), 0.25f);
    ASSERT_TRUE(Run("E.Time = 0.5"));
    EXPECT_EQ(effect.Settings.Time, (GStepPair{0.5f, 0.5f})) << "a number sets both";
    ASSERT_TRUE(Run("E.Time = 'x'"));
    EXPECT_EQ(effect.Settings.Time, (GStepPair{0, 0}));
    effect.Settings.Time = {0.125f, 0.1875f};
    effect.Ramp.TurnOnOffMode = 0;
    std::ostringstream saved;
    effect.SaveKindScript(saved, true);
    const std::string text = saved.str();
    const size_t at = text.find("O.Time=");
    ASSERT_NE(at, std::string::npos);
    DeclareGlobals({"O"});
    // The saved line addresses the object as O, so the script first makes O another name for E.
    // The line is cut before its line break.
    const std::string line = "O = E " + text.substr(at, text.find("\r\n", at) - at);
    // Clears the phases, so the final check can pass only if the saved line really restored them.
    effect.Settings.Time = {0, 0};
    ASSERT_TRUE(Run(line));
    EXPECT_EQ(effect.Settings.Time, (GStepPair{0.125f, 0.1875f})) << "the saved line loads back";
}

TEST_F(ParticleScript, TextureNamesWithAndWithoutExtensionStayInTheTree) {
    ASSERT_TRUE(Run("T.Texture = 'Smoke.dds'"));
    // Kept for the pointer comparisons below, which show whether a later name led to the same
    // texture.
    GTexture* first = smoke->Settings.Texture;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "resource\\other\\particle\\smoke");
    EXPECT_EQ(first->useCount, 1u);
    ASSERT_TRUE(Run("T.Texture = 'smoke' a = T.Texture"));
    EXPECT_EQ(smoke->Settings.Texture, first) << "the extension makes no difference";
    EXPECT_EQ(first->useCount, 1u) << "the old use is given back";
    // These assignments raise no script error; the refusal shows only in the texture staying as it
    // was.
    for (const char* refused : {"fire/../../x", "/etc/passwd", "C:\\boot"}) {
        ASSERT_TRUE(Run(std::string("T.Texture = '") + refused + "'"));
        EXPECT_EQ(smoke->Settings.Texture, first) << refused << " leaves the tree and changes nothing";
    }
    ASSERT_TRUE(Run("T.Texture = '../../secret'"));
    EXPECT_EQ(smoke->Settings.Texture->name, "resource\\other\\particle\\secret")
        << "leading steps up are folded away by normalising, inside the particle folder";
    ASSERT_TRUE(Run("T.Texture = nil"));
    ASSERT_NE(smoke->Settings.Texture, nullptr);
    EXPECT_EQ(smoke->Settings.Texture->name, "resource\\other\\particle\\")
        << "nil asks for the folder's own resource";
    EXPECT_EQ(first->useCount, 0u);
    std::string resource;
    // Called directly, the function keeps the capitals of the folder, while the texture names read
    // above are in lower case.
    EXPECT_TRUE(ParticleTextureResourceName("sparks\\blue", resource));
    EXPECT_EQ(resource, "Resource\\Other\\Particle\\sparks\\blue");
}

} // namespace
} // namespace objects_test
