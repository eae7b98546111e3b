// A script world for tests: players, objects, battalions and templates the test lists, and the
// script class tags of the classes the engine's later subsystems register, restored afterwards.
#pragma once

#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/installed_service.h"

#include <map>
#include <sstream>
#include <string>

namespace test {

// Opaque engine objects: distinct addresses the helpers pass along and never dereference.
inline char* FakeStorage() {
    // The size bounds the offsets used below: player slots reach 8 and object ids are reduced to 0
    // to 31, so each address stays inside the 64 bytes.
    static char storage[64];
    return storage;
}
template <class T> T* FakeObject(int n) {
    return reinterpret_cast<T*>(FakeStorage() + n);
}

// Object kinds the double converts to.
enum class FakeKind { Plain, Unit, Creature, Particle };

// Tests set the public fields directly and the overrides read them on each call, so a change takes
// effect at once. Construction installs the double as the global script world, so only one should
// exist at a time.
class ScriptWorldDouble : public ScriptWorld {
public:
    bool loaded = true;
    uint32_t stepCount = 0;
    bool randomLogOpen = false;
    std::ostringstream randomLog;
    std::map<uint32_t, FakeKind> objects;
    // The pointers belong to the test and are handed back as they are.
    std::map<uint32_t, GBattalion*> battalions;
    std::map<std::string, std::string> templates; // name -> creating script file

    // The tags are copied before the body runs, so the copy predates anything RegisterGameClasses
    // changes.
    ScriptWorldDouble() : savedTags_(ScriptClassTags) { test::InstallService(script_world, this); }
    ~ScriptWorldDouble() override {
        test::InstallService(script_world, nullptr);
        ScriptClassTags = savedTags_;
    }

    bool ScenarioLoaded() override { return loaded; }
    uint32_t StepCount() override { return stepCount; }
    // Closing the log only hides the stream; text already written stays in randomLog for the test
    // to read.
    std::ostream* RandomLog() override { return randomLogOpen ? &randomLog : nullptr; }
    GPlayer* Player(uint32_t slot) override {
        return slot <= 8 ? FakeObject<GPlayer>(static_cast<int>(slot)) : nullptr;
    }
    // Ids are folded modulo 32, so 5 and 37 give the same address. Ids listed together need
    // different remainders, or KindOf reports the kind of the lowest one for both.
    GMapObjectBase* FindObject(uint32_t id) override {
        return objects.count(id) ? FakeObject<GMapObjectBase>(static_cast<int>(id % 32)) : nullptr;
    }
    // A creature counts as a unit as well, while a plain unit is refused by ToCreature. The casts
    // keep the address, so a converted object still compares equal to the original.
    GUnitBI* ToUnitBI(GMapObjectBase& object) override {
        FakeKind kind = KindOf(object);
        return kind == FakeKind::Unit || kind == FakeKind::Creature ? reinterpret_cast<GUnitBI*>(&object)
                                                                    : nullptr;
    }
    GUnitCreature* ToCreature(GMapObjectBase& object) override {
        return KindOf(object) == FakeKind::Creature ? reinterpret_cast<GUnitCreature*>(&object) : nullptr;
    }
    GParticleObject* ToParticleObject(GMapObjectBase& object) override {
        return KindOf(object) == FakeKind::Particle ? reinterpret_cast<GParticleObject*>(&object) : nullptr;
    }
    GBattalion* FindBattalion(uint32_t id) override {
        auto found = battalions.find(id);
        return found == battalions.end() ? nullptr : found->second;
    }
    // scriptFile is written only when the name is found.
    bool FindTemplateOrigin(const std::string& name, std::string& scriptFile) override {
        auto found = templates.find(name);
        if (found == templates.end()) return false;
        scriptFile = found->second;
        return true;
    }

    // Registers the classes that later subsystems register, under their script names.
    void RegisterGameClasses(LuaState& state) {
        LuaUserTypeRegistry& types = state.global->UserTypes();
        // A class tag is the first class tag plus the registry index, so a class at index 2 gets
        // LuaTagFirstClass + 2. The values hold only for the state whose registry made them, which
        // is why the destructor puts the old table back.
        auto tag = [&](const char* name) { return LuaTagFirstClass + types.Register(name).index; };
        ScriptClassTagTable& t = ScriptClassTags;
        t.smObject = tag("SMObject");
        t.biObject = tag("BIObject");
        t.buildingObject = tag("BuildingObject");
        t.creatureObject = tag("CreatureObject");
        t.lightObject = tag("LightObject");
        t.markerObject = tag("MarkerObject");
        t.projectileObject = tag("ProjectileObject");
        t.particleEffectObject = tag("ParticleEffectObject");
        t.battalion = tag("Battalion");
        t.player = tag("Player");
    }

private:
    // The fake objects carry no data, so the kind is recovered by searching for the listed id
    // whose address matches. An address that matches none is Plain.
    FakeKind KindOf(GMapObjectBase& object) {
        for (const auto& [id, kind] : objects)
            if (FindObject(id) == &object) return kind;
        return FakeKind::Plain;
    }
    ScriptClassTagTable savedTags_;
};

} // namespace test
