// Doubles of what the map needs of units, creatures and battalions: a recording unit-services
// object, creature and BI kinds, a battalion template with a formation, and battalion handles.
#pragma once

#include "map/g_unit_services.h"
#include "objects_test_support.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace objects_test {

// A creature filed in its player's creature list; BattalionTemplateDouble gives it its player.
class CreatureDouble : public TestObject {
public:
    CreatureDouble(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                   const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up)
        : TestObject(map, objectTemplate, id, location, hover, forward, up, GObjectKind::Creature) {}
    int32_t GetPlayer() const override { return player; }
    void LinkToCell(GMapCell& cell) override { cell.Link(Creatures(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(Creatures(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(Creatures(cell)); }
    int32_t player = 0;

private:
    GMapCellList& Creatures(GMapCell& cell) const {
        return cell.players[static_cast<size_t>(player)].creatures;
    }
};

class BIDouble : public TestObject {
public:
    BIDouble(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, const GMapLocation& location,
             float hover, const GVector3& forward, const GVector3& up)
        : TestObject(map, objectTemplate, id, location, hover, forward, up, GObjectKind::BI) {}
};

// A battalion template: its objects are creatures of the player asked for.
class BattalionTemplateDouble : public TestTemplate {
public:
    explicit BattalionTemplateDouble(const std::string& name) : TestTemplate(name, GObjectKind::Battalion) {}
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        auto* creature = new CreatureDouble(map, *this, id, location, hover, forward, up);
        creature->player = player;
        return creature;
    }
    int32_t initialMemberCap = 0;
    std::vector<GFormationSlot> formation;
};

// What a battalion is to the double; the map sees only a GBattalion handle.
struct BattalionRecord {
    uint32_t id = 0;
    int32_t player = 0;
    std::vector<uint32_t> members;
};

// Records what the map asks of units; makes battalions as records behind opaque handles.
class UnitServicesDouble : public test::MapUnitServices {
public:
    bool AddToGarrison(GMapObjectBase& bi, GMapObjectBase& creature, uint32_t) override {
        calls.push_back("garrison " + std::to_string(creature.ID) + " in " + std::to_string(bi.ID));
        return !refuse;
    }
    void Idle(GMapObjectBase& creature) override { calls.push_back("idle " + std::to_string(creature.ID)); }
    void Ungarrison(GMapObjectBase& creature) override {
        calls.push_back("release " + std::to_string(creature.ID));
        if (onRelease) onRelease(creature);
    }
    void RaiseReload(GMapObjectBase& object) override {
        calls.push_back("reload " + std::to_string(object.ID));
    }

    std::shared_ptr<GBattalion> CreateBattalion(GAIMap& map, GMapObjectBaseTemplate& battalionTemplate,
                                                int32_t player) override {
        return CreateBattalionWithID(map, battalionTemplate, map.ObjectIndex()->NextObjectID("battalion"),
                                     player);
    }
    std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap&, GMapObjectBaseTemplate&, uint32_t battalionId,
                                                      int32_t player) override {
        auto record = std::make_shared<BattalionRecord>(BattalionRecord{battalionId, player, {}});
        made.push_back(record);
        // The map never looks inside a battalion, so the handle may stand for the record.
        return std::shared_ptr<GBattalion>(record, reinterpret_cast<GBattalion*>(record.get()));
    }
    int32_t InitialMemberCap(GMapObjectBaseTemplate& battalionTemplate) override {
        return static_cast<BattalionTemplateDouble&>(battalionTemplate).initialMemberCap;
    }
    std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate& battalionTemplate) override {
        return static_cast<BattalionTemplateDouble&>(battalionTemplate).formation;
    }
    void AddMember(const std::shared_ptr<GBattalion>& battalion, GMapObjectBase& creature) override {
        Record(battalion.get())->members.push_back(creature.ID);
        battalionOf[creature.ID] = battalion;
        calls.push_back("member " + std::to_string(creature.ID));
    }
    GBattalion* BattalionOf(GMapObjectBase& creature, uint32_t& battalionId) override {
        const auto found = battalionOf.find(creature.ID);
        if (found == battalionOf.end()) return nullptr;
        battalionId = Record(found->second.get())->id;
        return found->second.get();
    }

    static BattalionRecord* Record(GBattalion* battalion) {
        return reinterpret_cast<BattalionRecord*>(battalion);
    }

    std::vector<std::string> calls;
    bool refuse = false;
    // Stands for unit code that queues more work while a release runs.
    std::function<void(GMapObjectBase&)> onRelease;
    std::vector<std::weak_ptr<BattalionRecord>> made;
    // Each creature holds its battalion, as creatures do.
    std::map<uint32_t, std::shared_ptr<GBattalion>> battalionOf;
};

class ScopedUnitServices {
public:
    explicit ScopedUnitServices(GUnitServices* services) { test::InstallService(unit_services, services); }
    ~ScopedUnitServices() { test::InstallService(unit_services, nullptr); }
    ScopedUnitServices(const ScopedUnitServices&) = delete;
    ScopedUnitServices& operator=(const ScopedUnitServices&) = delete;
};

} // namespace objects_test
