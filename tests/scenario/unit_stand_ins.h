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

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace test {

enum class UnitKind { Other, Building, Creature, Battalion };

class StandInUnitTemplate : public GMapObjectBaseTemplate {
public:
    // Every unit kind is a BI; Other is a BI of no narrower kind.
    StandInUnitTemplate(const std::string& name, UnitKind unitKind)
        : StandInUnitTemplate(name, unitKind == UnitKind::Building    ? GObjectKind::Building
                                    : unitKind == UnitKind::Creature  ? GObjectKind::Creature
                                    : unitKind == UnitKind::Battalion ? GObjectKind::Battalion
                                                                      : GObjectKind::BI) {}
    StandInUnitTemplate(const std::string& name, GObjectKind kind) : GMapObjectBaseTemplate(kind, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    void PushToScript(LuaState& state) override { state.PushNil(); }

    GUnitPopulation population;
    std::array<int32_t, 9> countPerPlayer{};
    int64_t cap = 0;
    int64_t manualCap = 0;
};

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
    void LinkToCell(GMapCell& cell) override { cell.Link(List(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(List(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(List(cell)); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    // Tag 40 is no class of these tests: scripts only pass the value back.
    void PushToScript(LuaState& state) override { state.Push(LuaValue{LuaTagFirstClass + 40, ID}); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return owner; }
    void SetPlayer(int32_t player) override { owner = player; }
    GUnitBI& AsUnit() { return *As<GUnitBI>(); }

    int32_t owner = 0;
    int64_t garrisoned = 0;
    int64_t called = 0;

private:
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
    auto* unit = new StandInUnit(map, *this, id, location, hover, forward, up);
    unit->owner = player;
    return unit;
}

struct StandInBattalion {
    uint32_t id = 0;
    StandInUnitTemplate* objectTemplate = nullptr;
    int32_t owner = 0;
    GBattalion& AsBattalion() { return *reinterpret_cast<GBattalion*>(this); }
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
    void CountForPlayer(GMapObjectBaseTemplate& t, uint32_t player, int32_t delta) override {
        static_cast<StandInUnitTemplate&>(t).countPerPlayer[player] += delta;
    }
    GGarrisonRoom GarrisonRoom(GUnitBI& unit) override {
        StandInUnit& u = Unit(unit);
        const auto& t = static_cast<const StandInUnitTemplate&>(*u.Template);
        return {u.garrisoned, u.called, t.cap, t.manualCap};
    }
    void ProcessQueuedUnitOrders(GScenario&) override { calls.push_back("orders"); }
    void HeartBeat(GBattalion& battalion, LuaState&) override {
        calls.push_back("heartbeat " + std::to_string(Of(battalion).id));
        if (onHeartBeat) onHeartBeat(Of(battalion).id);
    }

    // What the step asked for, in order.
    std::vector<std::string> calls;
    std::function<void(uint32_t)> onHeartBeat;

private:
    static StandInUnit& Unit(GUnitBI& unit) { return *reinterpret_cast<StandInUnit*>(&unit); }
    static const StandInBattalion& Of(const GBattalion& battalion) {
        return *reinterpret_cast<const StandInBattalion*>(&battalion);
    }
};

// The services of one test, installed once the engine globals exist.
class ScopedUnitServices {
public:
    void Install() { test::InstallService(unit_services, &services); }
    ~ScopedUnitServices() { test::InstallService(unit_services, nullptr); }
    StandInUnitServices services;
};

} // namespace test
