// Copying another stored scenario's first map: objects turned about the source centre under fresh
// IDs, the switches the object members run under, the path-map change, folder and archive sources,
// sources refused before anything changes, the two script methods, the include rule of copied
// members and the script names copied objects drop or keep.
#include "map_script_class_fixture.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "map/g_map_copy.h"
#include "map/map_copy_source.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/light_script.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/object_orientation.h"
#include "path/gpathmap.h"
#include "raster/g_texture.h"
#include "script/compiler_test_support.h"
#include "script/global_state.h"
#include "script/script_test_support.h"
#include "stx/memfile.h"
#include "stx/zip_writer.h"
#include "support/installed_service.h"
#include "support/log_lines.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace map_test {
namespace {

// Whole scenarios are copied here: terrain is stamped and the object cell scripts are run against
// a live target map. Tests write a source as a folder or archive, then start the copy directly or
// through the script methods. A cell's NewObj call goes through the registered template to make a
// CopiedObject, which the tests find again through the shared index, while Probe records the
// switches in force at that moment. The last fixture replaces the plain trees with real lights,
// whose names pass through the script members.
class CopiedObject : public GMapObjectBase {
public:
    CopiedObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                 const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up)
        : GMapObjectBase(GObjectKind::Plain, map, objectTemplate, id, location.x, location.y,
                         location.walkLevel, hover, forward, up) {}
    // Linking, unlinking and marking have to name the same cell list; the lights list serves for
    // these plain objects.
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.lights, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.lights, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.lights); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    // Leaves exactly one value, the ID as a number, so that script variables such as O have
    // something to hold without a script class for this type.
    void PushToScript(LuaState& state) override { state.Push(LuaValue::Number(static_cast<float>(ID))); }
    void SetRenderPosition(float, float, float) override {}
};

class CopiedTemplate : public GMapObjectBaseTemplate {
public:
    explicit CopiedTemplate(const std::string& name) : GMapObjectBaseTemplate(GObjectKind::Plain, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new CopiedObject(map, *this, id, location, hover, forward, up);
    }
};

// What the object members saw while they ran, recorded by the global Probe().
struct Switches {
    // The starting values differ from what a copy must show, -1 included, so a record left at its
    // defaults would not pass.
    int mapCopyActive = -1;
    bool scriptLoad = false, ignoreNames = false, creationAtOnce = true, placementActive = false;
};
// A registered script function gets only the state, so the map and the records are reached through
// globals. probedMap must name a live map whenever a member can call Probe.
GAIMap* probedMap = nullptr;
std::vector<Switches> probes;

int Probe(LuaState*) {
    probes.push_back({probedMap->MapCopyActive, ScriptLoadInProgress(), IgnoreScriptNames(),
                      CreationSwitchTop(), probedMap->PlacementTransform.active != 0});
    return 0;
}

// Each cell script starts with these lines: they bind the map's creation methods to globals, so
// that the object lines can call NewObj with the map as its first argument.
const std::string Header = "var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
                           "NewDObj=M.NewDeadObjectFromSave\n";

using Members = std::vector<std::pair<std::string, std::string>>;

// A 64 x 32 source (4 x 2 object cells): a tree with saved ID 5 at the source origin facing spin 0
// in cell (0, 0), a failing member in cell (1, 0), a tree at (2048, 1024) in cell (3, 1); the other
// cells hold only their header, except cell (2, 1), which is missing.
Members SourceMembers() {
    // The terrain member comes first and the cells follow row by row, so tests can address members
    // by position: 0 is the terrain, 1 to 4 are the cells of row 0, and 5 is cell (0, 1).
    Members members{{"MapBin0.map", MapBinBytes("Piece", 64, 32)}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            std::string text = Header;
            // Only this cell calls Probe, so a copy that runs its members once leaves exactly one
            // record, taken after the tree was requested.
            if (x == 0 && y == 0) text += "O=NewObj(M,5,0,0,0,0,0,0,0,0,0,0,\"Tree\")\r\nProbe()\r\n";
            if (x == 1 && y == 0) text += "NoSuchFunction()\r\n";
            if (x == 3 && y == 1) text += "O=NewObj(M,6,0,0,0,2048,1024,0,0,0,0,0,\"Tree\")\r\n";
            if (x == 2 && y == 1) continue;
            members.emplace_back("MapObject0_" + std::to_string(x) + "_" + std::to_string(y) + ".txt", text);
        }
    return members;
}

void WriteFolder(const std::string& path, const Members& members) {
    std::filesystem::create_directories(path);
    // Binary mode keeps the terrain bytes as they are. Files are replaced by name, and others
    // already in the folder stay.
    for (const auto& [name, bytes] : members)
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
}

void WriteZip(const std::string& path, const Members& members) {
    stx::zip::archive_writer archive(path, false);
    for (const auto& [name, bytes] : members)
        archive.add_member(name, bytes);
    ASSERT_TRUE(archive.close());
}

class MapCopyTest : public MapScriptClassTest {
protected:
    // The base fixture comes first, since it provides the script state and the registry used
    // below. The map's context must carry the index, because that is where the tests look for the
    // copied objects.
    void SetUp() override {
        MapScriptClassTest::SetUp();
        registry.AddTemplate(std::make_shared<CopiedTemplate>("Tree"));
        state.RegisterGlobalFunction("Probe", &Probe);
        DeclareGlobals({"O", "C", "NewObj", "NewDObj", "M", "R"});
        GMapContext context = DefaultContext();
        context.objectIndex = &index;
        map = std::make_unique<GAIMap>(context, 0, "Target", 256, 256);
        probedMap = map.get();
        probes.clear();
        SetMapGlobal("M", map.get());
    }
    // The map goes first, while the script state and the index are still there for the objects it
    // takes down with it.
    void TearDown() override {
        map.reset();
        probedMap = nullptr;
        MapScriptClassTest::TearDown();
    }
    // The centre is cell (100, 100), which is 3200 units each way at 32 units a cell, and all
    // three grids are copied.
    bool Copy(const std::string& name, int32_t q, bool keepNames = false, bool update = true) {
        return MapCopyInto(*map, state, name, q, 100, 100, true, true, true, keepNames, update);
    }
    std::vector<CopiedObject*> Objects() {
        std::vector<CopiedObject*> out;
        // The order is that of the index. Objects of another type, such as real lights, would come
        // out as null pointers.
        index.ForEach([&](GMapObjectBase* object) { out.push_back(dynamic_cast<CopiedObject*>(object)); });
        return out;
    }

    // The number a script left in the global, or -1 when it holds no number.
    float Number(const char* name) {
        const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name)));
        return value.IsNumber() ? value.AsNumber() : -1.0f;
    }

    // Declared before the map and so destroyed after it, as the map's context points at it.
    GObjectIDIndex index;
    std::unique_ptr<GAIMap> map;
};

TEST_F(MapCopyTest, ObjectsAreTurnedAboutTheSourceCentreUnderFreshIds) {
    WriteFolder("Piece.twkscn", SourceMembers());
    // The saved IDs are taken on the target.
    for (const uint32_t id : {5u, 6u})
        map->NewObject(state, registry.FindTemplate("Tree"), id, {10.0f, 10.0f, 0}, 0, {1, 0, 0}, {0, 0, 1},
                       0);
    GVector3 forward, up;
    OrientationFromAngles(forward, up, 0.0f, 0.0f, 0.0f);
    struct Case {
        int32_t q;
        std::array<float, 2> origin, farPoint; // where source points (0, 0) and (2048, 1024) land
        std::array<float, 2> facing;           // the source forward turned
    };
    // The source's centre is (1024, 512) and maps to (3200, 3200). For q = 1 an offset (dx, dy)
    // becomes (-dy, dx): the origin's (-1024, -512) turns into (512, -1024) and lands on (3712,
    // 2176). The facing takes the same turn without the shift.
    for (const Case& c : {Case{0, {2176, 2688}, {4224, 3712}, {forward[0], forward[1]}},
                          Case{1, {3712, 2176}, {2688, 4224}, {-forward[1], forward[0]}},
                          Case{2, {4224, 3712}, {2176, 2688}, {-forward[0], -forward[1]}},
                          Case{-1, {2688, 4224}, {3712, 2176}, {forward[1], -forward[0]}}}) {
        // Copies pile up on one map through the loop, so the objects present beforehand are noted
        // and the new ones are those not among them.
        std::vector<GMapObjectBase*> before;
        index.ForEach([&](GMapObjectBase* object) { before.push_back(object); });
        ASSERT_TRUE(Copy("Piece", c.q)) << c.q;
        std::vector<CopiedObject*> made;
        for (CopiedObject* object : Objects())
            if (std::find(before.begin(), before.end(), object) == before.end()) made.push_back(object);
        ASSERT_EQ(made.size(), 2u) << c.q;
        for (CopiedObject* object : made)
            EXPECT_GT(object->ID, 6u);
        // made[0] is the tree of cell (0, 0) and made[1] that of cell (3, 1), which relies on the
        // index listing the earlier creation first.
        EXPECT_EQ(made[0]->x, c.origin[0]) << c.q;
        EXPECT_EQ(made[0]->y, c.origin[1]) << c.q;
        EXPECT_EQ(made[1]->x, c.farPoint[0]) << c.q;
        EXPECT_EQ(made[1]->y, c.farPoint[1]) << c.q;
        EXPECT_NEAR(made[0]->Forward[0], c.facing[0], 1e-6f) << c.q;
        EXPECT_NEAR(made[0]->Forward[1], c.facing[1], 1e-6f) << c.q;
        EXPECT_EQ(made[0]->CurrentCell, &map->CellAt(c.origin[0], c.origin[1])) << c.q;
    }
    // The objects that held the saved IDs before the copies are still there.
    EXPECT_EQ(index.Find(5)->x, 10.0f);
    EXPECT_EQ(index.Find(6)->x, 10.0f);
    // The failing member was reported under its own name, and the copy went on past it.
    EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr("MapObject0_1_0.txt"));
    EXPECT_TRUE(test::LogHas("MapCopy: \"Piece.twkscn\" has no MapObject0_2_1.txt"));
}

TEST_F(MapCopyTest, MembersRunUnderTheCopySwitchesWhichAreUndoneAfterwards) {
    WriteFolder("Piece.twkscn", SourceMembers());
    for (const bool keepNames : {false, true}) {
        probes.clear();
        ASSERT_TRUE(Copy("Piece", 1, keepNames));
        ASSERT_EQ(probes.size(), 1u);
        const Switches& during = probes[0];
        EXPECT_EQ(during.mapCopyActive, 1);
        EXPECT_TRUE(during.scriptLoad);
        EXPECT_EQ(during.ignoreNames, !keepNames);
        // Creation is put off while members run, so new objects sit in the queue until the copy
        // completes them.
        EXPECT_FALSE(during.creationAtOnce);
        EXPECT_TRUE(during.placementActive);

        EXPECT_EQ(map->MapCopyActive, 0);
        EXPECT_FALSE(ScriptLoadInProgress());
        EXPECT_FALSE(IgnoreScriptNames());
        EXPECT_TRUE(CreationSwitchTop());
        // The transform must return to identity and not merely be switched off: a is 1 and the
        // shift tx is 0.
        EXPECT_EQ(map->PlacementTransform.active, 0);
        EXPECT_EQ(map->PlacementTransform.a, 1.0f);
        EXPECT_EQ(map->PlacementTransform.tx, 0.0f);
        // The creations waited for the copy and were completed by it.
        EXPECT_TRUE(map->ObjectQueues().PendingCreations().empty());
    }
}

TEST_F(MapCopyTest, ThePathMapGetsTheStampedAreaUnlessAskedNotTo) {
    WriteFolder("Piece.twkscn", SourceMembers());
    const std::list<GPathMapChange>& queued = map->PathMap()->queued_changes();
    const size_t before = queued.size();
    ASSERT_TRUE(Copy("Piece", 1, false, false));
    EXPECT_EQ(queued.size(), before);
    ASSERT_TRUE(Copy("Piece", 1, false, true));
    ASSERT_EQ(queued.size(), before + 1);
    // The change is given in world units, 32 per cell. The odd turn makes the area 32 by 64 cells
    // from (84, 68), so it runs from (2688, 2176) to (3712, 4224).
    const path_world_rect& area = queued.back().area;
    EXPECT_EQ((std::array<float, 4>{area.min_x, area.min_y, area.max_x, area.max_y}),
              (std::array<float, 4>{32 * 84, 32 * 68, 32 * 116, 32 * 132}));
}

// Far below 0 the copy's unit positions overflowed 32 bits (undefined behaviour the sanitizer stops).
TEST_F(MapCopyTest, ACentreFarBelowTheMapStampsNothing) {
    WriteFolder("Piece.twkscn", SourceMembers());
    // Taken by value, because the call must leave the map's rectangle as it was. A centre of -3e9
    // units is cell -93750000, which fits 32 bits, but its position in units is below -2147483648.
    const GTerrainRect dirty = map->DirtyTerrainRect;
    ASSERT_TRUE(Run("R = M:MapCopy('Piece', 0, -1e30, -3e9, false, true, true, true, true)"))
        << test::CapturedErrors::Last();
    const LuaValue answer = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("R")));
    EXPECT_TRUE(answer.IsTrue());
    EXPECT_EQ(map->DirtyTerrainRect.minX, dirty.minX);
    EXPECT_EQ(map->DirtyTerrainRect.maxX, dirty.maxX);
    EXPECT_EQ(map->DirtyTerrainRect.minY, dirty.minY);
    EXPECT_EQ(map->DirtyTerrainRect.maxY, dirty.maxY);
}

TEST_F(MapCopyTest, AnArchiveSourceCopiesAsAFolderDoes) {
    const Members members = SourceMembers();
    WriteZip("Piece.twkscn", members);
    ASSERT_TRUE(Copy("Piece", 1));
    // Source vertex (0, 0) lands on (116, 68); its elevation is the member's first two grid bytes.
    const std::string& bin = members[0].second;
    // The grids start at byte 17: 4 of name length, 5 of name and 8 of size. Each byte is made
    // unsigned before it is joined, or a high bit in the low byte would spread over the upper one.
    const int16_t first = static_cast<int16_t>(uint8_t(bin[17]) | (uint8_t(bin[18]) << 8));
    EXPECT_EQ(map->GetElevation(116, 68), first);
    const std::vector<CopiedObject*> made = Objects();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ((std::array<float, 2>{made[0]->x, made[0]->y}), (std::array<float, 2>{3712, 2176}));
    EXPECT_EQ(probes.size(), 1u);
}

// Flips the CRC that the central directory holds for the member, so reading it fails its check.
void DamageZipMember(const std::string& path, const std::string& member) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The name occurs in the member's local header and again in the central directory near the
    // end, so the last match is the directory's.
    const size_t name = bytes.rfind(member);
    ASSERT_NE(name, std::string::npos);
    // A directory entry holds its CRC at offset 16 and its name at offset 46, so the CRC's first
    // byte lies 30 before the name. An exclusive or with a non-zero value is certain to change it.
    bytes[name - 30] = static_cast<char>(bytes[name - 30] ^ 0x5a);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(MapCopyTest, ARefusedOrFaultySourceChangesNothing) {
    Members members = SourceMembers();
    WriteFolder("Sub/Piece.twkscn", members);
    Members shortBin = members;
    shortBin[0].second.pop_back();
    WriteFolder("Short.twkscn", shortBin);
    Members wrongSize = members;
    wrongSize[0].second = MapBinBytes("Piece", 64, 32, 29); // a body too short for the size
    WriteFolder("Sized.twkscn", wrongSize);
    WriteZip("Damaged.twkscn", members);
    // The damaged member is the last cell, after a cell that would create a tree, so refusing it
    // with nothing created requires the members to be checked before the first one runs.
    DamageZipMember("Damaged.twkscn", "MapObject0_3_1.txt");
    const std::string absolute = (std::filesystem::current_path() / "Sub" / "Piece").string();
    // Shows that a nested relative name is accepted, so the refusals of the other spellings of
    // Sub/Piece below are due to the name itself.
    ASSERT_TRUE(Copy("Sub/Piece", 0)); // the source itself is sound
    // Destroying the map removes its objects from the index, which gives the loop an empty index
    // to start from.
    map = nullptr;
    ASSERT_EQ(index.Size(), 0u);
    GMapContext context = DefaultContext();
    context.objectIndex = &index;
    for (const std::string& name :
         {std::string("Missing"), std::string("Sub/../Sub/Piece"), absolute, std::string("Sub//Piece"),
          std::string("./Sub/Piece"), std::string("C:Sub/Piece"), std::string(""), std::string("Short"),
          std::string("Sized"), std::string("Damaged")}) {
        // A fresh map for each name keeps one case from hiding a change made by another, and
        // probedMap has to follow it.
        map = std::make_unique<GAIMap>(context, 0, "Target", 256, 256);
        probedMap = map.get();
        probes.clear();
        map->DirtyTerrainRect = {};
        const std::vector<int16_t> elevation(map->Elevations().begin(), map->Elevations().end());
        const size_t queued = map->PathMap()->queued_changes().size();
        EXPECT_FALSE(Copy(name, 1)) << name;
        EXPECT_EQ(std::vector<int16_t>(map->Elevations().begin(), map->Elevations().end()), elevation)
            << name;
        EXPECT_TRUE(map->DirtyTerrainRect.IsEmpty()) << name;
        EXPECT_EQ(map->PathMap()->queued_changes().size(), queued) << name;
        EXPECT_EQ(index.Size(), 0u) << name;
        EXPECT_TRUE(probes.empty()) << name;
        EXPECT_EQ(map->MapCopyActive, 0) << name;
    }
    EXPECT_TRUE(test::LogHas("MapCopy: \"Damaged.twkscn\" has a damaged MapObject0_3_1.txt"));
    EXPECT_TRUE(test::LogHas("MapCopy: \"Sub/../Sub/Piece\" is not a relative name"));
}

TEST_F(MapCopyTest, TheScriptMethodsCheckTheirArgumentsLogAndAnswer) {
    WriteFolder("Piece.twkscn", SourceMembers());
    const size_t queued = map->PathMap()->queued_changes().size();
    // q is logged as an unsigned number, so -1 appears as 4294967295 in the line checked below.
    ASSERT_TRUE(Run("R = M:MapCopy_NoPathUpdate('Piece', -1, 3200.5, 3231, false, true, true, false, true)"))
        << test::CapturedErrors::Last();
    EXPECT_EQ(map->PathMap()->queued_changes().size(), queued);
    // q = -1 turns as 3: source (0, 0) lands on (2688, 4224); cell (100, 100) from 3200.5 and 3231.
    ASSERT_EQ(Objects().size(), 2u);
    EXPECT_EQ(Objects()[0]->x, 2688.0f);
    EXPECT_EQ(Objects()[0]->y, 4224.0f);
    // Names kept: the members ran without dropping script names.
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FALSE(probes[0].ignoreNames);
    // A source that cannot be found is not a script error: the call completes and answers false.
    ASSERT_TRUE(Run("R = M:MapCopy('Nowhere', 5, 1, 2, true, false, false, false, false)"));
    const LuaValue answer = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("R")));
    EXPECT_EQ(answer.tag, LuaTagBoolean);
    EXPECT_FALSE(answer.IsTrue());
    EXPECT_TRUE(
        test::LogHas("MapCopy_NoPathUpdate(Piece,4294967295,3200.5,3231,false,true,true,false,true)"));
    EXPECT_TRUE(test::LogHas("MapCopy(Nowhere,5,1,2,true,false,false,false,false)"));

    // The methods want nine arguments after the map: a name, three numbers and five booleans. A
    // wrong type is refused rather than converted, so 0 does not pass for a boolean.
    const struct {
        const char* call;
        const char* error;
    } refused[] = {
        {"M:MapCopy('Piece', 0, 1, 2, true, true, true, true)",
         "Incorrect number of paramters wanted 9 got 8"},
        {"M:MapCopy(1, 0, 1, 2, true, true, true, true, true)", "String"},
        {"M:MapCopy('Piece', 'x', 1, 2, true, true, true, true, true)", "Number"},
        {"M:MapCopy_NoPathUpdate('Piece', 0, 1, 2, true, true, true, true, 0)", "Boolean"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(Run(c.call)) << c.call;
        EXPECT_THAT(test::CapturedErrors::Last(), testing::HasSubstr(c.error)) << c.call;
    }
    EXPECT_EQ(Objects().size(), 2u);
}

TEST_F(MapCopyTest, CopiedMembersIncludeOnlyFilesInsideTheResourceTree) {
    // Every name is there to open: only the copy's rule refuses the two that leave the tree.
    const std::string inside = "Scripts/inc.fus", absolute = "/tmp/inc.fus",
                      climbing = "Piece.twkscn/../Scripts/inc.fus";
    // The opener serves from memory and records the names it opens, so a name refused beforehand
    // leaves no trace there.
    test::MemoryFiles files(*state.global);
    for (const std::string& name : {inside, absolute, climbing})
        files.Add(name, "ran = ran + 1\n");
    Members members = SourceMembers();
    // Cells (2, 0), (3, 0) and (0, 1), after the MapBin member.
    members[3].second = Header + "#include \"" + inside + "\"\n";
    members[4].second = Header + "#include \"" + absolute + "\"\n";
    // Climbs out of the source folder through a parent step. The path leads to the very file that
    // is accepted under its direct name, so the refusal rests on the spelling.
    members[5].second = Header + "#include \"" + climbing + "\"\n";
    WriteFolder("Piece.twkscn", members);
    DeclareGlobals({"ran"});
    ASSERT_TRUE(Run("ran = 0"));
    test::CapturedErrors::texts().clear();

    ASSERT_TRUE(Copy("Piece", 0));
    const std::vector<std::string>& errors = test::CapturedErrors::texts();
    for (const std::string& refused : {absolute, climbing})
        EXPECT_NE(std::find(errors.begin(), errors.end(),
                            "Couldn't Open File \"" + refused + "\": not a name inside the resource tree"),
                  errors.end())
            << refused << ": " << testing::PrintToString(errors);
    EXPECT_EQ(test::MemoryFiles::opened(), std::vector<std::string>{inside});
    EXPECT_EQ(Number("ran"), 1.0f);
    // The refused members stopped alone: the other cells' objects were copied.
    EXPECT_EQ(Objects().size(), 2u);
    // Outside a copy the state's own opener decides again.
    ASSERT_TRUE(Run("--\n#include \"" + absolute + "\"\n")) << test::CapturedErrors::Last();
    EXPECT_EQ(Number("ran"), 2.0f);
}

// Real lights with the shared members, written by the map's own writers: a copied "O.ScriptName="
// line goes through the member scripts set and the global Objects table.
class NamedMapCopyTest : public MapCopyTest {
protected:
    void SetUp() override {
        MapCopyTest::SetUp();
        // The service points at a member of this fixture, so TearDown has to remove it before the
        // fixture goes.
        test::InstallService(script_world, &world);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_Light(state);
        DeclareGlobals({"Objects", "L", "X"});
        ASSERT_TRUE(Run("Objects = {} NewLightObjectTemplate('Lamp')")) << test::CapturedErrors::Last();
    }
    void TearDown() override {
        test::InstallService(script_world, nullptr);
        MapCopyTest::TearDown();
    }
    // A 64 x 32 scenario "Piece" in folder form: a light named "Gate" at (100, 50) and an unnamed one
    // in another cell, written as a save writes them.
    void WriteNamedSource() {
        // The source gets its own index, so its lights and their IDs 7 and 8 do not mix with the
        // target's. Declared before the source map, it also outlives it.
        GObjectIDIndex sourceIndex;
        GMapContext context = DefaultContext();
        context.objectIndex = &sourceIndex;
        GAIMap source(context, 0, "Piece", 64, 32);
        // The script members work on the index that world holds, so it must be the source's while
        // the light is named.
        world.SetIndex(&sourceIndex);
        GMapObjectBaseTemplate* lamp = registry.FindTemplate("Lamp");
        GMapObjectBase* gate = source.NewObject(state, lamp, 7, {100, 50, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
        source.NewObject(state, lamp, 8, {1600, 700, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
        gate->PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("L")), state.ValueAt(-1));
        state.SetTopIndex(0);
        ASSERT_TRUE(Run("L.ScriptName = 'Gate' L = nil")) << test::CapturedErrors::Last();

        Members members;
        auto writer = std::make_shared<stx::memfile::writer>();
        source.WriteBinary(writer);
        members.emplace_back("MapBin0.map", std::string(writer->bytes().begin(), writer->bytes().end()));
        // 64 by 32 cells make 4 by 2 object cells of 512 units, so the light at (1600, 700) falls
        // in cell (3, 1).
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                std::ostringstream cell;
                source.WriteObjectScriptHeader(x, y, cell, false);
                members.emplace_back("MapObject0_" + std::to_string(x) + "_" + std::to_string(y) + ".txt",
                                     cell.str());
            }
        // Without this line in the source, the test of dropped names would pass with nothing to
        // drop.
        EXPECT_NE(members[1].second.find("O.ScriptName=\"Gate\""), std::string::npos) << members[1].second;
        WriteFolder("Piece.twkscn", members);
        // The source's objects go with it; the copy starts from an empty Objects table.
        ASSERT_TRUE(Run("Objects = {}"));
        // Back to the target's index before sourceIndex goes out of scope, so world is not left
        // pointing at a dead one.
        world.SetIndex(&index);
    }
    bool True(const char* name) {
        return state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name))).IsTrue();
    }
    size_t NamedObjects() {
        size_t named = 0;
        index.ForEach([&](GMapObjectBase* object) { named += !object->LuaName.IsEmpty(); });
        return named;
    }

    GMapObjectScriptWorld world{&index, &registry};
};

TEST_F(NamedMapCopyTest, CopiedObjectsDropTheirScriptNamesUnlessAskedToKeepThem) {
    WriteNamedSource();
    ASSERT_TRUE(Run("X = M:MapCopy('Piece', 0, 3200, 3200, false, true, true, true, false)"))
        << test::CapturedErrors::Last();
    EXPECT_TRUE(True("X"));
    ASSERT_TRUE(Run("X = Objects.Gate == nil"));
    EXPECT_TRUE(True("X"));
    EXPECT_EQ(index.Size(), 2u);
    EXPECT_EQ(NamedObjects(), 0u);

    ASSERT_TRUE(Run("X = M:MapCopy('Piece', 0, 3200, 3200, false, true, true, true, true)"))
        << test::CapturedErrors::Last();
    EXPECT_TRUE(True("X"));
    EXPECT_EQ(index.Size(), 4u);
    EXPECT_EQ(NamedObjects(), 1u);
    // The name names the new light, placed about the target centre (cell 100, 100).
    ASSERT_TRUE(Run("X = Objects.Gate.PosX")) << test::CapturedErrors::Last();
    // The light lies 1024 - 100 = 924 units short of the source centre in x, so it stands at 3200
    // - 924 = 2276.
    EXPECT_EQ(Number("X"), 3200.0f - 1024.0f + 100.0f);
    EXPECT_FALSE(IgnoreScriptNames());
}

} // namespace
} // namespace map_test
