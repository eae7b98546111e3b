// Helpers for the unit tests: engine globals, a main script state, a map with an object index, BI
// templates, and doubles of the unit world and of creature behaviour.
#pragma once

#include "../map/map_test_support.h"
#include "../script/script_test_support.h"
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "objects/g_object_id_index.h"
#include "raster/raster_state.h"
#include "support/installed_service.h"
#include "units/g_creature_hooks.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace unit_test {

// Relations from a table (default: 2 with itself, 0 otherwise), the IDs a corpse would take.
class WorldDouble : public GUnitWorld {
public:
    void AddUnit(GUnitBI& unit) override { registered.insert(unit.ID); }
    void RemoveUnit(GUnitBI& unit) override { registered.erase(unit.ID); }
    bool IsPrimarySelection(GUnitBI& unit) override { return unit.ID == primary; }
    void SetActionerRefresh(int32_t player) override { refreshed.push_back(player); }
    int32_t Relation(int32_t player, int32_t other) override {
        const auto found = relations.find({player, other});
        return found != relations.end() ? found->second : player == other ? 2 : 0;
    }
    int32_t LocalPlayer() override { return local; }
    bool SharesView(int32_t player) override { return shared.count(player) != 0; }
    uint32_t NextObjectID(const char*) override { return nextId++; }
    uint32_t StepCount() override { return step; }
    bool FogOfWar() override { return fog; }
    bool Cinematic() override { return cinematic; }
    bool IsFogged(const GAIMap&, float, float) override { return fogged; }

    std::set<uint32_t> registered;
    uint32_t primary = ~0u;
    std::vector<int32_t> refreshed;
    std::map<std::pair<int32_t, int32_t>, int32_t> relations;
    int32_t local = 1;
    std::set<int32_t> shared;
    uint32_t nextId = 5000;
    uint32_t step = 0;
    bool fog = false;
    bool fogged = false;
    bool cinematic = false;
};

// A creature of the tests: a BI of the creature kind, with its own destination.
class TestCreature : public GUnitBI {
public:
    using GUnitBI::GUnitBI;
    // Unfiled here: a creature's removal takes its destination out.
    ~TestCreature() override {
        if (destination.cell) destination.Remove(*Map, *this);
    }
    GCreatureDest destination;
};

class CreatureTemplate : public GUnitBITemplate {
public:
    explicit CreatureTemplate(const std::string& name) : GUnitBITemplate(name, GObjectKind::Creature) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x20000; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        auto* creature =
            new TestCreature(GObjectKind::Creature, map, *this, id, location, hover, forward, up, player);
        GCreatureDest& destination = creature->destination;
        destination.x = location.x;
        destination.y = location.y;
        destination.walkLevel = location.walkLevel;
        destination.radius = 10.0f;
        creature->destination.FileInCell(map);
        return creature;
    }
};

// Creatures may leave a garrison when listed as free; idles are recorded.
class CreatureHooksDouble : public GCreatureHooks {
public:
    GCreatureDest* Destination(GMapObjectBase& creature) override {
        return &static_cast<TestCreature&>(creature).destination;
    }
    bool FindFreeSpot(GMapObjectBase& creature, GMapSearches&) override {
        return free.count(creature.ID) != 0;
    }
    void Idle(GMapObjectBase& creature) override { idled.push_back(creature.ID); }
    void Ungarrison(GMapObjectBase& creature) override {
        creature.Flags &= ~GMapObjectFlags::Garrisoned;
        creature.LinkToCell(*creature.CurrentCell);
        static_cast<TestCreature&>(creature).destination.FileInCell(*creature.Map);
    }
    // The number 77 stands for a live weapon with these damage values.
    const GDamage* WeaponDamage(LuaState& state, int slot) override {
        const LuaValue value = state.ValueAt(slot + 1);
        return value.IsNumber() && value.AsNumber() == 77.0f ? &weaponDamage : nullptr;
    }
    std::set<uint32_t> free;
    std::vector<uint32_t> idled;
    GDamage weaponDamage{};
};

class UnitTest : public map_test::MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        previousMain_ = LuaEngineMainState;
        LuaEngineMainState = &state;
        test::InstallService(unit_world, &world);
        test::InstallService(creature_hooks, &hooks);
        engine_settings->unitAIEnabled = true;
        // The tests' resources have no files: units take their uses with loading deferred.
        RasterState& raster = Raster();
        for (CResourceManager* manager : std::initializer_list<CResourceManager*>{
                 &raster.meshManager, &raster.textureManager, &raster.animationManager})
            manager->SetDeferred(true);
        GMapContext context = map_test::DefaultContext();
        context.objectIndex = &index;
        map = std::make_unique<GAIMap>(context, 0, "Units", 160, 160);
    }
    void TearDown() override {
        ForgetResources(tower);
        ForgetResources(soldier);
        map.reset();
        test::InstallService(creature_hooks, nullptr);
        test::InstallService(unit_world, nullptr);
        LuaEngineMainState = previousMain_;
        MapTest::TearDown();
    }
    // Tests fill template lists with resources of their own, gone once the test body ends: the
    // templates, which outlive the body, must not reach them.
    static void ForgetResources(GUnitObjectTemplate& t) {
        t.Meshes.clear();
        t.Textures.clear();
        t.Animations.clear();
    }
    GUnitBI& MakeBI(GUnitBITemplate& t, float x, float y, int32_t owner = 1) {
        return *static_cast<GUnitBI*>(
            map->NewObject(state, &t, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner));
    }
    TestCreature& MakeCreature(float x, float y, int32_t owner = 1) {
        return *static_cast<TestCreature*>(
            map->NewObject(state, &soldier, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner));
    }
    bool Run(const std::string& text) { return state.DoString(text.c_str(), "test") == 0; }
    // Runs the statements, then reads the condition into the declared global Ok.
    bool Holds(const std::string& statements, const std::string& condition) {
        if (!Run(statements + " Ok = (" + condition + ")")) {
            ADD_FAILURE() << test::CapturedErrors::Last();
            return false;
        }
        const LuaValue ok = state.Globals().Get(LuaValue::String(state.global->NewStringFromText("Ok")));
        return ok.tag == LuaTagBoolean && ok.payload != 0;
    }
    // The first line of the error the statements raise; empty when they run.
    std::string ErrorOf(const std::string& statements) {
        test::CapturedErrors::texts().clear();
        if (Run(statements)) return "";
        const std::string text = test::CapturedErrors::Last();
        return text.substr(0, text.find('\n'));
    }
    // Scripts may only assign globals that exist.
    void Declare(std::initializer_list<const char*> names) {
        for (const char* name : names)
            state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(0));
    }
    // The object's script value stored in the global of that name.
    void SetGlobalObject(const char* name, GMapObjectBase& object) {
        object.PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
        state.SetTopIndex(0);
    }
    // A global's value pushed and kept as a reference.
    CLuaObjectRef GlobalRef(const char* name) {
        state.GetGlobal(name);
        CLuaObjectRef ref = state.MakeRef(-1);
        state.SetTopIndex(0);
        return ref;
    }
    float GlobalNumber(const char* name) {
        const LuaValue value = state.Globals().Get(LuaValue::String(state.global->NewStringFromText(name)));
        return value.IsNumber() ? value.AsNumber() : -1.0f;
    }

    test::OpenedState opened;
    LuaState& state = opened.state;
    WorldDouble world;
    CreatureHooksDouble hooks;
    GObjectIDIndex index;
    std::unique_ptr<GAIMap> map;
    GUnitBITemplate tower{"Tower"};
    CreatureTemplate soldier{"Soldier"};

private:
    LuaState* previousMain_ = nullptr;
};

} // namespace unit_test
