// Child particle emitters: made by particle templates, their ramp stepped with the parent and left
// fully off after a turn-off, their twin placed in the parent twin's frame, their script class and
// their save line.
#include "objects_test_support.h"

#include "objects/g_child_particle_object.h"
#include "objects/g_particle_object.h"

#include <sstream>

namespace objects_test {
namespace {

class ChildParticle : public ChildObjectsTest {
protected:
    void SetUp() override {
        ChildObjectsTest::SetUp();
        LuaSetUp_ChildParticle(state);
        DeclareGlobals({"E", "a", "b"});
        // Kept different from the parent template's 5000, so that the twin's draw distance tells
        // which template it came from.
        sparks.MaxDrawDistance = 100.0f;
        sparks.TimeToTurnOff = -1;
        // Turned a quarter about z, scaled by 2, standing at (100, 200, 5).
        SetParentMatrix({{0, -2, 0, 100}, {2, 0, 0, 200}, {0, 0, 2, 5}});
        emitter = Attach(4321, false);
    }
    void TearDown() override {
        // The tag goes back to 0 before the base fixture is torn down, so that the next test's
        // set-up starts from 0 again.
        ChildParticleEffectTag = 0;
        ChildObjectsTest::TearDown();
    }
    // Adds one more emitter to the shared parent and points the script global E at it. Earlier
    // emitters stay in the list, but scripts then reach only the newest through E.
    GChildParticleObject* Attach(uint32_t id, bool parentDistance) {
        GChildObjectArgs args;
        args.objectTemplate = &sparks;
        args.id = id;
        args.position = {10, 0, 3};
        args.useParentDrawDistance = parentDistance;
        // The list returns the base type; the cast gives null if the template made some other kind
        // of child.
        auto* child = dynamic_cast<GChildParticleObject*>(parent->ChildList.NewChildObject(*parent, args));
        EXPECT_NE(child, nullptr);
        child->PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("E")), state.ValueAt(-1));
        state.SetTopIndex(0);
        return child;
    }

    GParticleObjectTemplate sparks{"Sparks"};
    GChildParticleObject* emitter = nullptr;
};

TEST_F(ChildParticle, TheRampRunsWithEveryParentStepAndATurnOffLeavesTheChildFullyOff) {
    // Drawn or not, the parent steps its children's ramp.
    for (const bool drawn : {true, false}) {
        GChildParticleObject& child = *Attach(drawn ? 7 : 8, false);
        // One step of the parent as the child sees it: Update when drawn, ReleaseRender when not.
        // Both must advance the ramp by the same amount, so the counts below hold for either.
        const auto step = [&] {
            if (drawn)
                child.Update(0, *map, false, parentTwin);
            else
                child.ReleaseRender(0, 0.0f);
        };
        EXPECT_EQ(sparks.InstanceCount, 0) << "children are no instances of their template";
        for (int n = 1; n <= 16; ++n) {
            step();
            EXPECT_EQ(child.Ramp.TurnOnOffMode, ParticleMode::TurningOn) << n;
        }
        step();
        EXPECT_EQ(child.Ramp.TurnOnOffMode, ParticleMode::On) << "on at the 17th step";
        // Called on the settings and ramp directly, without the script. The 40 steps that follow
        // are more than twice the 17 it took to turn on. The mode still reads TurningOff at the
        // end, so the finished state shows in AgeMin at {1, 1}.
        TurnParticleOff(child.Settings, child.Ramp);
        for (int n = 0; n < 40; ++n)
            step();
        EXPECT_EQ(child.Settings.AgeMin, (GStepPair{1.0f, 1.0f}));
        EXPECT_EQ(child.Ramp.TurnOnOffMode, ParticleMode::TurningOff);
        EXPECT_TRUE(parent->ChildList.Contains(&child)) << "nothing removes a child that turned off";
    }
}

TEST_F(ChildParticle, TheTwinStandsInTheParentTwinsFrame) {
    // The axes have to be set before Update, which builds the twin's matrix from them.
    emitter->Forward = {1, 0, 0};
    emitter->Upward = {0, 0, 1};
    emitter->Update(1, *map, false, parentTwin);
    // The pointer is kept over the later calls, so the checks on it also need Update and
    // ReleaseRender to change this twin in place.
    const GParticleTwinRecord* twin = emitter->Twin(1);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(emitter->Twin(0), nullptr);
    EXPECT_EQ(twin->objectId, parent->ID);
    EXPECT_EQ(twin->objectTemplate, &parentTemplate);
    EXPECT_EQ(twin->childId, 4321u);
    EXPECT_TRUE(twin->child);
    EXPECT_FALSE(twin->detached);
    // Position (10, 0, 3) turned and scaled: (100, 220, 11); the axes turned and made unit length.
    const float expected[3][4] = {{0, -1, 0, 100}, {1, 0, 0, 220}, {0, 0, 1, 11}};
    // For the position, y is 2 x 10 + 200 = 220 and z is 2 x 3 + 5 = 11. Forward (1, 0, 0) turns
    // into (0, 2, 0) and, at unit length, fills the first column as (0, 1, 0); Upward fills the
    // third.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(twin->matrix[r][c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(twin->settings.AgeMax, emitter->Settings.AgeMax);
    parentTwin.moving = true;
    emitter->Update(1, *map, false, parentTwin);
    EXPECT_TRUE(twin->moving);
    // While the parent moves, the twin also carries the position in the parent's own frame, not
    // the transformed (100, 220, 11).
    EXPECT_EQ(twin->childPosition, (std::array<float, 3>{10, 0, 3}));
    emitter->ReleaseRender(1, 0.0f);
    EXPECT_TRUE(twin->detached);
    EXPECT_FALSE(twin->moving);
    // The draw distance: the parent template's when asked for, else the child's own template's.
    for (const auto& [useParent, distance] : {std::pair{true, 5000.0f}, {false, 100.0f}}) {
        GChildParticleObject& child = *Attach(99, useParent);
        child.Update(0, *map, false, parentTwin);
        EXPECT_EQ(child.Twin(0)->maxDrawDistance, distance) << useParent;
    }
}

TEST_F(ChildParticle, ScriptMembersAreTheEffectsWithoutTheEffectOnlyOnes) {
    ASSERT_TRUE(Run("a = E.ConeAngleMax E.TimeToTurnOff = 2.1 E.ParticleCount = -1"));
    EXPECT_EQ(Global("a"), "45");
    // The time is kept in quarter-second steps and rounded up: 2.1 x 4 = 8.4 becomes 9, which
    // reads back as 9 / 4 = 2.25.
    EXPECT_EQ(emitter->Ramp.TimeToTurnOff, 9) << "2.1 seconds are 9 whole steps";
    EXPECT_EQ(emitter->Settings.ParticleCount, 0xffffffffu);
    // The count is compared inside the script, so the result does not depend on how so large a
    // number is turned into text.
    ASSERT_TRUE(Run("a = E.TimeToTurnOff b = E.ParticleCount == 4294967295 and 1 or 0"));
    EXPECT_EQ(Global("a"), "2.25");
    EXPECT_EQ(Global("b"), "1") << "the count reads as unsigned";
    ASSERT_TRUE(Run("a = E.Name b = E.VisualSize"));
    EXPECT_EQ(Global("a"), "nil") << "an unnamed child";
    EXPECT_EQ(Global("b"), "nil") << "no member reads nil";
    ASSERT_TRUE(Run("a = E.IsParticleEffect and E.TurnOnOffMode or 0"));
    EXPECT_EQ(Global("a"), "1");
    // Reading an unknown member gives nil, but writing one raises an error that names the class.
    EXPECT_NE(ErrorOf("E.VisualSize = 3").find("ChildParticleObject"), std::string::npos);
    // Called with a dot, the method gets no object and the error names the class; called with a
    // colon and one argument too many, it complains about the count.
    EXPECT_NE(ErrorOf("E.TurnOn()").find("ChildParticleObject"), std::string::npos);
    EXPECT_NE(ErrorOf("E:TurnOn(1)").find("Incorrect number of paramters"), std::string::npos);
    EXPECT_NE(ErrorOf("E.IsOn = true"), "(no error)");
    // A finished turn-off, then TurnOn: the on window restarts and the off window stays closed.
    ASSERT_TRUE(Run("E:TurnOff()"));
    for (int n = 0; n < 40; ++n)
        emitter->ReleaseRender(0, 0.0f);
    // A finished turn-off still reads as on, and a ramp that has just been restarted does not yet.
    // The new AgeMax ends at 0.0625, one sixteenth.
    ASSERT_TRUE(Run("a = E.IsOn and 1 or 0 E:TurnOn() b = E.IsOn and 1 or 0"));
    EXPECT_EQ(Global("a"), "1");
    EXPECT_EQ(Global("b"), "0");
    EXPECT_EQ(emitter->Settings.AgeMax, (GStepPair{0.0f, 0.0625f}));
    EXPECT_EQ(emitter->Settings.AgeMin, (GStepPair{1.0f, 1.0f}));
    ASSERT_TRUE(Run("E.Time = {0.25, 0.5}"));
    EXPECT_EQ(emitter->Settings.Time, (GStepPair{0.25f, 0.5f}));
    // The emitter pointer must not be used from here on; only the script value E is, and it has to
    // raise.
    parent->ChildList.DeleteAll();
    EXPECT_NE(ErrorOf("a = E.Speed").find("no longer exists"), std::string::npos);
}

TEST_F(ChildParticle, TheSaveLineRestoresTheChildFromItsTemplate) {
    // The changed speed must not show up in the line, which names the template "Sparks" instead of
    // listing settings.
    emitter->Settings.Speed = 99.0f;
    std::ostringstream out;
    emitter->SaveScript(out, true);
    // ID 4321 is 225 + 16 x 256.
    EXPECT_EQ(out.str(), "C=O:NewChildObjectSaved(\"\",225,16,0,0,0,10,0,3,0,0,0,false,\"Sparks\",false)\n");
}

} // namespace
} // namespace objects_test
