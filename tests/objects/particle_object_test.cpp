// Particle effects: the ramp and its countdown, the twin and icon of each scene copy, fog hiding,
// texture uses, and the save lines of the editor and of saved games.
#include "objects_test_support.h"

#include "base/engine_settings.h"
#include "objects/g_particle_object.h"
#include "raster/g_texture.h"

#include <cmath>

namespace objects_test {
namespace {

// Builds particle effects from one shared template on a test map, drives them one update at a time
// and reads back what each update left: the ramp windows and mode, the twins of a scene copy,
// texture use counts and saved text. The scenario double decides fog by x alone, so a test picks
// an effect's fate by where it places it. An effect takes its settings from the template when it
// is made, so tests change the template first, while a flag such as HideInFogofWar still acts on
// effects that already exist. Stepping goes straight to the effect's own update, without the map.
class FoggyScenario : public ScenarioDouble {
public:
    bool HidesInFog(const GAIMap&, float x, float) const override { return fogged && x < 500.0f; }
    bool fogged = false;
};

class ParticleObjectTest : public ObjectsTest {
protected:
    // The base set-up goes first so that whatever it configures cannot overwrite the two choices
    // made here.
    void SetUp() override {
        ObjectsTest::SetUp();
        DrawHiddenUnits(false);
        index.SetScenario(&fog);
    }
    // Deleting an effect lowers the template's InstanceCount, so the map and its effects go before
    // the template, and the shared base state goes last.
    void TearDown() override {
        map.reset();
        effects.reset();
        ObjectsTest::TearDown();
    }
    // Null means the map made no object, so assert on the result before using it.
    GParticleObject* MakeEffect(float x = 300, float y = 400, float hover = 0.0f) {
        GMapObjectBase* object = map->NewObject(state, effects.get(), index.NextObjectID("Smoke"), {x, y, 0},
                                                hover, {1, 0, 0}, {0, 0, 1}, 0);
        return object ? object->As<GParticleObject>() : nullptr;
    }
    // True means the effect asks to be removed. The object stays alive even then, so a test can
    // keep stepping it or read its final state.
    bool Step(GParticleObject& effect, uint32_t scene = 0) {
        uint32_t hash = 0;
        return effect.Update(scene, {}, hash);
    }
    GTexture* Texture(const char* name) { return Raster().textureManager.FindOrAdd(name); }

    FoggyScenario fog;
    std::shared_ptr<GParticleObjectTemplate> effects = std::make_shared<GParticleObjectTemplate>("Pfx-Smoke");
};

// The effect's cell box is the square of half side 16 around it, not only its position.
TEST_F(ParticleObjectTest, TheCellBoxCoversTheSquareAroundTheEffect) {
    GParticleObject* effect = MakeEffect(300, 400);
    ASSERT_NE(effect, nullptr);
    // The cell's bounds are read only after a map update has refreshed them. With half side 16 the
    // box runs from 300 - 16 = 284 to 316 in x and from 384 to 416 in y.
    map->Update();
    EXPECT_EQ(effect->CurrentCell->particleEffects.bounds, (GBounds2{284, 384, 316, 416}));
}

TEST_F(ParticleObjectTest, FreshEffectRampsOnOverLifeSpan) {
    EXPECT_EQ(effects->GetTypeBits(), 2u);
    GParticleObject* effect = MakeEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effects->InstanceCount, 1);
    EXPECT_EQ(ListIds(effect->CurrentCell->particleEffects), std::vector<uint32_t>{effect->ID});
    EXPECT_EQ(effect->Ramp.TurnOnOffMode, ParticleMode::TurningOn);
    // Each update moves the end of the AgeMax window on by 1/16, so update 16 reaches 1 while the
    // mode is still turning on. The mode changes only on the next update, which finds the window
    // already full.
    for (int update = 1; update <= 16; ++update) {
        EXPECT_FALSE(Step(*effect));
        EXPECT_EQ(effect->Ramp.TurnOnOffMode, 1) << "update " << update;
        EXPECT_FLOAT_EQ(effect->Settings.AgeMax[1], 0.0625f * static_cast<float>(update));
    }
    EXPECT_FALSE(Step(*effect));
    EXPECT_EQ(effect->Ramp.TurnOnOffMode, 0) << "the 17th update finds the window at 1";
    EXPECT_EQ(effect->Settings.AgeMax, (GStepPair{1, 1}));
    // Time holds the previous and the current phase. After 17 steps these are 16/16 and 17/16,
    // which wrap to 0 and 1/16.
    EXPECT_FLOAT_EQ(effect->Settings.Time[0], 0.0f) << "17 steps of 1/16 wrap the phase to 1/16";
    EXPECT_FLOAT_EQ(effect->Settings.Time[1], 0.0625f);
    map->DeleteObject(effect);
    EXPECT_EQ(effects->InstanceCount, 0);
}

TEST_F(ParticleObjectTest, LifeSpanZeroAndNegativeAndCountdown) {
    // updatesToOn is the first update that leaves the mode at 0. At four updates a second it is 4
    // * |LifeSpan| + 1: 9 for a LifeSpan of 2 and 17 for -4. A LifeSpan of 0 fills the window in
    // one step and needs a second update to notice it. Neither -1 nor 0 as TimeToTurnOff starts a
    // countdown.
    struct Case {
        float lifeSpan;
        int32_t timeToTurnOff;
        int updatesToOn;
    };
    for (const Case& c : {Case{0.0f, -1, 2}, Case{-4.0f, 0, 17}, Case{2.0f, -1, 9}}) {
        effects->Settings.LifeSpan = c.lifeSpan;
        effects->TimeToTurnOff = c.timeToTurnOff;
        GParticleObject* effect = MakeEffect();
        ASSERT_NE(effect, nullptr);
        // Stops one update short, so that the checks below pin the change of mode to one exact
        // update.
        for (int n = 1; n < c.updatesToOn; ++n)
            Step(*effect);
        EXPECT_EQ(effect->Ramp.TurnOnOffMode, 1) << c.lifeSpan;
        Step(*effect);
        EXPECT_EQ(effect->Ramp.TurnOnOffMode, 0) << c.lifeSpan;
        EXPECT_TRUE(std::isfinite(effect->Settings.Time[1])) << "a LifeSpan of 0 never divides by zero";
        map->DeleteObject(effect);
    }
    // The countdown of 8 ends before the rise of 16 steps does, so the effect goes from turning on
    // to turning off without ever being fully on.
    effects->Settings.LifeSpan = 4.0f;
    effects->TimeToTurnOff = 8;
    GParticleObject* effect = MakeEffect();
    for (int n = 1; n < 8; ++n)
        Step(*effect);
    EXPECT_EQ(effect->Ramp.TurnOnOffMode, 1);
    Step(*effect);
    EXPECT_EQ(effect->Ramp.TurnOnOffMode, -1) << "the eighth update starts turning off";
    int updates = 0;
    // The limit of 100 ends the loop with a failed count, not a hang, if removal is never asked
    // for.
    while (!Step(*effect) && updates < 100)
        ++updates;
    // The eighth update already took the first step of the fall: 15 more, then the one that finds 1.
    EXPECT_EQ(updates, 15) << "turning off takes LifeSpan and the update that finds 1 asks for removal";
    EXPECT_EQ(effect->Settings.AgeMin, (GStepPair{1, 1}));
}

TEST_F(ParticleObjectTest, ACompletedTurnOffStaysFullyOffWhenKept) {
    // Children keep stepping the ramp after it asked for removal: it must stay at (1, 1), mode -1.
    ParticleEmitterSettings settings;
    ParticleRamp ramp;
    TurnParticleOff(settings, ramp);
    int finished = 0;
    // TurnParticleOff has already put the window's end at 1/16, so steps 1 to 15 bring it to 16/16
    // and return false. Steps 16 to 40 find it full and return true, which gives 40 - 15 = 25.
    for (int n = 0; n < 40; ++n)
        finished += StepParticleRamp(settings, ramp);
    EXPECT_EQ(finished, 25) << "every step after the fall completed reports it again";
    EXPECT_EQ(settings.AgeMin, (GStepPair{1, 1}));
    EXPECT_EQ(ramp.TurnOnOffMode, ParticleMode::TurningOff);
    // The first step of the rise is taken inside the call itself, so AgeMax reads (0, 1/16) with
    // no further update.
    TurnParticleOn(settings, ramp);
    EXPECT_EQ(settings.AgeMax, (GStepPair{0, 0.0625f}));
    EXPECT_EQ(settings.AgeMin, (GStepPair{1, 1})) << "turning on again leaves the low window";
}

TEST_F(ParticleObjectTest, TurnOnWhileTurningOffRestartsTheRise) {
    GParticleObject* effect = MakeEffect();
    TurnParticleOff(effect->Settings, effect->Ramp);
    // The call above set AgeMin to (0, 1/16), and this step moves it to (1/16, 2/16). That is the
    // pair expected to survive turning on again.
    Step(*effect);
    TurnParticleOn(effect->Settings, effect->Ramp);
    EXPECT_EQ(effect->Settings.AgeMax, (GStepPair{0, 0.0625f}));
    EXPECT_EQ(effect->Settings.AgeMin, (GStepPair{0.0625f, 0.125f})) << "the low window stays";
    // Forty updates are more than the 17 a full rise needs, so a removal request left over from
    // the interrupted fall would show up here.
    for (int n = 0; n < 40; ++n)
        EXPECT_FALSE(Step(*effect)) << "turned on again, the effect is no longer removed";
}

TEST_F(ParticleObjectTest, TwinCopiesSettingsMatrixAndFlagsPerScene) {
    effects->HasReflection = false;
    effects->MaxDrawDistance = 900.0f;
    GMapObjectBase* object =
        map->NewObject(state, effects.get(), 77, {300, 400, 0}, 5.0f, {0, 1, 0}, {0, 0, 1}, 0);
    GParticleObject& effect = *object->As<GParticleObject>();
    effect.Settings.Gravity = 3.5f;
    // Writes scene copy 1 alone, which is what makes the null twin of copy 0 meaningful.
    Step(effect, 1);
    EXPECT_EQ(effect.ParticleTwin(0), nullptr) << "only the scene copy written gets a twin";
    const GParticleTwinRecord* twin = effect.ParticleTwin(1);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->objectId, 77u);
    EXPECT_EQ(twin->maxDrawDistance, 900.0f);
    // The twin stores the opposite sense of the template's HasReflection.
    EXPECT_TRUE(twin->noReflection);
    EXPECT_EQ(twin->settings.Gravity, 3.5f);
    EXPECT_EQ(twin->settings.AgeMax, effect.Settings.AgeMax);
    // The columns are forward, up x forward, up and position. Forward (0, 1, 0) with up (0, 0, 1)
    // gives (-1, 0, 0) as the second column. The height is the effect's Elevation plus the 5
    // passed when it was made.
    const float expected[3][4] = {{0, -1, 0, 300}, {1, 0, 0, 400}, {0, 0, 1, effect.Elevation + 5.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(twin->matrix[r][c], expected[r][c]) << r << "," << c;
    // The new position reaches the twin at once, with no update in between; row 1 of the last
    // column is y.
    effect.SetRenderPosition(1, 2, 3);
    EXPECT_EQ(twin->matrix[1][3], 2.0f);
}

TEST_F(ParticleObjectTest, FogDetachesTheTwinButKeepsTheEditorIcon) {
    engine_settings->drawHiddenUnits = true;
    GParticleObject* hidden = MakeEffect(300, 400);
    GParticleObject* clear = MakeEffect(700, 400);
    // Both effects are stepped once in clear air, so their twins already exist when the fog comes
    // and must be detached, not merely left out.
    Step(*hidden);
    Step(*clear);
    fog.fogged = true;
    Step(*hidden);
    Step(*clear);
    ASSERT_NE(hidden->ParticleTwin(0), nullptr);
    EXPECT_TRUE(hidden->ParticleTwin(0)->detached);
    EXPECT_FALSE(clear->ParticleTwin(0)->detached) << "the point outside the fog stays drawn";
    ASSERT_NE(hidden->IconTwin(0), nullptr);
    EXPECT_FALSE(hidden->IconTwin(0)->detached);
    EXPECT_EQ(hidden->IconTwin(0)->size, 12.0f);
    EXPECT_EQ(hidden->IconTwin(0)->colour, (std::array<float, 4>{0, 1, 1, 1}));
    // Changed on the template after the effect was made, and still obeyed at the next update.
    effects->HideInFogofWar = false;
    Step(*hidden);
    EXPECT_FALSE(hidden->ParticleTwin(0)->detached) << "a template may keep its effects shown in fog";
    // The editor icon follows drawHiddenUnits alone: it stayed attached in fog, and it goes now
    // although the effect itself is shown.
    engine_settings->drawHiddenUnits = false;
    Step(*hidden);
    EXPECT_TRUE(hidden->IconTwin(0)->detached);
}

TEST_F(ParticleObjectTest, TextureUsesFollowObjectAndTwins) {
    GTexture* smoke = Texture("resource\\other\\particle\\smoke");
    GTexture* fire = Texture("resource\\other\\particle\\fire");
    // The template's use has to be counted through this call, because assigning the pointer alone
    // would leave useCount at 0.
    MoveTextureUse(effects->Settings.Texture, smoke);
    EXPECT_EQ(smoke->useCount, 1u);
    GParticleObject* effect = MakeEffect();
    EXPECT_EQ(smoke->useCount, 2u) << "the effect counts its own use";
    Step(*effect, 0);
    Step(*effect, 1);
    EXPECT_EQ(smoke->useCount, 4u) << "each twin holds a use of its copy";
    effect->SetTexture(fire);
    // Only the twin of scene copy 0 is rewritten. Smoke keeps the uses of the template and of twin
    // 1, while fire has those of the effect and of twin 0.
    Step(*effect, 0);
    EXPECT_EQ(smoke->useCount, 2u);
    EXPECT_EQ(fire->useCount, 2u);
    // Deletion gives back the effect's use and those of both twins, which leaves only the
    // template's use of smoke.
    map->DeleteObject(effect);
    EXPECT_EQ(smoke->useCount, 1u);
    EXPECT_EQ(fire->useCount, 0u);
    MoveTextureUse(effects->Settings.Texture, nullptr);
}

TEST_F(ParticleObjectTest, SaveLinesOfEditorAndGame) {
    GTexture* smoke = Texture("resource\\other\\particle\\smoke");
    GParticleObject* effect = MakeEffect();
    Step(*effect);
    std::ostringstream editor;
    effect->SaveKindScript(editor, false);
    // The text written while every setting still equals the template's serves as a prefix: cutting
    // off its length later leaves only the lines the changes added.
    const std::string common = editor.str();
    EXPECT_EQ(common.find("O.Time"), std::string::npos);
    EXPECT_EQ(common.find("O.ParticleCount"), std::string::npos) << "values equal to the template's";
    effect->Settings.ParticleCount = 64;
    effect->Settings.Color2 = {1, 0.5f, 0};
    effect->Settings.ConeAngleMax = 1.5f;
    effect->Settings.IsCubic = true;
    // NaN compares unequal to everything, itself included, so this also fixes how such a value
    // appears in the text.
    effect->Settings.Speed = NAN;
    effect->SetTexture(smoke);
    effect->Ramp.TurnOnOffMode = 0;
    std::ostringstream editor2, game;
    effect->SaveKindScript(editor2, false);
    effect->SaveKindScript(game, true);
    const std::string kind = editor2.str().substr(common.size());
    EXPECT_EQ(kind, "O.Texture=\"smoke\"\r\nO.ParticleCount=64\r\nO.ConeAngleMax=1.5\r\n"
                    "O.Color2={1,0.5,0}\r\nO.Speed=nan\r\nO.IsCubic=true\r\n");
    // A saved game writes the editor's lines first and then adds the running state, so the same
    // cut by length isolates the three extra lines.
    EXPECT_EQ(game.str().substr(editor2.str().size()),
              "O.Time={0,0.0625}\r\nO:SetAgeMax(0,0.0625)\r\nO.TurnOnOffMode=0\r\n");
    // With the template now on the same texture, the value no longer differs and its line must
    // vanish.
    MoveTextureUse(effects->Settings.Texture, smoke);
    std::ostringstream same;
    effect->SaveKindScript(same, false);
    EXPECT_EQ(same.str().find("O.Texture"), std::string::npos) << "the template's texture is not written";
    MoveTextureUse(effects->Settings.Texture, nullptr);
}

// Every setting that differs from the template is written, in this order and with these keys; angles
// are written as stored (radians).
TEST_F(ParticleObjectTest, SaveLinesListEverySettingInOrder) {
    GParticleObject* effect = MakeEffect();
    std::ostringstream base;
    effect->SaveKindScript(base, false);
    ParticleEmitterSettings& s = effect->Settings;
    // Each float gets its own value, from 1.5 for Gravity to 20.5 for LifeSpan, so two swapped
    // keys cannot go unnoticed. Halves are exact in binary and print without stray digits.
    float next = 0.5f;
    for (float* f : {&s.Gravity,
                     &s.Frequency,
                     &s.WaveIntensity,
                     &s.ConeAngleMax,
                     &s.ConeAngleMin,
                     &s.ColapseRate,
                     &s.Opacity_Initial,
                     &s.Opacity_Change1,
                     &s.Opacity_EndChange1,
                     &s.Opacity_Change2,
                     &s.Opacity_BeginChange2,
                     &s.LightingEffect,
                     &s.Size_Initial,
                     &s.Size_Change1,
                     &s.Size_EndChange1,
                     &s.Size_Change2,
                     &s.Size_BeginChange2,
                     &s.RotationSpeed,
                     &s.Speed,
                     &s.LifeSpan})
        *f = (next += 1.0f);
    s.EmiterScale = {1, 2, 3};
    s.Color1 = {0.25f, 0, 1};
    s.Color2 = {0, 0.75f, 0};
    s.RotateRandomly = true;
    s.IsCubic = true;
    std::ostringstream out;
    effect->SaveKindScript(out, false);
    EXPECT_EQ(
        out.str().substr(base.str().size()),
        "O.Gravity=1.5\r\nO.Frequency=2.5\r\nO.WaveIntensity=3.5\r\nO.ConeAngleMax=4.5\r\n"
        "O.ConeAngleMin=5.5\r\nO.ColapseRate=6.5\r\nO.EmiterScale={1,2,3}\r\nO.Color1={0.25,0,1}\r\n"
        "O.Color2={0,0.75,0}\r\nO.Opacity_Initial=7.5\r\nO.Opacity_Change1=8.5\r\n"
        "O.Opacity_EndChange1=9.5\r\nO.Opacity_Change2=10.5\r\nO.Opacity_BeginChange2=11.5\r\n"
        "O.LightingEffect=12.5\r\nO.Size_Initial=13.5\r\nO.Size_Change1=14.5\r\nO.Size_EndChange1=15.5\r\n"
        "O.Size_Change2=16.5\r\nO.Size_BeginChange2=17.5\r\nO.RotateRandomly=true\r\n"
        "O.RotationSpeed=18.5\r\nO.Speed=19.5\r\nO.LifeSpan=20.5\r\nO.IsCubic=true\r\n");
}

TEST_F(ParticleObjectTest, DumpAddsModeAndCountdown) {
    // The effect copies this countdown when it is made. It is dumped before any update, so it
    // still reads 9 beside the starting mode 1.
    effects->TimeToTurnOff = 9;
    GParticleObject* effect = MakeEffect();
    std::ostringstream out;
    effect->DebugDump(out);
    EXPECT_NE(out.str().find("\tTurnOnOffMode=1\r\n\tTimeToTurnOff=9\r\n"), std::string::npos);
}

} // namespace
} // namespace objects_test
