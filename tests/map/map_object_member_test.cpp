// The MapObject member of one object cell: every list of the cell in its order, each list in the
// order its objects were linked, the creation line of each kind with or without its owner, unsaved
// objects left out, and the member run on another map writing the same member again.
#include "map_script_class_fixture.h"

#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "objects/map_object_script_world.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

#include <array>
#include <sstream>

namespace map_test {
namespace {

// An object of any kind, filed in the list of its kind and owner.
class FiledObject : public ListedObject {
public:
    FiledObject(GObjectKind kind, GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                int32_t player)
        : ListedObject(kind, map, objectTemplate, id, location.x, location.y, location.walkLevel, hover,
                       forward, up),
          player_(player) {}
    // The owner is kept in this class, as the base constructor is not given it.
    int32_t GetPlayer() const override { return player_; }

private:
    // Dead objects, lights and particle effects go to lists the whole cell shares; buildings,
    // creatures and BIs go to their owner's. Any other kind lands in unitObjects.
    GMapCellList& List(GMapCell& cell) const override {
        // Taken before the kind is looked at, so player_ must be a valid slot even for a kind
        // without an owner; Place passes 0 for those.
        GMapCellPlayerLists& owner = cell.players[static_cast<size_t>(player_)];
        if (Is(GObjectKind::DeadObject)) return cell.deadObjects;
        if (Is(GObjectKind::Light)) return cell.lights;
        if (Is(GObjectKind::ParticleEffect)) return cell.particleEffects;
        if (Is(GObjectKind::Building)) return owner.buildings;
        if (Is(GObjectKind::Creature)) return owner.creatures;
        if (Is(GObjectKind::BI)) return owner.BIs;
        return cell.unitObjects;
    }
    int32_t player_;
};

class FiledTemplate : public GMapObjectBaseTemplate {
public:
    FiledTemplate(const std::string& name, GObjectKind kind) : GMapObjectBaseTemplate(kind, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    // The object takes its kind from the template, which decides the list it is filed in.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        return new FiledObject(Kind(), map, *this, id, location, hover, forward, up, player);
    }
};

// Corpses of unit templates are dead objects of their owner.
class CorpseServices : public test::MapUnitServices {
public:
    GMapObjectBase* MakeDeadObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                   const GMapLocation& location, float hover, const GVector3& forward,
                                   const GVector3& up, int32_t player) override {
        // The kind is DeadObject whatever the template's own is, so a dead Archer is filed with
        // the dead while its template still names it Archer.
        return new FiledObject(GObjectKind::DeadObject, map, objectTemplate, id, location, hover, forward, up,
                               player);
    }
};

// Players 0 to 8 as stand-ins: only their addresses cross into scripts.
class PlayerWorld : public GMapObjectScriptWorld {
public:
    using GMapObjectScriptWorld::GMapObjectScriptWorld;
    bool ScenarioLoaded() override { return true; }
    // Slot 2 gives the address of players[2], and a slot above 8 gives null. The pointer must
    // never be read through, since an int lies behind it.
    GPlayer* Player(uint32_t slot) override {
        return slot < players.size() ? reinterpret_cast<GPlayer*>(&players[slot]) : nullptr;
    }
    // The reverse of Player: the distance from the start of the array is the slot. It holds only
    // for a pointer that Player gave out.
    uint32_t PlayerSlot(const GPlayer& player) override {
        return static_cast<uint32_t>(reinterpret_cast<const int*>(&player) - players.data());
    }
    std::array<int, 9> players{};
};

class MapObjectMemberTest : public MapScriptClassTest {
protected:
    // The services are members of this fixture and are installed by address, so TearDown has to
    // take them out again before they are destroyed.
    void SetUp() override {
        MapScriptClassTest::SetUp();
        test::InstallService(unit_services, &corpses);
        test::InstallService(script_world, &world);
        for (const auto& [name, kind] :
             {std::pair{"Rock", GObjectKind::UnitObject}, std::pair{"Wall", GObjectKind::BI},
              std::pair{"Keep", GObjectKind::Building}, std::pair{"Archer", GObjectKind::Creature},
              std::pair{"Lamp", GObjectKind::Light}, std::pair{"Smoke", GObjectKind::ParticleEffect}})
            registry.AddTemplate(std::make_shared<FiledTemplate>(name, kind));
        DeclareGlobals({"O", "C", "NewObj", "NewDObj", "M", "CurMap"});
    }
    void TearDown() override {
        // The maps go first, while the services and the base fixture they were made under are
        // still in place.
        first.reset();
        second.reset();
        test::InstallService(script_world, nullptr);
        test::InstallService(unit_services, nullptr);
        MapScriptClassTest::TearDown();
    }
    // Each map gets an index of its own, so the same ids can exist in both maps at once.
    std::unique_ptr<GAIMap> IndexedMap(GObjectIDIndex& objects) {
        GMapContext context = DefaultContext();
        context.objectIndex = &objects;
        return std::make_unique<GAIMap>(context, 0, "Cells", 32, 32);
    }
    // Fills the first map only; the second gets its objects from the scripts that are run.
    GMapObjectBase* Place(const char* name, uint32_t id, float x, float y, int32_t player = 0,
                          int32_t level = 0, float hover = 0.0f) {
        return first->NewObject(state, registry.FindTemplate(name), id, {x, y, level}, hover, {1, 0, 0},
                                {0, 0, 1}, player);
    }
    static std::string Written(GAIMap& map, uint32_t column, uint32_t row) {
        std::ostringstream out;
        map.WriteObjectScriptHeader(column, row, out, false);
        return out.str();
    }

    CorpseServices corpses;
    // Declared before the world and the maps that hold their addresses, and so destroyed after
    // them.
    GObjectIDIndex firstIndex, secondIndex;
    PlayerWorld world{&firstIndex, &registry};
    std::unique_ptr<GAIMap> first, second;
};

// The lines that open a member, and all there is for an empty cell. They end in \n but the object
// lines in \r\n, and the comparison is exact.
const std::string Header = "var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\nNewObj=M.NewObjectFromSave\n"
                           "NewDObj=M.NewDeadObjectFromSave\n";

TEST_F(MapObjectMemberTest, ACellWritesEveryListInOrderAndRunsBackToTheSameMember) {
    first = IndexedMap(firstIndex);
    // Linked out of the written order, and two of a list each, so both orders show.
    Place("Lamp", 20, 100, 100);
    // The id is written as four bytes, lowest first: 0x04030201 becomes 1,2,3,4, and a small id
    // such as 13 becomes 13,0,0,0.
    Place("Archer", 0x04030201u, 300.25f, 40, 2, 1, 2.5f);
    Place("Smoke", 30, 50, 60);
    Place("Keep", 11, 200, 200, 2);
    Place("Wall", 10, 150, 150, 2);
    Place("Rock", 1, 10, 20);
    // Lies in the first cell between two lamps that are saved, so the expected text goes from 20
    // straight to 22.
    Place("Lamp", 21, 110, 120)->Flags |= GMapObjectFlags::NoSave;
    Place("Wall", 12, 160, 160, 8);
    // Linked after objects of players 2 and 8 but written before them, as the owners come in slot
    // order. 500 is still below 512, the width of an object cell.
    Place("Archer", 13, 500, 500, 1);
    Place("Rock", 2, 12, 22, 0, 0, -1.5f);
    Place("Lamp", 22, 120, 130);
    first->NewDeadObject(registry.FindTemplate("Archer"), 40, {70, 80, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, 3);
    Place("Lamp", 23, 600, 100); // the next cell across

    // Unit objects come first, then the owners' lists by player, with BIs, buildings and creatures
    // in that order for player 2. Lights, particle effects and the dead follow. The owner ends the
    // line for BIs, buildings, creatures and the dead; the other kinds have none.
    const std::string expected = Header + "O=NewObj(M,1,0,0,0,10,20,0,0,0,0,0,\"Rock\")\r\n"
                                          "O=NewObj(M,2,0,0,0,12,22,0,-1.5,0,0,0,\"Rock\")\r\n"
                                          "O=NewObj(M,13,0,0,0,500,500,0,0,0,0,0,\"Archer\",1)\r\n"
                                          "O=NewObj(M,10,0,0,0,150,150,0,0,0,0,0,\"Wall\",2)\r\n"
                                          "O=NewObj(M,11,0,0,0,200,200,0,0,0,0,0,\"Keep\",2)\r\n"
                                          "O=NewObj(M,1,2,3,4,300.25,40,1,2.5,0,0,0,\"Archer\",2)\r\n"
                                          "O=NewObj(M,12,0,0,0,160,160,0,0,0,0,0,\"Wall\",8)\r\n"
                                          "O=NewObj(M,20,0,0,0,100,100,0,0,0,0,0,\"Lamp\")\r\n"
                                          "O=NewObj(M,22,0,0,0,120,130,0,0,0,0,0,\"Lamp\")\r\n"
                                          "O=NewObj(M,30,0,0,0,50,60,0,0,0,0,0,\"Smoke\")\r\n"
                                          "O=NewDObj(M,40,0,0,0,70,80,0,0,0,0,0,\"Archer\",3)\r\n";
    EXPECT_EQ(Written(*first, 0, 0), expected);
    EXPECT_EQ(Written(*first, 1, 0), Header + "O=NewObj(M,23,0,0,0,600,100,0,0,0,0,0,\"Lamp\")\r\n");
    EXPECT_EQ(Written(*first, 1, 1), Header);

    second = IndexedMap(secondIndex);
    // Both the index and CurMap must point to the second map before a member runs, because the
    // header takes its map from CurMap.
    world.SetIndex(&secondIndex);
    SetMapGlobal("CurMap", second.get());
    for (const auto& [column, row] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{1u, 1u}}) {
        const std::string member = Written(*first, column, row);
        ASSERT_TRUE(Run(member)) << member << test::CapturedErrors::Last();
        // Running the lines links the objects in written order, so a list that kept another order
        // would show up here.
        EXPECT_EQ(Written(*second, column, row), member);
    }
    // The one missing is lamp 21, which was never written.
    EXPECT_EQ(secondIndex.Size(), firstIndex.Size() - 1);
}

} // namespace
} // namespace map_test
