// Corpses: the dying, pose and decay state machine with its handlers and its 20-pass guard, the
// fade-out removal, the twin and the save lines of games and scenarios.
#include "unit_test_support.h"

#include "base/engine_settings.h"
#include "map/g_map_cell.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "support/log_lines.h"
#include "units/g_dead_object.h"

#include <sstream>
#include <string>
#include <vector>

namespace unit_test {
namespace {

// Steps corpses through GDeadObject::Update and checks their mode, handlers, twin, children and
// save lines. MakeCorpse builds a corpse and links it to its cell; each Step then runs one update,
// in which the mode may pass from dying, through a held pose, to decaying, calling the template's
// Lua handlers on the way. The twin is read after the step that refreshes it. Handlers written in
// C++ reach their corpse through handlerTarget, which a test sets before stepping and TearDown
// clears.
GDeadObject* handlerTarget = nullptr;

// OnDecaying that sends the corpse back to dying every time.
int BackToDying(LuaState*) {
    // Undoing the change to decaying makes the same step handle dying once more, which would go on
    // without end if the passes were not limited.
    if (handlerTarget) handlerTarget->Mode = GDeadObject::Dying;
    return 0;
}
// OnEndDying that asks for two pose events.
int HoldForTwoPoses(LuaState*) {
    // A wait count set while dying ends makes the corpse hold its pose instead of going straight
    // on to decay.
    if (handlerTarget) handlerTarget->DeathPoseWaitCount = 2;
    return 0;
}

class DeadObjectTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // The settings are global, so the old value is kept for TearDown. The flag is off by
        // default here because it would suppress OnEndDying.
        savedQuickDeath_ = engine_settings->quickUnitDeath;
        engine_settings->quickUnitDeath = false;
        Declare({"ended", "decayed", "EndDying", "Decaying"});
        // The handlers only count their calls, so a test can tell which ran and how often.
        ASSERT_TRUE(Run("function EndDying(o) ended = ended + 1 end"
                        " function Decaying(o) decayed = decayed + 1 end"));
        tower.OnEndDying = GlobalRef("EndDying");
        tower.OnDecaying = GlobalRef("Decaying");
        // Eight steps of 0.25 make up the length of 2.0.
        die.stepCount = 8;
        die.length = 2.0f;
        die.frameTime = 0.25f;
        die.frameCount = 9;
    }
    void TearDown() override {
        handlerTarget = nullptr;
        engine_settings->quickUnitDeath = savedQuickDeath_;
        UnitTest::TearDown();
    }
    GDeadObject& MakeCorpse(float x = 1000, float y = 1000) {
        auto* corpse =
            new GDeadObject(*map, tower, index.NextObjectID("Tower"), {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 2);
        // The corpse is constructed directly and not through map->NewObject, so its cell link is
        // made here.
        corpse->LinkToCell(*corpse->CurrentCell);
        return *corpse;
    }
    // Passes on Update's result, which turns true once the corpse has faded out. Update does not
    // delete the corpse; that is left to the caller.
    bool Step(GDeadObject& corpse) {
        uint32_t hash = 0;
        return corpse.Update(0, {}, hash);
    }

    GAnimation die{1, "die"};

private:
    bool savedQuickDeath_ = false;
};

TEST_F(DeadObjectTest, WithoutAnimationACorpseDecaysAtOnce) {
    GDeadObject& corpse = MakeCorpse();
    EXPECT_EQ(corpse.CurrentCell->deadObjects.head, &corpse);
    EXPECT_FALSE(Step(corpse));
    EXPECT_EQ(corpse.Mode, GDeadObject::Decaying);
    EXPECT_EQ(GlobalNumber("decayed"), 1.0f);
    // With no animation to finish, dying gives way to decaying without a call to OnEndDying.
    EXPECT_EQ(GlobalNumber("ended"), 0.0f);
    // The corpse was made with player 2, which its twin still shows, yet GetPlayer reports 0.
    EXPECT_EQ(corpse.GetPlayer(), 0) << "a corpse belongs to Gaia";
}

TEST_F(DeadObjectTest, TheDeathAnimationEndsOnTheEighthStepAndDecaysInTheSameStep) {
    for (const bool quick : {false, true}) {
        engine_settings->quickUnitDeath = quick;
        // The counters are Lua globals that last through both rounds, so they are cleared for
        // each.
        ASSERT_TRUE(Run("ended = 0 decayed = 0"));
        GDeadObject& corpse = MakeCorpse();
        corpse.CurAnimation = &die;
        corpse.AnimationEnd = 2.0f;
        // Seven steps of 0.25 bring the position to 1.75, just short of AnimationEnd. The eighth
        // reaches 2.0, and the same step ends dying and starts the decay.
        for (int step = 1; step <= 7; ++step)
            Step(corpse);
        EXPECT_EQ(corpse.Mode, GDeadObject::Dying);
        EXPECT_EQ(corpse.AnimationPosition, 1.75f);
        Step(corpse);
        EXPECT_EQ(corpse.AnimationPosition, 2.0f);
        EXPECT_EQ(corpse.Mode, GDeadObject::Decaying);
        // The setting drops the handler call only: the animation plays for as many steps, and
        // OnDecaying still runs once.
        EXPECT_EQ(GlobalNumber("ended"), quick ? 0.0f : 1.0f) << "QuickUnitDeath skips OnEndDying";
        EXPECT_EQ(GlobalNumber("decayed"), 1.0f);
    }
}

TEST_F(DeadObjectTest, AHeldPoseLastsUntilItsPoseEventsHavePlayed) {
    state.RegisterGlobalFunction("HoldForTwoPoses", &HoldForTwoPoses);
    tower.OnEndDying = GlobalRef("HoldForTwoPoses");
    die.events = {{5, 0.5f}, {4, 1.0f}, {5, 1.5f}};
    GDeadObject& corpse = MakeCorpse();
    handlerTarget = &corpse;
    corpse.CurAnimation = &die;
    // The first step already reaches this end, so the handler runs at once and asks for its two
    // pose events.
    corpse.AnimationEnd = 0.25f;
    Step(corpse);
    EXPECT_EQ(corpse.Mode, GDeadObject::HoldingPose);
    EXPECT_EQ(corpse.DeathPoseWaitCount, 2);
    // Moved far away, so that the animation can play on during the hold and only the pose events
    // can end it.
    corpse.AnimationEnd = 100.0f;
    int steps = 1;
    // The bound of 50 steps turns a pose that is never released into a failed check instead of an
    // endless loop.
    while (corpse.Mode == GDeadObject::HoldingPose && steps < 50) {
        Step(corpse);
        ++steps;
    }
    EXPECT_EQ(corpse.Mode, GDeadObject::Decaying);
    // Leaving the pose pulls the end back from 100 to the current position.
    EXPECT_EQ(corpse.AnimationEnd, corpse.AnimationPosition) << "the animation stops where it is";
    EXPECT_EQ(GlobalNumber("decayed"), 1.0f);
}

TEST_F(DeadObjectTest, ADecayingCorpseIsRemovedOnItsTwoHundredFortyFirstStep) {
    GDeadObject& corpse = MakeCorpse();
    int steps = 0;
    bool removed = false;
    // Each step takes 1/240 off the transparency. After 240 steps rounding leaves it just above
    // zero, so one more step is needed before Update reports removal.
    while (!removed && steps < 300) {
        removed = Step(corpse);
        ++steps;
    }
    EXPECT_EQ(steps, 241) << "float arithmetic leaves a tiny remainder after 240 steps";
    map->DeleteObject(&corpse);
}

TEST_F(DeadObjectTest, HandlersThatKeepChangingModeAreStoppedAfterTwentyPasses) {
    state.RegisterGlobalFunction("BackToDying", &BackToDying);
    tower.OnDecaying = GlobalRef("BackToDying");
    GDeadObject& corpse = MakeCorpse();
    handlerTarget = &corpse;
    // Each step moves from dying to decaying and is sent back by the handler until the pass limit
    // breaks the loop. The step still returns normally and keeps the corpse, so the second step
    // logs the line again.
    EXPECT_FALSE(Step(corpse));
    EXPECT_FALSE(Step(corpse));
    EXPECT_EQ(test::LogCount("forced to break proccess death loop 0 Tower"), 2u) << "once per step";
}

TEST_F(DeadObjectTest, TwinShowsTheMeshFadingAndPlayerColours) {
    GMesh mesh(1, "body");
    GDeadObject& corpse = MakeCorpse();
    Step(corpse);
    EXPECT_EQ(corpse.Twin(0), nullptr) << "no mesh, no twin";
    corpse.CurMesh = &mesh;
    Step(corpse);
    const GModeledTwinRecord* twin = corpse.Twin(0);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->mesh, &mesh);
    EXPECT_EQ(twin->player, 2);
    // Decay began on the step without a mesh, so two steps have been taken off by now: 1 - 2/240,
    // about 0.9917.
    EXPECT_NEAR(twin->fadeStart, 1.0f - 2.0f / 240.0f, 1e-6);
    EXPECT_TRUE(twin->flags & 0x2000u);
    EXPECT_FALSE(twin->flags & 0x2u) << "a visible corpse casts a shadow";
    corpse.CurMesh = nullptr;
    Step(corpse);
    // The pointer taken earlier is still readable: losing the mesh marks the twin as detached.
    EXPECT_TRUE(twin->detached);
}

// Records what its parent hands it each step.
class WatchingChild : public GChildMapObjectBase {
public:
    WatchingChild(GModeledObject& parent, std::vector<std::string>& log, int number)
        : GChildMapObjectBase(parent, {}), log_(log), number_(number) {}
    // The words for fade and mesh are added only when they apply, so an expected line without
    // "fade" also checks that the flag was off.
    void Update(uint32_t sceneIndex, GAIMap&, bool fade, const GModeledTwinRecord& parentTwin) override {
        log_.push_back("update " + std::to_string(number_) + " scene " + std::to_string(sceneIndex) +
                       (fade ? " fade" : "") + (parentTwin.mesh ? " mesh" : ""));
    }
    void ReleaseRender(uint32_t sceneIndex, float position) override {
        log_.push_back("release " + std::to_string(number_) + " scene " + std::to_string(sceneIndex) +
                       " at " + std::to_string(position));
    }

private:
    // Borrowed from the test and shared by the children, so that the log keeps the order of calls
    // across them.
    std::vector<std::string>& log_;
    int number_;
};

TEST_F(DeadObjectTest, ChildrenFollowTheTwinOrAreReleasedWithoutAMesh) {
    GMesh mesh(1, "body");
    std::vector<std::string> log;
    GDeadObject& corpse = MakeCorpse();
    corpse.ChildList.Add(new WatchingChild(corpse, log, 1));
    corpse.ChildList.Add(new WatchingChild(corpse, log, 2));
    Step(corpse);
    EXPECT_EQ(log,
              (std::vector<std::string>{"release 1 scene 0 at 0.000000", "release 2 scene 0 at 0.000000"}));
    log.clear();
    corpse.CurMesh = &mesh;
    uint32_t hash = 0;
    // Step always uses scene 0, so Update is called directly here to show that another scene index
    // reaches the children.
    corpse.Update(1, {}, hash);
    EXPECT_EQ(log, (std::vector<std::string>{"update 1 scene 1 mesh", "update 2 scene 1 mesh"}))
        << "in list order, after the corpse's own twin is refreshed";
}

TEST_F(DeadObjectTest, TwinHoldsOneUseOfEachTextureItShows) {
    GMesh mesh(1, "body");
    CTextureManager& textures = Raster().textureManager;
    textures.SetDeferred(true);
    GTexture* skin = textures.FindOrAdd("skin");
    GTexture* bumps = textures.FindOrAdd("bumps");
    GTexture* burnt = textures.FindOrAdd("burnt");
    GDeadObject& corpse = MakeCorpse();
    corpse.CurMesh = &mesh;
    corpse.CurTexture = skin;
    corpse.CurNormalMap = bumps;
    // The same texture fills two slots, and each slot counts as a use of its own.
    corpse.CurOverlay = skin;
    Step(corpse);
    EXPECT_EQ(skin->useCount, 2u) << "texture and overlay";
    EXPECT_EQ(bumps->useCount, 1u);
    Step(corpse);
    EXPECT_EQ(skin->useCount, 2u) << "an unchanged texture takes no further use";
    // Only the texture slot changes: skin drops from 2 uses to 1, kept by the overlay, and burnt
    // goes from 0 to 1.
    corpse.CurTexture = burnt;
    Step(corpse);
    EXPECT_EQ(skin->useCount, 1u);
    EXPECT_EQ(burnt->useCount, 1u);
    GMesh animated(2, "animated body");
    // Changing to an animated mesh makes the corpse replace its twin. The new twin takes a use of
    // burnt and the old one returns its own, so the count stays at 1.
    animated.animated = true;
    corpse.CurMesh = &animated;
    Step(corpse);
    EXPECT_EQ(burnt->useCount, 1u) << "a replaced twin gives its uses back";
    map->DeleteObject(&corpse);
    for (GTexture* texture : {skin, bumps, burnt})
        EXPECT_EQ(texture->useCount, 0u) << texture->name;
}

TEST_F(DeadObjectTest, TopFadingNeedsTheSwitchTheTemplateAndNoCinematic) {
    GMesh mesh(1, "body");
    const bool savedSwitch = engine_settings->topFadeEnabled;
    engine_settings->fadeTopBegin = 96;
    engine_settings->fadeTopRate = 96;
    struct Case {
        bool enabled, templateFades, cinematic, fades;
    };
    // The first case meets all three conditions and each of the others breaks exactly one, so none
    // of them can be ignored unnoticed.
    for (const Case& c : {Case{true, true, false, true}, Case{false, true, false, false},
                          Case{true, false, false, false}, Case{true, true, true, false}}) {
        engine_settings->topFadeEnabled = c.enabled;
        tower.FadeTop = c.templateFades;
        world.cinematic = c.cinematic;
        GDeadObject& corpse = MakeCorpse();
        corpse.CurMesh = &mesh;
        corpse.Transparency = 0.5f;
        corpse.Mode = 3; // holds still, so the transparency stays
        Step(corpse);
        const GModeledTwinRecord* twin = corpse.Twin(0);
        ASSERT_NE(twin, nullptr);
        // Without top fading the twin carries the plain transparency of 0.5 and no slope. With it,
        // the line starts at 2.0 and falls by 1/96 per unit, which gives 1 at 96, the value of
        // fadeTopBegin, and 0 at 192.
        EXPECT_EQ(twin->fadeStart, c.fades ? 2.0f : 0.5f);
        EXPECT_EQ(twin->fadeSlope, c.fades ? -1.0f / 96.0f : 0.0f);
        map->DeleteObject(&corpse);
    }
    engine_settings->topFadeEnabled = savedSwitch;
    tower.FadeTop = false;
    world.cinematic = false;
}

TEST_F(DeadObjectTest, TwinReadsItsCellsFogSectionAndCarriesTheMask) {
    GMesh mesh(1, "body");
    GTexture mask(1, "mask");
    GDeadObject& corpse = MakeCorpse(1300, 700);
    // Set before the step, because the twin picks up its cell's fog section when it is refreshed.
    corpse.CurrentCell->fogSectionIndex = 7;
    corpse.CurMesh = &mesh;
    corpse.CurPlayerMask = &mask;
    Step(corpse);
    const GModeledTwinRecord* twin = corpse.Twin(0);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->fogSection, 7u);
    EXPECT_EQ(twin->sectionPoint, (std::array<float, 2>{1300, 700}));
    EXPECT_EQ(twin->maskTexture, &mask);
    EXPECT_TRUE(twin->masked);
}

TEST_F(DeadObjectTest, SaveLinesDifferForGamesAndScenarios) {
    GMesh standing(1, "standing"), fallen(2, "fallen");
    tower.Meshes = {{0, &standing}, {1, &fallen}};
    tower.DefaultMesh = 0;
    GDeadObject& corpse = MakeCorpse();
    EXPECT_EQ(corpse.CurMesh, &standing) << "the template's default mesh";
    // Moved off the default, so that the game line has to name this mesh by its key in the
    // template's Meshes, which is 1.
    corpse.CurMesh = &fallen;
    corpse.DeathPoseWaitCount = 3;
    struct Case {
        bool game;
        std::array<float, 3> scale;
        float initial;
        std::string lines;
    };
    // Only games write the current mesh. Scale and InitialTransparency at their defaults of 1
    // produce no line, as the first two cases show, and the third changes both. Line ends are
    // compared exactly: the mesh line ends in a bare newline, the others in a carriage return and
    // newline.
    for (const Case& c :
         {Case{true, {1, 1, 1}, 1.0f, "O.cmsh=1\nO.DeathPoseWaitCount=3\r\n"},
          Case{false, {1, 1, 1}, 1.0f, "O.DeathPoseWaitCount=3\r\n"},
          Case{false,
               {2, 1, 1},
               0.5f,
               "O.InitialTransparency=0.5\r\nO:SetScale(2,1,1)\r\nO.DeathPoseWaitCount=3\r\n"}}) {
        corpse.Scale = c.scale;
        corpse.InitialTransparency = c.initial;
        std::ostringstream out;
        corpse.SaveKindScript(out, c.game);
        EXPECT_EQ(out.str(), c.lines);
    }
    // The table points at meshes local to this test, while the template belongs to the fixture and
    // lives longer.
    tower.Meshes.clear();
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

} // namespace
} // namespace unit_test
