// A scenario with one map, real units and battalions made by the unit and creature code, and helpers
// to read selections and the unit-order queue: the base of the selection, order and input-event tests.
#pragma once

#include "scenario_fixture.h"

#include "bindings/script_class_tags.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "support/installed_service.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_building.h"

#include <memory>
#include <string>
#include <vector>

namespace test {

enum class UnitKind { Other, Building, Creature, Battalion };

class SelectionFixture : public ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        map = scenario->Maps().Add("First", 64, 64);
        // Creatures push values of a tag no class of these tests has: scripts only pass them back.
        savedTags_ = ScriptClassTags;
        ScriptClassTags.creatureObject = LuaTagFirstClass + 40;
        // Unit handlers run on the engine's main state, as in a running game.
        savedMainState_ = LuaEngineMainState;
        LuaEngineMainState = &state;
    }
    void TearDown() override {
        // The battalions leave the scenario's index before it goes; the map deletes its units
        // before their templates go.
        battalions.clear();
        DropScenario();
        templates.clear();
        ScriptClassTags = savedTags_;
        LuaEngineMainState = savedMainState_;
        ScenarioFixture::TearDown();
    }
    // A template of the kind; Other is a BI of no narrower kind.
    GUnitBITemplate& Template(const std::string& name, UnitKind kind = UnitKind::Creature) {
        std::shared_ptr<GUnitBITemplate> t;
        switch (kind) {
        case UnitKind::Building: t = std::make_shared<GUnitBuildingTemplate>(name); break;
        case UnitKind::Creature: t = std::make_shared<GUnitCreatureTemplate>(name); break;
        case UnitKind::Battalion: t = std::make_shared<GBattalionTemplate>(name); break;
        case UnitKind::Other: t = std::make_shared<GUnitBITemplate>(name); break;
        }
        templates.push_back(t);
        return *t;
    }
    // A unit that may be ordered (flag 0x1000) unless told otherwise, with 10 hit points.
    GUnitBI& Make(GUnitBITemplate& t, int32_t player, float x = 100, float y = 100, GAIMap* on = nullptr) {
        GAIMap& into = on ? *on : *map;
        const uint32_t id = scenario->NextObjectID(t.Name);
        auto& unit = *into.NewObject(state, &t, id, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player)->As<GUnitBI>();
        unit.Flags |= GCreatureFlags::Taskable;
        unit.HitPoints = unit.HitPointCap = 10;
        return unit;
    }
    // A battalion of the given creatures, entered into the scenario's battalion index by its making.
    GBattalion& Battalion(GUnitBITemplate& t, int32_t player, const std::vector<GUnitBI*>& members) {
        auto battalion =
            std::make_shared<GBattalion>(static_cast<GBattalionTemplate&>(t), player, scenario->NextObjectID(t.Name));
        for (GUnitBI* member : members) {
            GUnitCreature& creature = Creature(*member);
            battalion->AddMember(creature);
            creature.Battalion = battalion;
        }
        battalions.push_back(battalion);
        return *battalion;
    }
    static GUnitCreature& Creature(GUnitBI& unit) { return *unit.As<GUnitCreature>(); }
    static GUnitBuilding& Building(GUnitBI& unit) { return *unit.As<GUnitBuilding>(); }
    static GUnitCreatureTemplate& CreatureTemplate(GUnitBITemplate& t) {
        return *t.As<GUnitCreatureTemplate>();
    }
    static GSelectionEntry Entry(GUnitBI& unit) { return GSelectionEntry(&unit, nullptr); }
    static GSelectionEntry Entry(GBattalion& b) { return GSelectionEntry(nullptr, &b); }
    static std::vector<uint32_t> IDs(const GSelectionList& list) {
        std::vector<uint32_t> ids;
        for (const GSelectionEntry& entry : list.entries)
            ids.push_back(entry.GetID());
        return ids;
    }
    // Declares the global and gives it the value the text evaluates to.
    bool Define(const std::string& name, const std::string& value) {
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name.c_str())), LuaValue::Boolean(false));
        return Run(name + " = " + value);
    }
    // The script function the text evaluates to, kept as a handler reference.
    CLuaObjectRef Handler(const std::string& function) {
        if (!Define("handler_", function)) return {};
        state.GetGlobal("handler_");
        CLuaObjectRef ref = state.MakeRef(-1);
        state.SetTopIndex(0);
        return ref;
    }
    GPlayer& Player(uint32_t slot) { return *scenario->Player(slot); }

    std::vector<std::shared_ptr<GUnitBITemplate>> templates;
    std::vector<std::shared_ptr<GBattalion>> battalions;
    GAIMap* map = nullptr;

private:
    ScriptClassTagTable savedTags_;
    LuaState* savedMainState_ = nullptr;
};

} // namespace test
