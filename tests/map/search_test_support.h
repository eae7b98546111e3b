// Helpers for the search tests: objects filed in any list of the grid, a template with chosen type
// bits, a unit-services double that answers from tables, and a map of 10 x 10 object cells.
#pragma once

#include "map/g_creature_dest.h"
#include "map/g_unit_services.h"
#include "map_test_support.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace map_test {

// Names the cell list a SearchObject is filed in. The choice fixes two things at once: the object
// kind handed to the base class (KindOf) and the list that linking, unlinking and marking work on
// (ListIn), so a new value needs a case in both switches or it falls to the unit objects.
enum class SearchList {
    UnitObjects,
    Lights,
    ParticleEffects,
    Markers,
    DeadObjects,
    BIs,
    Buildings,
    Creatures,
    Projectiles
};

// Pushes (SearchObjectTag, ID) so that tests read results by ID.
constexpr uint32_t SearchObjectTag = 77;

class SearchObject : public GMapObjectBase {
public:
    // KindOf is static, so it can run here before list_ and player_ are set. The constructor links
    // nothing; SearchTest::Add does that afterwards.
    SearchObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, float x, float y,
                 SearchList list, int32_t player, int32_t level = 0)
        : GMapObjectBase(KindOf(list), map, objectTemplate, id, x, y, level, 0.0f, {1, 0, 0}, {0, 0, 1}),
          list_(list), player_(player) {}
    // Linking, unlinking and marking all go through ListIn, whose answer rests on list_ and
    // player_. Both are set once at construction, so an object is unlinked from the same list it
    // was linked into.
    void LinkToCell(GMapCell& cell) override { cell.Link(ListIn(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(ListIn(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(ListIn(cell)); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.Push(LuaValue{SearchObjectTag, ID}); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return player_; }
    // Stands for a kind whose own circle test reaches everywhere, so a walk's cell range shows.
    bool InsideCircle(float cx, float cy, float radius) const override {
        return everywhere || GMapObjectBase::InsideCircle(cx, cy, radius);
    }
    // Its box covers the map, so no list test skips it.
    void AddToCellBounds(std::array<float, 4>& box) const override {
        // The box runs from -100000 to 100000 on both axes, far past the 5120 units of the
        // fixture's map.
        if (everywhere)
            GrowBounds(box, {-1e5f, -1e5f, 1e5f, 1e5f});
        else
            GMapObjectBase::AddToCellBounds(box);
    }
    // The marks a neighbour search picks it by; a test that changes them calls RemarkCreature.
    uint8_t NeighbourMarks() const override { return marks; }
    // The method is const yet hands out a writable pointer, which is why neighbourEntry is
    // mutable. The number starts at -1.
    int32_t* NeighbourEntryHolder() const override { return &neighbourEntry; }
    bool everywhere = false;
    uint8_t marks = 0;
    mutable int32_t neighbourEntry = -1;

private:
    static GObjectKind KindOf(SearchList list) {
        switch (list) {
        case SearchList::Lights:
            return GObjectKind::Light;
        case SearchList::ParticleEffects:
            return GObjectKind::ParticleEffect;
        case SearchList::Markers:
            return GObjectKind::Marker;
        case SearchList::DeadObjects:
            return GObjectKind::DeadObject;
        case SearchList::BIs:
            return GObjectKind::BI;
        case SearchList::Buildings:
            return GObjectKind::Building;
        case SearchList::Creatures:
            return GObjectKind::Creature;
        case SearchList::Projectiles:
            return GObjectKind::Projectile;
        default:
            return GObjectKind::UnitObject;
        }
    }
    // BIs, buildings, creatures and projectiles are kept per player; the other lists are shared by
    // the whole cell. The player's entry is looked up before the switch, so player_ must be a
    // valid index even for a light or a marker.
    GMapCellList& ListIn(GMapCell& cell) const {
        GMapCellPlayerLists& lists = cell.players[static_cast<size_t>(player_)];
        switch (list_) {
        case SearchList::Lights:
            return cell.lights;
        case SearchList::ParticleEffects:
            return cell.particleEffects;
        case SearchList::Markers:
            return cell.markers;
        case SearchList::DeadObjects:
            return cell.deadObjects;
        case SearchList::BIs:
            return lists.BIs;
        case SearchList::Buildings:
            return lists.buildings;
        case SearchList::Creatures:
            return lists.creatures;
        case SearchList::Projectiles:
            return lists.projectiles;
        default:
            return cell.unitObjects;
        }
    }
    SearchList list_;
    int32_t player_;
};

// Carries only the type bits given to it. CreateObject answers null because the tests build their
// objects directly, through SearchTest::Add.
class SearchTemplate : public GMapObjectBaseTemplate {
public:
    SearchTemplate(const std::string& name, GTemplateTypeBits bits)
        : GMapObjectBaseTemplate(GObjectKind::Plain, name), bits_(bits) {}
    GTemplateTypeBits GetTypeBits() const override { return bits_; }
    GMapObjectBase* CreateObject(GAIMap&, uint32_t, const GMapLocation&, float, const GVector3&,
                                 const GVector3&, int32_t) override {
        return nullptr;
    }

private:
    GTemplateTypeBits bits_;
};

// Answers the searches' questions from tables filled by the tests.
class SearchUnitServices : public test::MapUnitServices {
public:
    // Every creature in the table gets the same non-null pointer, so only battalionId tells
    // battalions apart, and the pointer must never be dereferenced. A creature without an entry
    // gets null and battalionId is left as it was.
    GBattalion* BattalionOf(GMapObjectBase& creature, uint32_t& battalionId) override {
        const auto found = battalionOf.find(creature.ID);
        if (found == battalionOf.end()) return nullptr;
        battalionId = found->second;
        // The searches treat a battalion as an opaque handle.
        return reinterpret_cast<GBattalion*>(&battalionOf);
    }
    float CollisionRadius(const GMapObjectBase& object) override {
        return Lookup(collisionRadius, object.ID);
    }
    float PathingRadius(const GMapObjectBase& object) override { return Lookup(pathingRadius, object.ID); }
    // The key is an ordered pair: an entry for {1, 2} says nothing about {2, 1}, which stays
    // neutral until it is filled in too.
    int32_t Diplomacy(int32_t player, int32_t other) override {
        const auto found = diplomacy.find({player, other});
        return found == diplomacy.end() ? DiplomacyNeutral : found->second;
    }
    // Only the candidate's ID counts; who is asking makes no difference. Candidates are accepted
    // unless listed in refusedTargets.
    bool CanAutoTarget(GMapObjectBase&, GMapObjectBase& candidate) override {
        return !refusedTargets.count(candidate.ID);
    }
    GMapObjectBase* AttackTarget(GMapObjectBase& creature) override {
        const auto found = attackTarget.find(creature.ID);
        return found == attackTarget.end() ? nullptr : found->second;
    }
    // Matches the template by address, so a test must enter the very template object its building
    // was made with, not an equal one.
    bool IsResourceDropOff(const GMapObjectBaseTemplate& objectTemplate, uint32_t resource) override {
        return dropOffs.count({&objectTemplate, resource}) != 0;
    }
    const GCreatureDest* DestinationOf(const GMapObjectBase& creature) override {
        const auto found = destinationOf.find(creature.ID);
        return found == destinationOf.end() ? nullptr : found->second;
    }

    // The tables are keyed by object ID, except diplomacy and dropOffs. The pointers in
    // attackTarget and destinationOf are not owned, so what they point to must outlive the
    // searches that read them.
    std::map<uint32_t, uint32_t> battalionOf;
    std::map<uint32_t, float> collisionRadius, pathingRadius;
    std::map<std::pair<int32_t, int32_t>, int32_t> diplomacy;
    std::set<uint32_t> refusedTargets;
    std::map<uint32_t, GMapObjectBase*> attackTarget;
    std::set<std::pair<const GMapObjectBaseTemplate*, uint32_t>> dropOffs;
    std::map<uint32_t, const GCreatureDest*> destinationOf;

private:
    // An object without an entry has radius 0, so a test fills in only the radii it cares about.
    static float Lookup(const std::map<uint32_t, float>& table, uint32_t id) {
        const auto found = table.find(id);
        return found == table.end() ? 0.0f : found->second;
    }
};

// A map of 10 x 10 object cells (5120 units a side) with the services double installed.
class SearchTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        // The double is installed before the map is made and removed only after the map is gone,
        // so it is in place for the map's whole life. The 160 x 160 map gives 10 x 10 cells, 16 to
        // a cell, each 512 units a side.
        test::InstallService(unit_services, &services);
        map = NewMap(160, 160);
    }
    void TearDown() override {
        map.reset();
        test::InstallService(unit_services, nullptr);
        MapTest::TearDown();
    }
    // IDs count up from 1 in the order of the calls, so a test can foretell them. A null template
    // means plain. The cell's bounds are not rebuilt here; call RebuildBounds once the objects are
    // in place.
    SearchObject& Add(SearchList list, float x, float y, int32_t player = 0,
                      GMapObjectBaseTemplate* with = nullptr, int32_t level = 0) {
        auto* object = new SearchObject(*map, with ? *with : plain, ++lastId, x, y, list, player, level);
        object->LinkToCell(*object->CurrentCell);
        return *object;
    }
    // The boxes the searches test, as the map's update leaves them.
    void RebuildBounds() {
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
            map->CellByIndex(i).UpdateBounds();
    }
    static std::vector<uint32_t> Ids(const std::vector<GMapObjectBase*>& objects) {
        std::vector<uint32_t> ids;
        for (const GMapObjectBase* object : objects)
            ids.push_back(object->ID);
        return ids;
    }

    // The bits overlap on purpose of choice: 0x10000 is set in both tower and depot, 0x100 in
    // depot alone, and plain shares no bit with either. These templates are declared before map,
    // so they are destroyed after it.
    SearchTemplate plain{"Plain", 0x1};
    SearchTemplate tower{"Tower", 0x10000};
    SearchTemplate depot{"Depot", 0x10000 | 0x100};
    SearchUnitServices services;
    std::unique_ptr<GAIMap> map;
    uint32_t lastId = 0;
};

} // namespace map_test
