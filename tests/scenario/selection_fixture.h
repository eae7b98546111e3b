// A scenario with one map, stand-in units and battalions, and helpers to read selections and the
// unit-order queue: the base of the selection, order and input-event tests.
#pragma once

#include "scenario_fixture.h"
#include "unit_stand_ins.h"

#include "support/installed_service.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace test {

class SelectionFixture : public ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        services.Install();
        map = scenario->Maps().Add("First", 64, 64);
    }
    void TearDown() override {
        DropScenario();
        templates.clear();
        test::InstallService(unit_services, nullptr);
        ScenarioFixture::TearDown();
    }
    StandInUnitTemplate& Template(const std::string& name, UnitKind kind = UnitKind::Creature) {
        templates.push_back(std::make_shared<StandInUnitTemplate>(name, kind));
        return *templates.back();
    }
    // A unit that may be ordered (flag 0x1000) unless told otherwise.
    StandInUnit& Make(StandInUnitTemplate& t, int32_t player, float x = 100, float y = 100) {
        const uint32_t id = scenario->NextObjectID(t.Name);
        auto& unit = *static_cast<StandInUnit*>(
            map->NewObject(state, &t, id, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player));
        unit.Flags |= 0x1000;
        return unit;
    }
    // A battalion of the given members, entered into the scenario's battalion index.
    StandInBattalion& Battalion(StandInUnitTemplate& t, int32_t player, std::vector<StandInUnit*> members) {
        battalions.push_back({scenario->NextObjectID(t.Name), &t, player});
        StandInBattalion& b = battalions.back();
        b.members = std::move(members);
        for (StandInUnit* member : b.members)
            member->battalion = &b;
        if (!b.members.empty()) b.location = b.members.front()->Location();
        scenario->BattalionIndex().insert_or_assign(b.id, &b.AsBattalion());
        return b;
    }
    static GSelectionEntry Entry(StandInUnit& unit) { return GSelectionEntry(&unit.AsUnit(), nullptr); }
    static GSelectionEntry Entry(StandInBattalion& b) { return GSelectionEntry(nullptr, &b.AsBattalion()); }
    static std::vector<uint32_t> IDs(const GSelectionList& list) {
        std::vector<uint32_t> ids;
        for (const GSelectionEntry& entry : list.entries)
            ids.push_back(entry.GetID());
        return ids;
    }
    // The calls the unit services saw whose text starts with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : services.services.calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }
    GPlayer& Player(uint32_t slot) { return *scenario->Player(slot); }

    ScopedUnitServices services;
    std::vector<std::shared_ptr<StandInUnitTemplate>> templates;
    // A deque keeps the battalions where they are as more are made.
    std::deque<StandInBattalion> battalions;
    GAIMap* map = nullptr;
};

} // namespace test
