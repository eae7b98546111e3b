// Units, templates and battalions standing in for the unit code in scenario tests, with the unit
// services over them.
#pragma once

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "script/state.h"
#include "support/installed_service.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test {

// Stands in for the unit code with plain data: a test sets fields on a template, unit or
// battalion, and the services read those fields back through casts or record the request as text.
// Templates create units, and each unit files itself in a map cell's lists by its owner and kind.
// Battalions and the services' unit references are reinterpreted addresses of these types, so
// objects of other classes must not reach the services. ScopedUnitServices puts the services in
// place for one test and clears them afterwards.
enum class UnitKind { Other, Building, Creature, Battalion };

// The services cast the templates they are given to this class without a check, so templates in
// these tests must be built from it. Its public fields are the answers a test prepares.
class StandInUnitTemplate : public GMapObjectBaseTemplate {
public:
    // Every unit kind is a BI; Other is a BI of no narrower kind.
    StandInUnitTemplate(const std::string& name, UnitKind unitKind)
        : StandInUnitTemplate(name, unitKind == UnitKind::Building    ? GObjectKind::Building
                                    : unitKind == UnitKind::Creature  ? GObjectKind::Creature
                                    : unitKind == UnitKind::Battalion ? GObjectKind::Battalion
                                                                      : GObjectKind::BI) {}
    // The overload taking a UnitKind ends up here, so a test can also name an engine kind
    // directly.
    StandInUnitTemplate(const std::string& name, GObjectKind kind) : GMapObjectBaseTemplate(kind, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    // The body follows StandInUnit, because creating one needs the complete class.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    // Pushes nil rather than nothing, so the caller still finds one value on the stack.
    void PushToScript(LuaState& state) override { state.PushNil(); }

    GUnitPopulation population;
    // Indexed directly by player number without a range check, so only players 0 to 8 are valid.
    std::array<int32_t, 9> countPerPlayer{};
    // Both caps are only reported by GarrisonRoom; nothing here stops the garrisoned count from
    // exceeding them.
    int64_t cap = 0;
    int64_t manualCap = 0;
    bool singularInterface = false;
    std::array<uint32_t, 2> targetSubTypes{0u, 0xFFFFFFFFu};
    GTexture* icon = nullptr;
    float formationSpacing = 0.0f;
    float collisionRadius = 0.0f;
    // Names may repeat: CollectShownActioners counts each entry, so a name listed twice adds 2 to
    // its count.
    std::vector<std::string> actioners;
    // What the template's GetStatTable writes into the stat table.
    std::map<std::string, GDataValue> stats;
};

// Declared early because a unit points to its battalion while the battalion's members point to
// units.
struct StandInBattalion;

// Filed in its player's list of its template's kind, as the unit code files units.
class StandInUnit : public GMapObjectBase {
public:
    // A creature, a building or another BI, as its template is.
    StandInUnit(GAIMap& map, GMapObjectBaseTemplate& unitTemplate, uint32_t id, const GMapLocation& location,
                float hover, const GVector3& forward, const GVector3& up)
        : GMapObjectBase(unitTemplate.Is(GObjectKind::Creature)   ? GObjectKind::Creature
                         : unitTemplate.Is(GObjectKind::Building) ? GObjectKind::Building
                                                                  : GObjectKind::BI,
                         map, unitTemplate, id, location.x, location.y, location.walkLevel, hover, forward,
                         up) {}
    // Linking, unlinking and marking all choose the list through List(), which depends on the
    // current owner. The owner must therefore stay the same between LinkToCell and UnlinkFromCell,
    // or the unlink would look in another player's list.
    void LinkToCell(GMapCell& cell) override { cell.Link(List(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(List(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(List(cell)); }
    // Does no work in a step, returns false and leaves the output argument as the caller set it.
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    // Tag 40 is no class of these tests: scripts only pass the value back.
    void PushToScript(LuaState& state) override { state.Push(LuaValue{LuaTagFirstClass + 40, ID}); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return owner; }
    // Writes only the field. It does not move the unit between cell lists, so a linked unit has to
    // be unlinked before this call and linked again after it.
    void SetPlayer(int32_t player) override { owner = player; }
    // Gives the reference type that the services accept; StandInUnitServices::Unit turns it back
    // by reinterpreting the address.
    GUnitBI& AsUnit() { return *As<GUnitBI>(); }

    // Also the index into a cell's player lists, so it must be a valid slot there before the unit
    // is linked.
    int32_t owner = 0;
    int64_t garrisoned = 0;
    int64_t called = 0;
    int32_t hitPoints = 10;
    int32_t hitPointCap = 10;
    float fatigue = 0.0f;
    float fatigueCap = 0.0f;
    float scale = 1.0f;
    // Null means no battalion. Setting this does not add the unit to the battalion's members, so a
    // test that needs both directions sets both.
    StandInBattalion* battalion = nullptr;
    // What RallyPoint returns. SetRallyPoint only records its call and leaves this value alone.
    GMapLocation rallyPoint{-1.0f, -1.0f, -1};
    // Decides whether CurrentDestination reports the destination below; without it that location
    // is ignored.
    bool hasDestination = false;
    GMapLocation destination;
    uint32_t formationID = 0;
    bool moving = false;
    // Gestation rows this building adds; 0 for none queued.
    int32_t queued = 0;

private:
    // Tests for creature first, then building, and lets everything else fall into BIs. A creature
    // owned by player 2, for example, is filed in cell.players[2].creatures.
    GMapCellList& List(GMapCell& cell) {
        GMapCellPlayerLists& lists = cell.players[static_cast<size_t>(owner)];
        return Is(GObjectKind::Creature)   ? lists.creatures
               : Is(GObjectKind::Building) ? lists.buildings
                                           : lists.BIs;
    }
};

inline GMapObjectBase* StandInUnitTemplate::CreateObject(GAIMap& map, uint32_t id,
                                                         const GMapLocation& location, float hover,
                                                         const GVector3& forward, const GVector3& up,
                                                         int32_t player) {
    // Nothing here keeps or deletes the new unit; the caller gets the raw pointer. The constructor
    // leaves the owner at 0, so the player is set before the unit is returned and can be linked
    // under the right one.
    auto* unit = new StandInUnit(map, *this, id, location, hover, forward, up);
    unit->owner = player;
    return unit;
}

// Not derived from GBattalion. Only its address travels under that type, so a reference from
// AsBattalion may be handed to these services but must not be used as a real battalion.
struct StandInBattalion {
    StandInBattalion(uint32_t battalionID, StandInUnitTemplate* battalionTemplate, int32_t player)
        : id(battalionID), objectTemplate(battalionTemplate), owner(player) {}
    uint32_t id = 0;
    StandInUnitTemplate* objectTemplate = nullptr;
    int32_t owner = 0;
    GBattalion& AsBattalion() { return *reinterpret_cast<GBattalion*>(this); }
    // Lowest ID first.
    std::vector<StandInUnit*> members;
    // Source of both the average location and the average position; it is set by the test and not
    // computed from the members.
    GMapLocation location;
    float formationRadius = 0.0f;
    float health = 0.0f;
    float fatigue = 0.0f;
    // Independent of the members list: a battalion with no members still reports a living one
    // until a test clears this.
    bool living = true;
    bool garrisonedMember = false;
};

class StandInUnitServices : public GUnitServices {
public:
    GMapObjectBase& UnitObject(GUnitBI& unit) override { return Unit(unit); }
    uint32_t BattalionID(const GBattalion& battalion) override { return Of(battalion).id; }
    GMapObjectBaseTemplate* BattalionTemplate(const GBattalion& battalion) override {
        return Of(battalion).objectTemplate;
    }
    int32_t BattalionOwner(const GBattalion& battalion) override { return Of(battalion).owner; }
    GUnitPopulation Population(const GMapObjectBaseTemplate& t) override {
        return static_cast<const StandInUnitTemplate&>(t).population;
    }
    // The delta may be negative, and the player indexes a nine-element array directly.
    void CountForPlayer(GMapObjectBaseTemplate& t, uint32_t player, int32_t delta) override {
        static_cast<StandInUnitTemplate&>(t).countPerPlayer[player] += delta;
    }
    // Combines the unit's own two counts with the two caps of its template, so units of one
    // template share their limits but not their occupants.
    GGarrisonRoom GarrisonRoom(GUnitBI& unit) override {
        StandInUnit& u = Unit(unit);
        const auto& t = static_cast<const StandInUnitTemplate&>(*u.Template);
        return {u.garrisoned, u.called, t.cap, t.manualCap};
    }
    void ProcessQueuedUnitOrders(GScenario&) override { calls.push_back("orders"); }
    bool BattalionHasLivingMember(const GBattalion& b) override { return Of(b).living; }
    bool BattalionHasGarrisonedMember(const GBattalion& b) override { return Of(b).garrisonedMember; }
    // Takes the front of the list without comparing IDs, so the test must fill members in
    // ascending ID order for this to be the lowest one.
    GMapObjectBase* BattalionFirstMember(const GBattalion& b) override {
        return Of(b).members.empty() ? nullptr : Of(b).members.front();
    }
    GMapLocation BattalionAverageLocation(const GBattalion& b) override { return Of(b).location; }
    float BattalionFormationRadius(const GBattalion& b) override { return Of(b).formationRadius; }
    // Writes the ID only when the unit has a battalion; otherwise it returns null and the caller's
    // ID keeps its earlier value.
    GBattalion* BattalionOf(GMapObjectBase& unit, uint32_t& id) override {
        StandInBattalion* b = static_cast<StandInUnit&>(unit).battalion;
        if (b) id = b->id;
        return b ? &b->AsBattalion() : nullptr;
    }
    bool HasSingularInterface(const GMapObjectBaseTemplate& t) override {
        return Template(t).singularInterface;
    }
    float FormationSpacing(const GMapObjectBaseTemplate& t) override { return Template(t).formationSpacing; }
    float LargerScale(const GMapObjectBase& unit) override {
        return static_cast<const StandInUnit&>(unit).scale;
    }
    // The template's radius is multiplied by the unit's scale: a radius of 2 at scale 1.5 gives 3.
    float CollisionRadius(const GMapObjectBase& unit) override {
        return Template(*unit.Template).collisionRadius * static_cast<const StandInUnit&>(unit).scale;
    }
    std::array<int32_t, 2> HitPoints(const GMapObjectBase& unit) override {
        const auto& u = static_cast<const StandInUnit&>(unit);
        return {u.hitPoints, u.hitPointCap};
    }
    std::array<float, 2> Fatigue(const GMapObjectBase& unit) override {
        const auto& u = static_cast<const StandInUnit&>(unit);
        return {u.fatigue, u.fatigueCap};
    }
    float BattalionHealth(const GBattalion& b) override { return Of(b).health; }
    float BattalionFatigue(const GBattalion& b) override { return Of(b).fatigue; }
    // std::to_string prints floats with six decimals, so building 7 sent to x 10, y 20, level 0 is
    // recorded as "rally 7 10.000000 20.000000 0". Expected strings in tests must match that form.
    void SetRallyPoint(GMapObjectBase& building, const GMapLocation& at) override {
        Note("rally", building.ID,
             std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.walkLevel));
    }
    void SetStance(GMapObjectBase& creature, int32_t stance) override {
        Note("stance", creature.ID, std::to_string(stance));
    }
    void SetBattalionStance(GBattalion& b, int32_t stance) override {
        Note("battalion stance", Of(b).id, std::to_string(stance));
    }
    void RemoveGestatingUnit(GMapObjectBase& building, const std::string& name) override {
        Note("gestation", building.ID, name);
    }
    void ForEachBattalionMember(const GBattalion& b, const std::function<void(GMapObjectBase&)>& f) override {
        for (StandInUnit* member : Of(b).members)
            f(*member);
    }
    GMapLocation RallyPoint(const GMapObjectBase& unit) override {
        return static_cast<const StandInUnit&>(unit).rallyPoint;
    }
    // The output is written only when the unit has a destination, so callers must look at the
    // result first.
    bool CurrentDestination(const GMapObjectBase& unit, GMapLocation& out) override {
        const auto& u = static_cast<const StandInUnit&>(unit);
        if (u.hasDestination) out = u.destination;
        return u.hasDestination;
    }
    uint32_t FormationID(const GMapObjectBase& unit) override {
        return static_cast<const StandInUnit&>(unit).formationID;
    }
    bool IsMoving(const GMapObjectBase& unit) override {
        return static_cast<const StandInUnit&>(unit).moving;
    }
    std::array<uint32_t, 2> TargetSubTypes(const GMapObjectBaseTemplate& t) override {
        return Template(t).targetSubTypes;
    }
    GTexture* Icon(const GMapObjectBaseTemplate& t) override { return Template(t).icon; }
    // Recorded even when the template has no stats. Existing keys with the same name are
    // overwritten, and other entries in the table stay.
    void GetStatTable(GMapObjectBase& unit, std::map<std::string, GDataValue>& values, CLuaObjectRef&,
                      int32_t position) override {
        Note("stats", unit.ID, std::to_string(position));
        for (const auto& [key, value] : Template(*unit.Template).stats)
            values[key] = value;
    }
    void CollectShownActioners(GMapObjectBase& unit, GShownActioners& out) override {
        for (const std::string& name : Template(*unit.Template).actioners)
            ++out[name].count;
    }
    // Adds every member's actioners into the same output, which is not cleared first. Three
    // members that each list one name once raise its count by 3.
    void CollectBattalionActioners(GBattalion& b, GShownActioners& out) override {
        for (StandInUnit* member : Of(b).members)
            CollectShownActioners(*member, out);
    }
    // The count stands for the actioner's table.
    void PushActionerTable(LuaState& state, const GShownActioner& shown, uint32_t) override {
        state.PushUnsigned(shown.count);
    }
    // The offset of 100 shows which of the two push methods ran: a count of 3 arrives as 3 from
    // the plain one and as 103 from this one.
    void PushActionerTableWithGestation(LuaState& state, const GShownActioner& shown) override {
        state.PushUnsigned(100 + shown.count);
    }
    // Adds to the caller's running count instead of replacing it, so several buildings can be
    // summed. A building with nothing queued is still recorded, but returns false.
    bool BuildGestationTable(GMapObjectBase& building, LuaState&, uint32_t, int32_t& count,
                             int32_t number) override {
        Note("gestation table", building.ID, std::to_string(number));
        count += static_cast<StandInUnit&>(building).queued;
        return static_cast<StandInUnit&>(building).queued > 0;
    }
    // The third component is a fixed 7, since the stored location has no height to take it from.
    std::array<float, 3> BattalionAveragePosition(const GBattalion& b) override {
        return {Of(b).location.x, Of(b).location.y, 7.0f};
    }
    void CallOnSpeak(GMapObjectBase& unit, int32_t code) override {
        Note("speak", unit.ID, std::to_string(code));
    }
    bool HasActioner(const GMapObjectBaseTemplate& t, const std::string& name) override {
        const auto& names = Template(t).actioners;
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The range is inclusive, so first 3 and last 5 are recorded as 3 arguments, and last one
    // below first as 0. The record is made before the callback, so anything the callback triggers
    // appears after it in calls.
    void ActionerPressed(GMapObjectBase& unit, const std::string& name, int first, int last) override {
        Note("actioner", unit.ID, name + " " + std::to_string(last - first + 1));
        if (onActioner) onActioner(unit.ID, first, last);
    }
    // The callback receives the battalion's ID here, and it is called once for the battalion, not
    // once per member.
    void BattalionActionerPressed(GBattalion& b, const std::string& name, int first, int last) override {
        Note("battalion actioner", Of(b).id, name + " " + std::to_string(last - first + 1));
        if (onActioner) onActioner(Of(b).id, first, last);
    }
    // Recorded before the callback runs, which keeps calls in order when the callback itself
    // causes further service calls.
    void HeartBeat(GBattalion& battalion, LuaState&) override {
        calls.push_back("heartbeat " + std::to_string(Of(battalion).id));
        if (onHeartBeat) onHeartBeat(Of(battalion).id);
    }

    // What the step asked for, in order.
    std::vector<std::string> calls;
    // May stay empty; HeartBeat tests it before calling, because invoking an empty std::function
    // throws.
    std::function<void(uint32_t)> onHeartBeat;
    // Called inside each actioner press with the ID and the argument range.
    std::function<void(uint32_t, int, int)> onActioner;

private:
    // Builds "what id detail" with single spaces. An empty detail would still leave a trailing
    // space.
    void Note(const std::string& what, uint32_t id, const std::string& detail) {
        calls.push_back(what + " " + std::to_string(id) + " " + detail);
    }
    static const StandInUnitTemplate& Template(const GMapObjectBaseTemplate& t) {
        return static_cast<const StandInUnitTemplate&>(t);
    }
    // Valid only for references that came from a StandInUnit, as there is no run-time check.
    static StandInUnit& Unit(GUnitBI& unit) { return *reinterpret_cast<StandInUnit*>(&unit); }
    static const StandInBattalion& Of(const GBattalion& battalion) {
        return *reinterpret_cast<const StandInBattalion*>(&battalion);
    }
};

// The services of one test, installed once the engine globals exist.
class ScopedUnitServices {
public:
    // Installs the address of the member below, so this object must stay alive and in place while
    // the services are in use.
    void Install() { test::InstallService(unit_services, &services); }
    // The destructor body runs before the member is destroyed, so the global pointer is cleared
    // while the services still exist.
    ~ScopedUnitServices() { test::InstallService(unit_services, nullptr); }
    StandInUnitServices services;
};

} // namespace test
