// Helpers for the creature tests: units that record their reactions and stance, templates that make
// them, and a script world that finds them by ID.
#pragma once

#include "../units/unit_test_support.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "creatures/g_unit_creature_template.h"
#include "objects/g_template_registry.h"
#include "script/user_type.h"
#include "support/installed_service.h"

#include <optional>
#include <vector>

namespace creature_test {

struct HitRecord {
    uint32_t attacker;
    bool hit;
    int32_t hitKind;
    // Compares all three members, so a test can compare whole lists of records.
    bool operator==(const HitRecord&) const = default;
};

// A unit that records OnHit (attacker 0 for none) and its stance.
class RecordingUnit : public GUnitBI {
public:
    using GUnitBI::GUnitBI;
    void OnHit(GUnitBI* attacker, bool hit, int32_t hitKind) override {
        // Keeps the attacker's ID and not its pointer, so a record stays readable after the
        // attacker is gone.
        hits.push_back({attacker ? attacker->ID : 0, hit, hitKind});
    }
    // The parameter hides the member of the same name, hence this->.
    void SetStance(int32_t stance) override { this->stance = stance; }
    std::vector<HitRecord> hits;
    int32_t stance = 0;
};

// The objects carry the template's own kind but are RecordingUnit whatever the base. Built on
// GUnitCreatureTemplate, it yields units that call themselves creatures and must not be used as
// GUnitCreature.
template <class Base> class RecordingTemplate : public Base {
public:
    explicit RecordingTemplate(const std::string& name) : Base(name) {}
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        return new RecordingUnit(this->Kind(), map, *this, id, location, hover, forward, up, player);
    }
};

class IndexWorld : public ScriptWorld {
public:
    explicit IndexWorld(GObjectIDIndex& index) : index_(index) {}
    GMapObjectBase* FindObject(uint32_t id) override { return index_.Find(id); }

private:
    GObjectIDIndex& index_;
};

class CreatureTest : public unit_test::UnitTest {
protected:
    // The base fixture comes first, because the script state it prepares is used here. The class
    // tags are global, so they are saved before the change; TearDown undoes the steps in reverse.
    void SetUp() override {
        UnitTest::SetUp();
        test::InstallService(script_world, &scriptWorld);
        savedTags_ = ScriptClassTags;
        ScriptClassTags.biObject = LuaTagFirstClass + state.global->UserTypes().Register("BIObject").index;
        // Held in an optional so that the loan can end in TearDown, before the base fixture is
        // taken down.
        lentRegistry_.emplace(template_registry, &registry);
    }
    void TearDown() override {
        lentRegistry_.reset();
        ScriptClassTags = savedTags_;
        test::InstallService(script_world, nullptr);
        UnitTest::TearDown();
    }
    RecordingUnit& Make(GUnitBITemplate& t, float x, float y, int32_t owner = 1) {
        // The cast is unchecked: the template must be a RecordingTemplate.
        return static_cast<RecordingUnit&>(MakeBI(t, x, y, owner));
    }
    // Counts the target's OnStruck calls in the global "struck".
    void CountStruck(GUnitBITemplate& t) {
        Declare({"struck", "Struck"});
        ASSERT_TRUE(Run("Struck = function(u, a) struck = struck + 1 end"));
        t.OnStruck = GlobalRef("Struck");
    }

    // Refers to the base fixture's index, which is built earlier and outlives it.
    IndexWorld scriptWorld{index};
    GTemplateRegistry registry;
    RecordingTemplate<GUnitBITemplate> targets{"Targets"};
    RecordingTemplate<GUnitCreatureTemplate> fighters{"Fighters"};

private:
    ScriptClassTagTable savedTags_;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

} // namespace creature_test
