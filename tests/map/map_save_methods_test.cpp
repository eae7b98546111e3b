// The Map methods that make objects: objects and dead objects under saved IDs or fresh ones, saved
// object lines run back as script, battalions, point lights, minimap flares, view-target bounds, and
// the argument errors of each.
#include "map_script_class_fixture.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "objects/g_light_object.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/object_orientation.h"
#include "raster/g_texture.h"
#include "script/global_state.h"
#include "script/script_test_support.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

#include <gmock/gmock.h>

#include <sstream>

namespace map_test {
namespace {

// An object filed in the lights list, or in the dead-object list when made by the dead-object maker.
class SavedObject : public ListedObject {
public:
    // The creature flag chooses the kind given to the base and the dead flag chooses the cell
    // list; the two are independent. Corpses are made without the creature flag, so they have the
    // Plain kind.
    SavedObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                bool dead, bool creature = false)
        : ListedObject(creature ? GObjectKind::Creature : GObjectKind::Plain, map, objectTemplate, id,
                       location.x, location.y, location.walkLevel, hover, forward, up),
          dead_(dead) {}
    bool IsDead() const { return dead_; }

private:
    // ListedObject links, unlinks and marks through this one choice, so dead_ must keep its value
    // while the object is in a cell. If it changed, the unlink would go to a list that does not
    // hold the object.
    GMapCellList& List(GMapCell& cell) const override { return dead_ ? cell.deadObjects : cell.lights; }
    bool dead_;
};

// Battalion templates make nothing themselves here; creature templates make creatures.
class SavedTemplate : public GMapObjectBaseTemplate {
public:
    // Two kinds are enough for most tests: true gives a Battalion template and false a Plain one.
    // The other constructor takes the kind outright, for the unit, light and marker templates.
    SavedTemplate(const std::string& name, bool battalion, bool creature = false)
        : SavedTemplate(name, battalion ? GObjectKind::Battalion : GObjectKind::Plain, creature) {}
    // The template's kind and the kind of the objects it makes are separate. "Soldier" is a Plain
    // template with the creature flag, so what it makes can join a battalion.
    SavedTemplate(const std::string& name, GObjectKind kind, bool creature = false)
        : GMapObjectBaseTemplate(kind, name), creature_(creature) {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    // The dead flag is always false here, so these objects are filed under the lights; only
    // CorpseServices makes dead ones. The last number is ignored.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new SavedObject(map, *this, id, location, hover, forward, up, false, creature_);
    }

private:
    bool creature_;
};

// Makes battalions as records behind opaque handles and records their members.
class BattalionServices : public test::MapUnitServices {
public:
    struct Record {
        uint32_t id = 0;
        std::vector<uint32_t> members;
    };
    bool AddToGarrison(GMapObjectBase&, GMapObjectBase&, uint32_t) override { return false; }
    void Idle(GMapObjectBase&) override {}
    void Ungarrison(GMapObjectBase&) override {}
    void RaiseReload(GMapObjectBase&) override {}
    // Only the maker that takes an ID leaves a record. A battalion made under a fresh ID would
    // come back null and add nothing to the records.
    std::shared_ptr<GBattalion> CreateBattalion(GAIMap&, GMapObjectBaseTemplate&, int32_t) override {
        return nullptr;
    }
    // Each call appends one record under the ID it was given, which lets a test check both how
    // many battalions were made and how their ID bytes were combined.
    std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap&, GMapObjectBaseTemplate&, uint32_t battalionId,
                                                      int32_t) override {
        records.push_back(std::make_shared<Record>(Record{battalionId, {}}));
        // The map never looks inside a battalion, so the handle may stand for the record.
        return std::shared_ptr<GBattalion>(records.back(),
                                           reinterpret_cast<GBattalion*>(records.back().get()));
    }
    int32_t InitialMemberCap(GMapObjectBaseTemplate&) override { return 0; }
    std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate&) override { return {}; }
    void AddMember(const std::shared_ptr<GBattalion>& battalion, GMapObjectBase& creature) override {
        // Casting back is valid only for handles from CreateBattalionWithID, whose pointer really
        // is a Record. The ID is copied, so the list stays readable after the creature is gone.
        reinterpret_cast<Record*>(battalion.get())->members.push_back(creature.ID);
    }
    GBattalion* BattalionOf(GMapObjectBase&, uint32_t&) override { return nullptr; }

    // Shared with the handles given out, so a record can still be read here whether or not the map
    // keeps its battalion.
    std::vector<std::shared_ptr<Record>> records;
};

// Corpses restored from a save are saved objects of the dead kind.
class CorpseServices : public test::MapUnitServices {
public:
    // Passing true for dead is what sends the object to the cell's deadObjects list and makes
    // IsDead answer true.
    GMapObjectBase* MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                   const GMapLocation& location, float hover, const GVector3& forward,
                                   const GVector3& up, int32_t) override {
        return new SavedObject(map, objectTemplate, id, location, hover, forward, up, true);
    }
    // Nothing is scaled; the request is only noted. The ID is stored as a float to fit in one
    // array with the sizes, which is exact for the small IDs used here.
    void ScaleToCover(GMapObjectBase& object, float width, float length) override {
        covered.push_back({static_cast<float>(object.ID), width, length});
    }
    std::vector<std::array<float, 3>> covered;
};

// Gives each test a 64 by 64 map known to scripts as M, with its own object index and three
// templates: "Tree" is Plain, "Stump" is a unit and "Squad" a battalion. Scripts leave their
// results in the declared globals, and the C++ side then looks the objects up by ID.
class MapSaveMethodsTest : public MapScriptClassTest {
protected:
    void SetUp() override {
        MapScriptClassTest::SetUp();
        // Corpse making goes through the installed unit services, so they are set before a script
        // can ask for a dead object.
        test::InstallService(unit_services, &corpses_);
        registry.AddTemplate(std::make_shared<SavedTemplate>("Tree", false));
        // Corpses are made only from unit templates.
        registry.AddTemplate(std::make_shared<SavedTemplate>("Stump", GObjectKind::UnitObject));
        registry.AddTemplate(std::make_shared<SavedTemplate>("Squad", true));
        map = NewIndexedMap(index);
        SetMapGlobal("M", map.get());
        // The globals start as false, which is neither nil nor a number. A test can thus tell a
        // call that returned nil from an assignment that never ran.
        DeclareGlobals({"O", "D", "A", "B", "C", "after"});
    }
    void TearDown() override {
        // Both maps are destroyed before the base TearDown takes the template registry back, and
        // while their object indexes still exist.
        map.reset();
        copy.reset();
        test::InstallService(unit_services, nullptr);
        MapScriptClassTest::TearDown();
    }

    // The map keeps working with the index passed in, so that index has to outlive it. Giving each
    // map its own index lets the same saved ID exist on two maps at once.
    static std::unique_ptr<GAIMap> NewIndexedMap(GObjectIDIndex& objects) {
        GMapContext context = DefaultContext();
        context.objectIndex = &objects;
        return std::make_unique<GAIMap>(context, 0, "Test", 64, 64);
    }
    // The number a script left in the global, or -1 when it holds no number.
    float Global(const char* name) {
        // Reads the globals table directly instead of running a script, so a failed look-up cannot
        // disturb the last captured error.
        const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name)));
        return value.IsNumber() ? value.AsNumber() : -1.0f;
    }
    SavedObject* Object(GObjectIDIndex& objects, uint32_t id) {
        // Null means either that the index has no such ID or that the object found is of another
        // class.
        return dynamic_cast<SavedObject*>(objects.Find(id));
    }

    // Declared before the map that points to it, so it is destroyed after that map; copyIndex and
    // copy follow the same order.
    GObjectIDIndex index;
    std::unique_ptr<GAIMap> map;
    GObjectIDIndex copyIndex;
    std::unique_ptr<GAIMap> copy;

private:
    CorpseServices corpses_;

protected:
    // Lets tests read what was recorded about covers. The battalion test hides this name with a
    // local service of another type.
    CorpseServices& services = corpses_;
};

TEST_F(MapSaveMethodsTest, ASavedObjectGetsItsIdPositionLevelHoverAndOrientation) {
    // The arguments are four ID bytes with the lowest first, then x, y, level, hover, three angles
    // and the template name. A thirteenth number may follow, as in the second call.
    ASSERT_TRUE(Run("O = M:NewObjectFromSave(1, 2, 0, 0, 100.5, 200, 5, 3, 1.5, 0.25, 0.5, 'Tree')\n"
                    "D = M:NewDeadObjectFromSave(7, 0, 0, 0, 10, 20, -2, 0, 0, 0, 0, 'Stump', 0)"))
        << test::CapturedErrors::Last();
    // Scripts see these objects as their IDs, so O holds a number: 1 + 2 * 256 = 513.
    EXPECT_EQ(Global("O"), 513.0f);
    SavedObject* object = Object(index, 513);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->IsDead());
    EXPECT_EQ(object->x, 100.5f);
    EXPECT_EQ(object->y, 200.0f);
    EXPECT_EQ(object->MapLevel, 1); // 5 clamped
    EXPECT_EQ(object->Hover, 3.0f);
    GVector3 forward, up;
    // The expected vectors come from the same angles through the same conversion, so they can be
    // compared exactly.
    OrientationFromAngles(forward, up, 1.5f, 0.25f, 0.5f);
    EXPECT_EQ(object->Forward, forward);
    EXPECT_EQ(object->Upward, up);

    EXPECT_EQ(Global("D"), 7.0f);
    SavedObject* dead = Object(index, 7);
    ASSERT_NE(dead, nullptr);
    EXPECT_TRUE(dead->IsDead());
    EXPECT_EQ(dead->MapLevel, 0); // -2 clamped
    // Comparing the addresses of the lists shows that the corpse sits in the very cell the map
    // gives for its position, not merely in one with equal contents.
    EXPECT_EQ(&dead->CurrentCell->deadObjects, &map->CellAt(10, 20).deadObjects);
}

TEST_F(MapSaveMethodsTest, IdBytesCombineWithoutMasking) {
    // With masking to eight bits, 300 would become 44 and -1 would become 255. Instead 300 stays
    // whole, 2.9 loses its fraction, and -1 moved up one byte wraps to 0xFFFFFF00.
    const struct {
        const char* bytes;
        uint32_t id;
    } cases[] = {
        {"1, 0, 0, 0", 1u},           {"0, 1, 0, 0", 256u}, {"0, 0, 0, 1", 1u << 24},
        {"300, 0, 0, 0", 300u},       {"2.9, 0, 0, 0", 2u}, {"0, 0, 1, 2", (2u << 24) | (1u << 16)},
        {"0, -1, 0, 0", 0xFFFFFF00u},
    };
    // All cases share one map, which works because their IDs differ; a result left by an earlier
    // case cannot satisfy a later one.
    for (const auto& c : cases) {
        ASSERT_TRUE(Run(std::string("M:NewObjectFromSave(") + c.bytes + ", 1, 1, 0, 0, 0, 0, 0, 'Tree')"))
            << c.bytes << ": " << test::CapturedErrors::Last();
        EXPECT_NE(Object(index, c.id), nullptr) << c.bytes;
    }
}

TEST_F(MapSaveMethodsTest, WrittenObjectLinesRebuildTheObjectsOnAnotherMap) {
    GVector3 forward, up;
    OrientationFromAngles(forward, up, 2.0f, 0.5f, 1.0f);
    // All four bytes of this ID differ, so writing or reading them in the wrong order would give
    // another ID. The position and hover have exact binary values and can survive the trip through
    // text unchanged.
    map->NewObject(state, registry.FindTemplate("Tree"), 0x01020304u, {130.25f, 40.5f, 1}, 2.5f, forward, up,
                   0);
    map->NewDeadObject(registry.FindTemplate("Stump"), 9, {60.0f, 70.0f, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, 0);
    std::ostringstream cell;
    // The living object and the corpse must both come out of this one call, since the script run
    // below has no other source for them.
    map->WriteObjectScriptHeader(0, 0, cell, true);

    copy = NewIndexedMap(copyIndex);
    // The text is run just as it was written, so CurMap must name the target map beforehand.
    // SetMapGlobal writes to the globals table itself and needs no earlier declaration.
    SetMapGlobal("CurMap", copy.get());
    ASSERT_TRUE(Run(cell.str())) << cell.str() << test::CapturedErrors::Last();
    SavedObject* object = Object(copyIndex, 0x01020304u);
    ASSERT_NE(object, nullptr) << cell.str();
    EXPECT_EQ(object->x, 130.25f);
    EXPECT_EQ(object->y, 40.5f);
    EXPECT_EQ(object->MapLevel, 1);
    EXPECT_EQ(object->Hover, 2.5f);
    // The orientation is rebuilt from numbers written as text, so it is compared within a small
    // tolerance while position and hover must match exactly.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(object->Forward[k], forward[k], 1e-4f);
        EXPECT_NEAR(object->Upward[k], up[k], 1e-4f);
    }
    SavedObject* dead = Object(copyIndex, 9);
    ASSERT_NE(dead, nullptr);
    EXPECT_TRUE(dead->IsDead());
}

TEST_F(MapSaveMethodsTest, DuringAMapCopySavedIdsGiveWayToFreshOnes) {
    // Made before the copy starts, so it keeps its saved ID 40. That gives the clash for the next
    // call and fixes where the fresh IDs begin.
    ASSERT_TRUE(Run("M:NewObjectFromSave(40, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree')"));
    map->MapCopyActive = 1;
    ASSERT_TRUE(Run("A = M:NewObjectFromSave(40, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 'Tree')\n"
                    "B = M:NewDeadObjectFromSave(5, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 'Stump')"));
    // Fresh IDs go on after 40: the object that asked for 40 gets 41, and the corpse that asked
    // for 5 gets 42 although 5 was free.
    EXPECT_EQ(Global("A"), 41.0f);
    EXPECT_EQ(Global("B"), 42.0f);
    EXPECT_EQ(Object(index, 5), nullptr);
    // An x of 1 shows that the first object is still the one under 40; the newcomer was placed at
    // 2.
    EXPECT_EQ(Object(index, 40)->x, 1.0f);
}

TEST_F(MapSaveMethodsTest, AMissingTemplateStopsAScriptButNotALoad) {
    // Outside a load the missing template raises, so the script ends at this call.
    EXPECT_FALSE(Run("M:NewObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Oak')"));
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Map Object Template not found \"Oak\""));

    SetScriptLoadInProgress(true);
    // During a load the failed call must still return something that accepts a field, because
    // setting LuaName on nil or false would raise and the last line would never run.
    const bool loaded = Run("O = M:NewDeadObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Oak')\n"
                            "O.LuaName = 'ignored'\n"
                            "B = M:NewEmptyBattalion('Tree', 1, 0, 0, 0, 2, 0, 0, 0)\n"
                            "after = 1");
    // The result is kept and load mode is switched off before anything is checked, so the flag is
    // not left on for other tests.
    SetScriptLoadInProgress(false);
    // The run succeeds although an error was captured: in load mode the problem is reported
    // without stopping the script.
    EXPECT_TRUE(loaded) << test::CapturedErrors::Last();
    EXPECT_EQ(Global("after"), 1.0f);
    // A template that is no battalion's is reported like a missing one.
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Battalion Template not found \"Tree\""));
    EXPECT_EQ(index.Size(), 0u);
}

TEST_F(MapSaveMethodsTest, ACorpseOfANonUnitTemplateIsRefusedLikeAMissingOne) {
    registry.AddTemplate(std::make_shared<SavedTemplate>("Lamp", GObjectKind::Light));
    registry.AddTemplate(std::make_shared<SavedTemplate>("Beacon", GObjectKind::Marker));
    // A plain, a light and a marker template are all registered, so the look-up by name succeeds
    // for each. It is their kind that gets them refused, with the same message as an unknown name.
    for (const char* name : {"Tree", "Lamp", "Beacon"}) {
        EXPECT_FALSE(
            Run(std::string("M:NewDeadObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, '") + name + "')"));
        EXPECT_THAT(test::CapturedErrors::Last(),
                    testing::HasSubstr(std::string("Map Object Template not found \"") + name + "\""));
        // The direct call is refused as well, so the kind is checked below the script method too
        // and C++ callers must expect null.
        EXPECT_EQ(map->NewDeadObject(registry.FindTemplate(name), 3, {1, 1, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0),
                  nullptr)
            << name;
    }
    SetScriptLoadInProgress(true);
    // The refusal follows the load rule for missing templates: the result accepts a field and the
    // script runs on to its last line.
    const bool loaded = Run("O = M:NewDeadObjectFromSave(2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree')\n"
                            "O.LuaName = 'ignored'\n"
                            "after = 1");
    SetScriptLoadInProgress(false);
    EXPECT_TRUE(loaded) << test::CapturedErrors::Last();
    EXPECT_EQ(Global("after"), 1.0f);
    EXPECT_EQ(map->NewDeadObject(registry.FindTemplate("Tree"), 3, {1, 1, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0),
              nullptr);
    // Neither the script calls nor the direct ones left an object behind under any ID.
    EXPECT_EQ(index.Size(), 0u);
}

TEST_F(MapSaveMethodsTest, AnEmptyBattalionNeedsALivingCreature) {
    // After the template name come four bytes of the battalion's ID and four of the creature's.
    // The first battalion asks for creature 9, the second for object 2, which is the tree.
    ASSERT_TRUE(Run("M:NewObjectFromSave(2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree')\n"
                    "A = M:NewEmptyBattalion('Squad', 1, 0, 0, 0, 9, 0, 0, 0)\n"
                    "B = M:NewEmptyBattalion('Squad', 1, 0, 0, 0, 2, 0, 0, 0)"))
        << test::CapturedErrors::Last();
    // No object 9; object 2 is no creature: nothing is made either time.
    EXPECT_TRUE(Run("if A == nil and B == nil then C = 1 end"));
    // A and B began as false, so this value proves that both calls really returned nil.
    EXPECT_EQ(Global("C"), 1.0f);
    // An unknown template raises, whereas an unusable creature with a good template only gives
    // nil.
    EXPECT_FALSE(Run("M:NewEmptyBattalion('Band', 1, 0, 0, 0, 2, 0, 0, 0)"));
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Battalion Template not found \"Band\""));
}

TEST_F(MapSaveMethodsTest, AnEmptyBattalionGathersTheSavedCreatureUnderTheSavedId) {
    BattalionServices services;
    // Takes the place of the corpse services for this test, because those record no battalions.
    test::InstallService(unit_services, &services);
    registry.AddTemplate(std::make_shared<SavedTemplate>("Soldier", false, true));
    // The creature's bytes 3 and 2 give 3 + 2 * 256 = 515, and the battalion's 5 and 1 give 5 +
    // 256 = 261. The creature must be made first, as the battalion call looks it up by that ID.
    const bool ran = Run("M:NewObjectFromSave(3, 2, 0, 0, 10, 10, 0, 0, 0, 0, 0, 'Soldier')\n"
                         "B = M:NewEmptyBattalion('Squad', 5, 1, 0, 0, 3, 2, 0, 0)");
    // The service is a local object, so it is withdrawn before the first ASSERT. An early return
    // would otherwise leave a pointer to a destroyed service for TearDown's map destruction.
    test::InstallService(unit_services, nullptr);
    ASSERT_TRUE(ran) << test::CapturedErrors::Last();
    // A battalion reaches scripts as a tagged value rather than a number, so Global would read it
    // as -1. The value is fetched whole, and its payload is the battalion's ID.
    const LuaValue battalion = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("B")));
    EXPECT_EQ(battalion.tag, ScriptClassTags.battalion);
    EXPECT_EQ(battalion.payload, 261u);
    ASSERT_EQ(services.records.size(), 1u);
    EXPECT_EQ(services.records[0]->id, 261u);
    // The saved creature is the single member, entered under its own combined ID.
    EXPECT_EQ(services.records[0]->members, std::vector<uint32_t>{515});
}

TEST_F(MapSaveMethodsTest, FlaresAreStoredByNameWithClampedPositionsAndATextureUse) {
    // The third and fourth arguments are the position, the fifth the size, then three colour parts
    // and a texture name. The first and last calls both lie outside the map, at x -10 and y 5000.
    ASSERT_TRUE(Run("M:AddMinimapFlare('Beacon', 2, -10, 5000, 64, 1, 0.5, 0.25, 'Art/Flare')\n"
                    "M:AddMinimapFlare('Beacon', 3, 100, 200, 32, 0, 1, 0, nil)\n"
                    "M:AddMinimapFlare('Camp', 1, -10, 5000, 8, 1, 1, 1, 'Art/Flare')"))
        << test::CapturedErrors::Last();
    const GMinimapFlareTable& flares = map->MinimapMarks().MinimapFlares();
    ASSERT_EQ(flares.size(), 2u);
    // The second Beacon replaced the first.
    const GMinimapFlare& beacon = flares.at("Beacon");
    EXPECT_EQ(beacon.x, 100.0f);
    EXPECT_EQ(beacon.size, 32.0f);
    // A nil texture name is accepted and leaves the flare without a texture.
    EXPECT_FALSE(beacon.texture);
    const GMinimapFlare& camp = flares.at("Camp");
    // Each coordinate is clamped by itself: x rises from -10 to 0 and y falls from 5000 to the
    // world's height.
    EXPECT_EQ(camp.x, 0.0f);
    EXPECT_EQ(camp.y, map->WorldHeight());
    EXPECT_EQ(camp.size, 8.0f);
    EXPECT_EQ((std::array<float, 3>{camp.red, camp.green, camp.blue}), (std::array<float, 3>{1, 1, 1}));
    ASSERT_TRUE(camp.texture);
    // The first Beacon used this texture too. A count of one shows that replacing that flare gave
    // its use back, leaving only Camp's; otherwise it would be two.
    EXPECT_EQ(camp.texture.Get()->useCount, 1u);
}

TEST_F(MapSaveMethodsTest, ViewTargetBoundsAreStoredAsGiven) {
    // The minimum x of 900 is larger than the maximum x of 100 on purpose: the four numbers are
    // neither sorted nor clamped.
    ASSERT_TRUE(Run("M:SetViewTargetBounds(900, 10.5, 100, 2000)"));
    const GMapViewState& view = map->ViewState;
    EXPECT_EQ((std::array<float, 4>{view.boundsMinX, view.boundsMinY, view.boundsMaxX, view.boundsMaxY}),
              (std::array<float, 4>{900, 10.5f, 100, 2000}));
}

TEST_F(MapSaveMethodsTest, ArgumentErrorsNameTheArgumentAndChangeNothing) {
    // Counts leave out the map before the colon. The case with both 'x' and the unknown 'Oak'
    // shows that types are checked before the template is looked up. The last case uses a dot, so
    // 5 stands where the map should be.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"M:NewObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0)",
         "Incorrect number of paramters wanted 12 or 13 got 11"},
        {"M:NewObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree', 0, 0)",
         "Incorrect number of paramters wanted 12 or 13 got 14"},
        {"M:NewObjectFromSave(1, 0, 0, 0, 'x', 1, 0, 0, 0, 0, 0, 'Oak')",
         "Paramter 5 incorrect type wanted Number"},
        {"M:NewDeadObjectFromSave(1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 5)",
         "Paramter 12 incorrect type wanted String"},
        {"M:NewEmptyBattalion('Squad', 1, 0, 0, 0, 2, 0, 0)", "Incorrect number of paramters wanted 9 got 8"},
        {"M:NewEmptyBattalion('Squad', 1, 0, 0, 0, 2, 0, 0, {})", "Paramter 9 incorrect type wanted Number"},
        {"M:AddMinimapFlare('F', 1, 0, 0, 1, 1, 1, 1)", "Incorrect number of paramters wanted 9 got 8"},
        {"M:AddMinimapFlare('F', 1, 0, 0, 1, 1, 1, 'red', nil)", "Paramter 8 incorrect type wanted Number"},
        {"M:AddMinimapFlare('F', 1, 0, 0, 1, 1, 1, 1, {})", "Paramter 9 incorrect type wanted String"},
        {"M:SetViewTargetBounds(0, 0, 1)", "Incorrect number of paramters wanted 4 got 3"},
        {"M:SetViewTargetBounds(0, 0, 1, true)", "Paramter 4 incorrect type wanted Number"},
        {"M.SetViewTargetBounds(5, 0, 0, 1, 1)", "wanted Map"},
    };
    // The starting bound is remembered rather than assumed, so the check at the end holds whatever
    // a new map begins with.
    const float boundsMaxX = map->ViewState.boundsMaxX;
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.call)) << c.call;
        EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr(c.message)) << c.call;
    }
    // All cases ran on the same map, so one check after the loop covers every rejected call.
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_TRUE(map->MinimapMarks().MinimapFlares().empty());
    EXPECT_EQ(map->ViewState.boundsMaxX, boundsMaxX);
}

TEST_F(MapSaveMethodsTest, NewObjectsTakeFreshIdsAndTheLocationsLevel) {
    // The saved object takes 40, so the next fresh IDs are 41 and 42. The second location leaves
    // out its level, and the third call passes nil as the optional last argument.
    ASSERT_TRUE(Run("M:NewObjectFromSave(40, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree')\n"
                    "O = M:NewObject({100.5, 200, 1}, 3, 1.5, 0.25, 0.5, 'Tree')\n"
                    "A = M:NewObject({10, 20}, 0, 0, 0, 0, 'Tree', nil)"))
        << test::CapturedErrors::Last();
    EXPECT_EQ(Global("O"), 41.0f);
    EXPECT_EQ(Global("A"), 42.0f);
    SavedObject* object = Object(index, 41);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ((std::array<float, 3>{object->x, object->y, object->Hover}),
              (std::array<float, 3>{100.5f, 200, 3}));
    EXPECT_EQ(object->MapLevel, 1);
    GVector3 forward, up;
    OrientationFromAngles(forward, up, 1.5f, 0.25f, 0.5f);
    EXPECT_EQ(object->Forward, forward);
    EXPECT_EQ(object->Upward, up);
    // A location without a level puts the object on level 0.
    EXPECT_EQ(Object(index, 42)->MapLevel, 0);
}

TEST_F(MapSaveMethodsTest, ObjectsBelowTheCursorReadTheirTableAndAskForTheirCover) {
    // PosY is text and there is no hover, so both read as 0 instead of raising. Spin is the first
    // of the three angles, and the two others stay 0.
    ASSERT_TRUE(Run("O = M:NewObjectBelowCursor({PosX = 30, PosY = 'far', MapLevel = 3.7, Spin = 1, "
                    "Width = 64, Length = 32}, 'Tree')"))
        << test::CapturedErrors::Last();
    SavedObject* object = Object(index, static_cast<uint32_t>(Global("O")));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ((std::array<float, 3>{object->x, object->y, object->Hover}), (std::array<float, 3>{30, 0, 0}));
    // Truncated, not clamped.
    EXPECT_EQ(object->MapLevel, 3);
    GVector3 forward, up;
    OrientationFromAngles(forward, up, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(object->Forward, forward);
    ASSERT_EQ(services.covered.size(), 1u);
    // Width and Length are not kept on the object by this call alone: they go to the unit services
    // with the new object, once.
    EXPECT_EQ(services.covered[0], (std::array<float, 3>{static_cast<float>(object->ID), 64, 32}));
}

TEST_F(MapSaveMethodsTest, NewBattalionsNeedABattalionTemplate) {
    // "Tree" is registered but is no battalion template, so it gets the message for a missing one.
    EXPECT_FALSE(Run("M:NewBattalion({1, 1}, 0, 'Tree', 1)"));
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Battalion Template not found \"Tree\""));
    EXPECT_FALSE(Run("M:NewObject({1, 1}, 0, 0, 0, 0, 'Oak')"));
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Map Object Template not found \"Oak\""));
    // The argument checks come before the template look-up.
    EXPECT_FALSE(Run("M:NewBattalion({1, 1}, 'north', 'Oak', 1)"));
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("Paramter 2 incorrect type wanted Number"));
    SetScriptLoadInProgress(true);
    // Both makers keep to the load rule: the object call returns something that accepts LuaName,
    // and the battalion call lets the script go on to set its last global.
    const bool loaded = Run("O = M:NewObject({1, 1}, 0, 0, 0, 0, 'Oak') O.LuaName = 'x'\n"
                            "B = M:NewBattalion({1, 1}, 0, 'Oak', 1) after = 1");
    SetScriptLoadInProgress(false);
    EXPECT_TRUE(loaded) << test::CapturedErrors::Last();
    EXPECT_EQ(Global("after"), 1.0f);
    EXPECT_EQ(index.Size(), 0u);
}

TEST_F(MapSaveMethodsTest, PointLightsTakeTheirColourAndATwentiethOfTheIntensity) {
    // NewPointLight takes no template name, so the template for its light has to be in the
    // registry before the script runs.
    registry.AddTemplate(std::make_shared<GLightObjectTemplate>("Light-Point Light"));
    // The tree under ID 7 makes the light's ID predictable. The light's arguments are location,
    // hover, intensity and colour, and nothing is returned here to find it by.
    ASSERT_TRUE(Run("M:NewObjectFromSave(7, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 'Tree')\n"
                    "M:NewPointLight({50, 60}, 4, 60, {0.25, 0.5, 1})"))
        << test::CapturedErrors::Last();
    // The first fresh ID after 7.
    GMapObjectBase* found = index.Find(8);
    ASSERT_NE(found, nullptr);
    GLightObject* light = found->As<GLightObject>();
    ASSERT_NE(light, nullptr);
    // 60 divided by 20 is 3.
    EXPECT_EQ(light->Intensity, 3.0f);
    EXPECT_EQ(light->Color, (std::array<float, 3>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ((std::array<float, 3>{light->x, light->y, light->Hover}), (std::array<float, 3>{50, 60, 4}));
    // No angles were given, so the light faces along the x axis.
    EXPECT_EQ(light->Forward, (GVector3{1, 0, 0}));
}

} // namespace
} // namespace map_test
