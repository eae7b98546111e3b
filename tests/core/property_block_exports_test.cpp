// The property-block exports as a host calls them: records filled and applied only for objects of
// their kind, fields cut and widened as the records hold them, texts bounded, unknown handles and null
// records refused.
#include "export_engine_fixture.h"

#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "objects/g_light_object.h"
#include "objects/g_particle_object.h"
#include "raster/g_texture.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_building.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

// Hands real engine objects to the property-block exports and checks what ends up in the record or
// the object. SetUp registers one template for each kind the tests need and then starts a
// scenario; Create makes an object from a template name through the export itself. The returned
// pointer is the handle the tests pass to the Get and Set pairs, and they also cast it to the
// concrete class to set fields a record should show or to read what a set stored.
class PropertyBlockExports : public test::ExportEngineFixture {
protected:
    void SetUp() override {
        ExportEngineFixture::SetUp();
        GTemplateRegistry& registry = *EngineTemplateRegistry();
        registry.AddTemplate(std::make_shared<GLightObjectTemplate>("Lamp"));
        registry.AddTemplate(std::make_shared<GParticleObjectTemplate>("Smoke"));
        registry.AddTemplate(std::make_shared<GUnitBITemplate>("Tower"));
        registry.AddTemplate(std::make_shared<GUnitBuildingTemplate>("Hall"));
        registry.AddTemplate(std::make_shared<GUnitCreatureTemplate>("Soldier"));
        NewScenario();
    }
    // Places the object at 300, 300 for player 1; the tests below read both values back. A failed
    // creation is recorded but does not stop the test, because gtest's fatal assertions cannot be
    // used in a function that returns a value, so the caller then gets null.
    static GMapObjectBase* Create(const char* name) {
        const QuellmarLocation location{300, 300, 0};
        auto* object = static_cast<GMapObjectBase*>(Quellmar_CreateObject(name, 1, &location, 0.0f, nullptr));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
};

TEST_F(PropertyBlockExports, AGetOnAnotherKindLeavesTheRecordAsItWas) {
    GMapObjectBase* lamp = Create("Lamp");
    GMapObjectBase* soldier = Create("Soldier");
    GMapObjectBase* hall = Create("Hall");
    QuellmarBIProperties bi;
    // A non-zero fill makes stray writes visible: a refused get that cleared the record or filled
    // part of it would differ from the copy taken here.
    std::memset(&bi, 0x5A, sizeof bi);
    const QuellmarBIProperties before = bi;
    EXPECT_EQ(Quellmar_GetUnitBIProp(lamp, &bi), 0);
    EXPECT_EQ(Quellmar_SetUnitBIProp(lamp, &bi), 0);
    EXPECT_EQ(std::memcmp(&bi, &before, sizeof bi), 0);
    EXPECT_EQ(Quellmar_GetUnitBIProp(soldier, nullptr), 0);
    // Plain zeroed memory stands for a handle the engine never gave out. It must be turned down
    // with 0, with a record and with a null one.
    float notAnObject[64] = {};
    EXPECT_EQ(Quellmar_GetUnitBIProp(notAnObject, &bi), 0);
    EXPECT_EQ(Quellmar_GetMapObjectBaseProp(notAnObject, nullptr), 0);
    // The building pair answers the kind and touches no record.
    EXPECT_EQ(Quellmar_GetUnitBuildingProp(soldier, &bi), 0);
    EXPECT_EQ(Quellmar_GetUnitBuildingProp(hall, &bi), 1);
    EXPECT_EQ(Quellmar_SetUnitBuildingProp(hall, nullptr), 1);
    EXPECT_EQ(std::memcmp(&bi, &before, sizeof bi), 0);
}

TEST_F(PropertyBlockExports, BIFieldsAreCutToTheirWidthAndWidenedWithSign) {
    auto* tower = static_cast<GUnitBI*>(Create("Tower"));
    // Neither value fits its slot in the record. 40000 cut to 16 bits and read with sign is 40000
    // - 65536 = -25536, and 200 cut to 8 bits is 200 - 256 = -56. The get does the cutting, and
    // the set below carries the changed values back into the object, so a get followed by a set is
    // not neutral for large values.
    tower->HitPoints = 40000;
    tower->DefenceRating = 200;
    tower->DamageAbsorbtion = {1, 2, 3, 4, 5, 6, 7};
    QuellmarBIProperties record{};
    ASSERT_EQ(Quellmar_GetUnitBIProp(tower, &record), 1);
    EXPECT_EQ(record.owner, 1);
    // The last of the seven entries; finding 7 here shows that the whole array was copied.
    EXPECT_EQ(record.damageAbsorbtion[6], 7);
    ASSERT_EQ(Quellmar_SetUnitBIProp(tower, &record), 1);
    EXPECT_EQ(tower->HitPoints, -25536);
    EXPECT_EQ(tower->DefenceRating, -56);
    record.owner = 12; // no such player: the owner stays
    // Changed together with the bad owner to show that the refused owner does not hold back the
    // other fields of the same record.
    record.view = 5;
    Quellmar_SetUnitBIProp(tower, &record);
    EXPECT_EQ(tower->Owner, 1);
    EXPECT_EQ(tower->View, 5.0f);
}

TEST_F(PropertyBlockExports, CreatureGetWritesItsFieldsAndZerosOnly) {
    auto* soldier = static_cast<GUnitCreature*>(Create("Soldier"));
    // One more than 16 bits can hold: 70000 - 65536 = 4464, which is what the record carries and
    // what the set at the end leaves in the soldier.
    soldier->Experience = 70000;
    soldier->Agility = 9;
    soldier->RunSpeed = 3.5f;
    QuellmarCreatureProperties record;
    // The fill tells three cases apart after the get: fields with a value, unused fields written
    // as 0, and bytes the get never touches, which still read 0xEE.
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_EQ(Quellmar_GetUnitCreatureProp(soldier, &record), 1);
    EXPECT_EQ(record.experience, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(record.agility, 9);
    EXPECT_EQ(record.runSpeed, 3.5f);
    EXPECT_EQ(record.unused4, 0);
    EXPECT_EQ(record.unused8, 0);
    EXPECT_EQ(record.unused5[0], 0xEE) << "bytes without a field are not written";
    EXPECT_EQ(record.unused12[1], 0xEE);
    EXPECT_EQ(record.unused18[0], 0xEE);
    // Only level and stance are changed; the other fields go back as the get left them, which is
    // how the cut experience reaches the soldier.
    record.level = 3;
    record.stance = 2;
    ASSERT_EQ(Quellmar_SetUnitCreatureProp(soldier, &record), 1);
    EXPECT_EQ(soldier->Level, 3);
    EXPECT_EQ(soldier->Stance, 2);
    EXPECT_EQ(soldier->Experience, 4464);
}

TEST_F(PropertyBlockExports, LightColourReadsScaledToItsLargestAndStoresUnitLength) {
    auto* lamp = static_cast<GLightObject*>(Create("Lamp"));
    // The get divides by the largest component, so {2, 1, 0} reads as {1, 0.5, 0}. The set then
    // divides by the length, the root of 1.25 or about 1.118, and stores about {0.894, 0.447, 0}.
    // The original brightness of 2 does not survive the round trip.
    lamp->Color = {2, 1, 0};
    QuellmarLightProperties record{};
    ASSERT_EQ(Quellmar_GetLightProp(lamp, &record), 1);
    EXPECT_EQ(record.color[0], 1.0f);
    EXPECT_EQ(record.color[1], 0.5f);
    ASSERT_EQ(Quellmar_SetLightProp(lamp, &record), 1);
    EXPECT_NEAR(lamp->Color[0], 0.894f, 1e-3);
    EXPECT_NEAR(lamp->Color[1], 0.447f, 1e-3);
    // Black has no length to divide by. It must be stored as plain zeros and not as NaN, and the
    // intensity beside it is still taken.
    record = {{0, 0, 0}, 4};
    Quellmar_SetLightProp(lamp, &record);
    EXPECT_EQ(lamp->Color, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(lamp->Intensity, 4.0f);
}

TEST_F(PropertyBlockExports, MapObjectRecordsMoveTurnAndNameWithinBounds) {
    GMapObjectBase* lamp = Create("Lamp");
    QuellmarMapObjectProperties record{};
    ASSERT_EQ(Quellmar_GetMapObjectBaseProp(lamp, &record), 1);
    EXPECT_EQ(record.x, 300.0f);
    // An object that was never given a script name reads as a null pointer.
    EXPECT_EQ(record.scriptName, nullptr);
    record.x = 450;
    record.hover = 3;
    record.scriptName = "Beacon";
    ASSERT_EQ(Quellmar_SetMapObjectBaseProp(lamp, &record), 1);
    EXPECT_EQ(lamp->x, 450.0f);
    EXPECT_EQ(lamp->Hover, 3.0f);
    // The id is kept so that the later lookups can show the name still leads to this same lamp; a
    // name nobody holds gives 0.
    const uint32_t id = Quellmar_GetObjectID(lamp);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Beacon"), id);
    // The same name again changes nothing; a name without its end is refused, a level off 0 and 1
    // moves nothing; null takes the name away.
    Quellmar_SetMapObjectBaseProp(lamp, &record);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Beacon"), id);
    // 8192 characters with no terminating zero among them, so a reader that looks for the end
    // without a bound would run past the buffer.
    std::vector<char> endless(8192, 'b');
    record.scriptName = endless.data();
    record.walkLevel = 7;
    // This new position comes with walk level 7. The level makes the whole move fail, so the lamp
    // stays at the 450 set earlier.
    record.x = 900;
    Quellmar_SetMapObjectBaseProp(lamp, &record);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Beacon"), id);
    EXPECT_EQ(lamp->x, 450.0f);
    record.scriptName = nullptr;
    Quellmar_SetMapObjectBaseProp(lamp, &record);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Beacon"), 0u);
}

TEST_F(PropertyBlockExports, ParticleRecordsKeepTheTextureOnANullNameAndResetTheTime) {
    auto* smoke = static_cast<GParticleObject*>(Create("Smoke"));
    // A null record is passed to a valid object; the call only has to come back, and its answer is
    // not checked.
    Quellmar_SetParticleEffectProp(smoke, nullptr);
    QuellmarParticleEffectProperties record{};
    ASSERT_EQ(Quellmar_GetParticleEffectProp(smoke, &record), 1);
    record.texture = "Spark";
    // The setting is unsigned, so a plain conversion of -4 would ask for billions of particles; it
    // is held at 0 instead.
    record.particleCount = -4;
    record.lifeSpan = 9;
    // Given a non-zero value first, since the reset to {0, 0} would not show otherwise. The same
    // is done again before the set with a null name.
    smoke->Settings.Time = {1.5f, 2.5f};
    ASSERT_EQ(Quellmar_SetParticleEffectProp(smoke, &record), 1);
    ASSERT_NE(smoke->Settings.Texture, nullptr);
    GTexture* spark = smoke->Settings.Texture;
    EXPECT_EQ(smoke->Settings.ParticleCount, 0u) << "a negative count is no particles";
    EXPECT_EQ(smoke->Settings.LifeSpan, 9.0f);
    EXPECT_EQ(smoke->Settings.Time, (GStepPair{0, 0}));
    ASSERT_EQ(Quellmar_GetParticleEffectProp(smoke, &record), 1);
    ASSERT_NE(record.texture, nullptr);
    // The name was set as "Spark" and comes back in lower case, so a host must not expect its own
    // spelling.
    EXPECT_STREQ(record.texture, "spark") << "the name behind the last backslash";
    record.texture = nullptr;
    smoke->Settings.Time = {1, 1};
    Quellmar_SetParticleEffectProp(smoke, &record);
    EXPECT_EQ(smoke->Settings.Texture, spark);
    EXPECT_EQ(smoke->Settings.Time, (GStepPair{0, 0}));
    // A name that climbs out of the folder with ".." leaves the present texture in place, just as
    // a null name does.
    record.texture = "..\\..\\escape";
    Quellmar_SetParticleEffectProp(smoke, &record);
    EXPECT_EQ(smoke->Settings.Texture, spark) << "names stay inside the particle folder";
}

// Every float of the particle record against the setting it carries: a set writes each one (angles
// as the record holds them, in radians), a get gives it back, and the settings the record lacks stay.
TEST_F(PropertyBlockExports, ParticleRecordsCarryEachSettingInItsOwnSlot) {
    using R = QuellmarParticleEffectProperties;
    using S = ParticleEmitterSettings;
    // Ties one float of the record to the setting it must reach, by member pointers, so that one
    // loop can fill, compare and read back the whole table. A new float in the record needs a row
    // here to be covered.
    struct Pair {
        float R::*record;
        float S::*setting;
    };
    const Pair numbers[] = {
        {&R::gravity, &S::Gravity},
        {&R::frequency, &S::Frequency},
        {&R::waveIntensity, &S::WaveIntensity},
        {&R::coneAngleMax, &S::ConeAngleMax},
        {&R::coneAngleMin, &S::ConeAngleMin},
        {&R::colapseRate, &S::ColapseRate},
        {&R::opacityInitial, &S::Opacity_Initial},
        {&R::opacityChange1, &S::Opacity_Change1},
        {&R::opacityEndChange1, &S::Opacity_EndChange1},
        {&R::opacityChange2, &S::Opacity_Change2},
        {&R::opacityBeginChange2, &S::Opacity_BeginChange2},
        {&R::lightingEffect, &S::LightingEffect},
        {&R::sizeInitial, &S::Size_Initial},
        {&R::sizeChange1, &S::Size_Change1},
        {&R::sizeEndChange1, &S::Size_EndChange1},
        {&R::sizeChange2, &S::Size_Change2},
        {&R::sizeBeginChange2, &S::Size_BeginChange2},
        {&R::speed, &S::Speed},
        {&R::lifeSpan, &S::LifeSpan},
    };
    // The same pairing for three-component values, which the record keeps as a C array and the
    // settings as std::array.
    struct VectorPair {
        float (R::*record)[3];
        std::array<float, 3> S::*setting;
    };
    const VectorPair vectors[] = {
        {&R::emiterScale, &S::EmiterScale}, {&R::color1, &S::Color1}, {&R::color2, &S::Color2}};

    auto* smoke = static_cast<GParticleObject*>(Create("Smoke"));
    // These three settings have no slot in the record. They are set beforehand so that a set which
    // rebuilt the settings from the record alone would be noticed.
    smoke->Settings.RotateRandomly = true;
    smoke->Settings.RotationSpeed = 3.5f;
    smoke->Settings.IsCubic = true;
    QuellmarParticleEffectProperties record{};
    // Counting up gives each slot its own value: 101 to 119 for the 19 single floats and 120 to
    // 128 for the three vectors. Two swapped slots therefore cannot pass, and whole numbers this
    // small are exact in a float, so plain equality is enough.
    float next = 101.0f;
    for (const Pair& pair : numbers)
        record.*pair.record = next++;
    for (const VectorPair& pair : vectors)
        for (float& value : record.*pair.record)
            value = next++;
    ASSERT_EQ(Quellmar_SetParticleEffectProp(smoke, &record), 1);

    const ParticleEmitterSettings& s = smoke->Settings;
    for (const Pair& pair : numbers)
        EXPECT_EQ(s.*pair.setting, record.*pair.record);
    for (const VectorPair& pair : vectors)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ((s.*pair.setting)[i], (record.*pair.record)[i]);
    EXPECT_TRUE(s.RotateRandomly);
    EXPECT_EQ(s.RotationSpeed, 3.5f);
    EXPECT_TRUE(s.IsCubic);

    // A fresh zeroed record, so the values compared below can only have come from the object.
    QuellmarParticleEffectProperties back{};
    ASSERT_EQ(Quellmar_GetParticleEffectProp(smoke, &back), 1);
    for (const Pair& pair : numbers)
        EXPECT_EQ(back.*pair.record, record.*pair.record);
    for (const VectorPair& pair : vectors)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ((back.*pair.record)[i], (record.*pair.record)[i]);
}

TEST_F(PropertyBlockExports, AfterUnloadAndTakeDownEveryPairRefuses) {
    // The pointer is kept past the unload and used as a stale handle. The pairs must answer 0 for
    // it once the scenario is gone, and again after the engine is taken down.
    GMapObjectBase* lamp = Create("Lamp");
    Quellmar_UnLoadScenario();
    QuellmarLightProperties record{};
    EXPECT_EQ(Quellmar_GetLightProp(lamp, &record), 0);
    EXPECT_EQ(Quellmar_GetUnitBuildingProp(lamp, nullptr), 0);
    TakeDown();
    EXPECT_EQ(Quellmar_SetLightProp(lamp, &record), 0);
}

} // namespace
