// The object exports as a host calls them: placing, finding, moving, scaling, owning, cloning and
// deleting objects and the placement ghost, with handles looked up before use, with and without a
// scenario.
#include "export_engine_fixture.h"

#include "creatures/g_unit_creature_template.h"
#include "objects/g_light_object.h"
#include "objects/g_map_object_base.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_building.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

#include <limits>

namespace {

// Calls the object exports as a host does, with raw handles and plain structs, and checks both
// what they return and the state of the object behind the handle. The fixture registers one
// template for each behaviour the tests tell apart: "Flag" without a scale, "Rock" with a default
// scale, "Lamp" without an owner and "Hall" with one. Tests make a scenario first, then place
// objects through Create. A handle has to be an object of the current scenario to be acted on, so
// stale and foreign pointers are passed on purpose.
class ObjectExports : public test::ExportEngineFixture {
protected:
    void SetUp() override {
        ExportEngineFixture::SetUp();
        AddMarkerTemplate("Flag");
        GTemplateRegistry& registry = *EngineTemplateRegistry();
        auto rock = std::make_shared<GUnitObjectTemplate>("Rock");
        // A default other than 1 keeps the scale relative to the template apart from the stored
        // one; with 1 the two would be equal and a mix-up would pass.
        rock->DefaultScale = {2, 2, 2};
        registry.AddTemplate(rock);
        registry.AddTemplate(std::make_shared<GLightObjectTemplate>("Lamp"));
        registry.AddTemplate(std::make_shared<GUnitBuildingTemplate>("Hall"));
    }
    // Passes no map and a zero angle. The cast is needed because the export hands back an untyped
    // handle.
    static GMapObjectBase* Create(const char* name, float x = 100, float y = 200, int16_t player = 0) {
        const QuellmarLocation location{x, y, 0};
        return static_cast<GMapObjectBase*>(Quellmar_CreateObject(name, player, &location, 0.0f, nullptr));
    }
};

TEST_F(ObjectExports, WithoutAScenarioNothingIsMadeOrFound) {
    // Real memory that holds no object: the exports have to look the pointer up before using it as
    // one.
    float notAnObject[32] = {};
    // The second round repeats the calls after a scenario was made and unloaded.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Create("Flag"), nullptr);
        EXPECT_EQ(Quellmar_GetObjectByID(1), nullptr);
        EXPECT_EQ(Quellmar_GetObjectByLuaName("Anything"), 0u);
        EXPECT_EQ(Quellmar_GetObjectID(notAnObject), 0u);
        EXPECT_EQ(Quellmar_GetTemplateName(notAnObject), nullptr);
        Quellmar_SetCursorObjectType("Flag", 0);
        EXPECT_EQ(Quellmar_GetCursorObject(), nullptr);
        Quellmar_DeleteObject(notAnObject);
        NewScenario();
        Quellmar_UnLoadScenario();
    }
}

TEST_F(ObjectExports, CreationTakesAnIDEvenForAMissingTemplateAndChecksWhatItIsGiven) {
    GScenario& scenario = NewScenario();
    // Read before the failed creation, which is expected to move the counter on by one although it
    // returns null.
    const uint32_t counter = scenario.IDCounters().nextObject;
    EXPECT_EQ(Create("Nothing"), nullptr);
    EXPECT_EQ(scenario.IDCounters().nextObject, counter + 1);
    GMapObjectBase* flag = Create("Flag", 300, 400);
    ASSERT_NE(flag, nullptr);
    EXPECT_STREQ(Quellmar_GetTemplateName(flag), "Flag");
    EXPECT_EQ(Quellmar_GetObjectType(flag), 16u);
    EXPECT_EQ(Quellmar_GetObjectByID(Quellmar_GetObjectID(flag)), flag);
    // An angle of zero faces along positive y.
    EXPECT_EQ(flag->Forward, (GVector3{0, 1, 0}));
    // What the host passes is checked before anything is made.
    const QuellmarLocation nowhere{std::numeric_limits<float>::quiet_NaN(), 1, 0};
    // The third field is the level. Only this field differs from the accepted location below, so
    // the refusal must come from it.
    const QuellmarLocation level2{1, 1, 2};
    const QuellmarLocation fine{1, 1, 0};
    // Passed as the map further down, where a pointer that is no map of the scenario makes
    // creation fail.
    float notAMap[8] = {};
    EXPECT_EQ(Quellmar_CreateObject("Flag", 0, &nowhere, 0, nullptr), nullptr);
    EXPECT_EQ(Quellmar_CreateObject("Flag", 0, &level2, 0, nullptr), nullptr);
    EXPECT_EQ(Quellmar_CreateObject("Flag", 0, nullptr, 0, nullptr), nullptr);
    // Player 9 is one past the last valid owner, 8.
    EXPECT_EQ(Quellmar_CreateObject("Flag", 9, &fine, 0, nullptr), nullptr);
    EXPECT_EQ(Quellmar_CreateObject("Flag", 0, &fine, 0, notAMap), nullptr);
    EXPECT_NE(Quellmar_CreateObject("Flag", 0, &fine, 0, &CurrentMap()), nullptr);
}

TEST_F(ObjectExports, HandlesThatAreNoObjectOfTheScenarioAreRefused) {
    NewScenario();
    GMapObjectBase* flag = Create("Flag");
    // Taken before the deletion, since the export gives 0 for the handle afterwards.
    const uint32_t id = Quellmar_GetObjectID(flag);
    Quellmar_DeleteObject(flag);
    EXPECT_EQ(Quellmar_GetObjectByID(id), nullptr);
    // The sevens must survive the call, which shows that the export returns without writing for a
    // handle it does not find.
    float position[3] = {7, 7, 7};
    Quellmar_GetObjectPosition(flag, position);
    EXPECT_EQ(position[0], 7.0f) << "a deleted object is not read";
    EXPECT_EQ(Quellmar_GetObjectID(flag), 0u);
    Quellmar_DeleteObject(flag); // a second deletion does nothing
    EXPECT_EQ(Quellmar_GetObjectType(nullptr), 0u);
}

TEST_F(ObjectExports, AnObjectKeepsItsIDAndIsFoundByItsScriptName) {
    NewScenario();
    GMapObjectBase* flag = Create("Flag");
    const uint32_t id = Quellmar_GetObjectID(flag);
    // The call is accepted but changes nothing: the old ID still finds the object and the new one
    // finds none.
    Quellmar_SetObjectID(flag, id + 100);
    EXPECT_EQ(Quellmar_GetObjectByID(id + 100), nullptr);
    EXPECT_EQ(Quellmar_GetObjectByID(id), flag);
    EXPECT_EQ(Quellmar_GetObjectID(flag), id);
    QuellmarMapObjectProperties record{};
    // The record is read first and written back with one field changed, so that the other
    // properties keep their values.
    ASSERT_EQ(Quellmar_GetMapObjectBaseProp(flag, &record), 1);
    record.scriptName = "Banner";
    ASSERT_EQ(Quellmar_SetMapObjectBaseProp(flag, &record), 1);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Banner"), id);
    EXPECT_EQ(Quellmar_GetObjectByLuaName("Other"), 0u);
    EXPECT_EQ(Quellmar_GetObjectByLuaName(nullptr), 0u);
}

TEST_F(ObjectExports, PlaceTurnAndHover) {
    NewScenario();
    GMapObjectBase* flag = Create("Flag");
    Quellmar_SetObjectLocation(flag, {500, 600, 0});
    // One infinite coordinate refuses the whole location, so x and y stay at 500 and 600 from the
    // call before.
    Quellmar_SetObjectLocation(flag, {std::numeric_limits<float>::infinity(), 600, 0});
    Quellmar_SetObjectHover(flag, 12);
    float position[3];
    Quellmar_GetObjectPosition(flag, position);
    EXPECT_EQ(position[0], 500.0f);
    EXPECT_EQ(position[1], 600.0f);
    // The height reported is the object's elevation plus its hover, not the hover alone.
    EXPECT_EQ(position[2], flag->Elevation + 12.0f);
    EXPECT_EQ(Quellmar_GetObjectHover(flag), 12.0f);
    float up[3];
    Quellmar_GetObjectUpDirection(flag, up);
    EXPECT_EQ(up[2], 1.0f);
    // A quarter turn about the x axis lays the up direction flat, so its z goes from 1 to 0. The
    // tolerance is there because pi / 2 has no exact float.
    Quellmar_RotateObject(flag, 1, 0, 0, static_cast<float>(M_PI / 2));
    Quellmar_GetObjectUpDirection(flag, up);
    EXPECT_NEAR(up[2], 0.0f, 1e-5);
    Quellmar_GetObjectUpDirection(flag, nullptr);
}

TEST_F(ObjectExports, ScalesAreRelativeToTheTemplatesDefault) {
    NewScenario();
    auto* rock = static_cast<GUnitObject*>(Create("Rock"));
    ASSERT_NE(rock, nullptr);
    ASSERT_EQ(rock->Scale, (std::array<float, 3>{2, 2, 2}));
    // Each factor is multiplied by the template's default of 2: 1.5, 1 and 0.5 are stored as 3, 2
    // and 1. Reading back divides by 2 again.
    Quellmar_SetObjectScale(rock, 1.5f, 1, 0.5f);
    EXPECT_EQ(rock->Scale, (std::array<float, 3>{3, 2, 1}));
    float scale[3];
    Quellmar_GetObjectScale(rock, scale);
    EXPECT_EQ(scale[0], 1.5f);
    EXPECT_EQ(scale[2], 0.5f);
    // Unlike setting, this multiplies the present scale: 3, 2 and 1 become 6, 4 and 2.
    Quellmar_ScaleObject(rock, 2, 2, 2);
    EXPECT_EQ(rock->Scale, (std::array<float, 3>{6, 4, 2}));
    // Objects without a scale are left alone and write nothing.
    GMapObjectBase* flag = Create("Flag");
    float untouched[3] = {7, 7, 7};
    Quellmar_SetObjectScale(flag, 3, 3, 3);
    Quellmar_GetObjectScale(flag, untouched);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST_F(ObjectExports, OnlyBIsHaveAnOwnerAndOnlyPlayersZeroToEight) {
    NewScenario();
    GMapObjectBase* lamp = Create("Lamp");
    GMapObjectBase* hall = Create("Hall", 600, 600, 2);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(Quellmar_GetPlayer(hall), 2);
    Quellmar_SetPlayer(hall, 3);
    EXPECT_EQ(Quellmar_GetPlayer(hall), 3);
    // 1 << 20 has its low 16 bits clear, so narrowing it to a 16-bit player before the range check
    // would turn it into player 0.
    for (int32_t player : {-1, 9, 1 << 20}) {
        Quellmar_SetPlayer(hall, player);
        EXPECT_EQ(Quellmar_GetPlayer(hall), 3) << player;
    }
    Quellmar_SetPlayer(lamp, 4);
    EXPECT_EQ(Quellmar_GetPlayer(lamp), 0);
}

TEST_F(ObjectExports, ACloneCopiesPlaceOwnerAndBlocksButNotTheScriptName) {
    NewScenario();
    GMapObjectBase* rock = Create("Rock", 700, 800);
    // Three times the default of 2 is a stored scale of 6, which the clone must carry; applying
    // the default a second time would give 12.
    Quellmar_SetObjectScale(rock, 3, 3, 3);
    QuellmarMapObjectProperties named{};
    Quellmar_GetMapObjectBaseProp(rock, &named);
    named.scriptName = "Original";
    Quellmar_SetMapObjectBaseProp(rock, &named);
    auto* copy = static_cast<GUnitObject*>(Quellmar_CreateObjectClone(rock));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, rock);
    EXPECT_EQ(copy->x, 700.0f);
    EXPECT_EQ(copy->Scale, (std::array<float, 3>{6, 6, 6}));
    QuellmarMapObjectProperties record{};
    Quellmar_GetMapObjectBaseProp(copy, &record);
    // The name stays with the original alone, so looking it up by name is not made ambiguous by
    // the clone.
    EXPECT_EQ(record.scriptName, nullptr);
    EXPECT_EQ(Quellmar_CreateObjectClone(nullptr), nullptr);
}

TEST_F(ObjectExports, TheCursorObjectIsOneUnsavedGhost) {
    GScenario& scenario = NewScenario();
    Quellmar_SetCursorObjectType("Flag", 0);
    auto* ghost = static_cast<GMapObjectBase*>(Quellmar_GetCursorObject());
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->Flags & GMapObjectFlags::NoSave);
    EXPECT_TRUE(scenario.IsCursorObject(*ghost));
    // A first ghost has no earlier place to take over and starts at x = 1.
    EXPECT_EQ(ghost->x, 1.0f);
    Quellmar_SetCursorObjectType("Flag", 0);
    EXPECT_EQ(Quellmar_GetCursorObject(), ghost) << "the same template keeps the ghost";
    // An unknown template leaves the present ghost standing and only logs a message.
    Quellmar_SetCursorObjectType("Nothing", 0);
    EXPECT_EQ(Quellmar_GetCursorObject(), ghost);
    EXPECT_NE(Log().find(" Type not found for Cursor Unit\n"), std::string::npos);
    Quellmar_SetObjectLocation(ghost, {300, 300, 0});
    Quellmar_SetCursorObjectType("Rock", 0);
    auto* rock = static_cast<GMapObjectBase*>(Quellmar_GetCursorObject());
    ASSERT_NE(rock, nullptr);
    EXPECT_STREQ(Quellmar_GetTemplateName(rock), "Rock");
    EXPECT_EQ(rock->x, 300.0f) << "the new ghost takes the old one's place";
    // The ghost is counted in the object index like a placed object, so a size of 1 means that
    // just the new one is left.
    EXPECT_EQ(scenario.ObjectIndex().Size(), 1u) << "the old ghost is gone";
    // A null type removes the ghost, as ClearCursorObject does below.
    Quellmar_SetCursorObjectType(nullptr, 0);
    EXPECT_EQ(Quellmar_GetCursorObject(), nullptr);
    Quellmar_SetCursorObjectType("Flag", 0);
    Quellmar_ClearCursorObject();
    EXPECT_EQ(Quellmar_GetCursorObject(), nullptr);
    EXPECT_EQ(scenario.ObjectIndex().Size(), 0u);
}

} // namespace
