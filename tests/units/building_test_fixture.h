// A building of the "Barracks" template with the BI and building script classes set up, a creature
// template "Pikeman" in the registry, and a world that reports production changes and the owner's
// population room. The global B holds the building; Done collects "template:actioner;" for every
// completed order.
#pragma once

#include "template_script_fixture.h"

#include "bindings/script_class_tags.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/building_script.h"
#include "units/g_unit_building.h"

#include <sstream>

namespace unit_test {

class PopulationWorld : public WorldDouble {
public:
    void NoteSelectedUnitChanged(GUnitBI& unit) override { notes.push_back(unit.ID); }
    int64_t PopulationRoom(int32_t) override { return room; }
    std::vector<uint32_t> notes;
    int64_t room = 100;
};

class BuildingTest : public TemplateScriptTest {
protected:
    void SetUp() override {
        TemplateScriptTest::SetUp();
        test::InstallService(unit_world, &population);
        test::InstallService(script_world, &objectWorld);
        LuaSetUp_Actioner(state);
        LuaSetUp_BI(state);
        LuaSetUp_Building(state);
        Declare({"B", "Done", "O", "C"});
        ASSERT_TRUE(
            Run("T = NewUnitBuildingTemplate('Barracks') Done = ''"
                " T.OnGestationFinished = function(b, t, a) Done = Done .. t .. ':' .. a .. ';' end"));
        pikeman->PopValue = 1;
        ASSERT_TRUE(registry.AddTemplate(pikeman));
        building = &MakeBuilding(500, 500);
        SetGlobalObject("B", *building);
    }
    void TearDown() override {
        // Buildings go before the templates they point at.
        map.reset();
        test::InstallService(script_world, nullptr);
        BIAccessorClasses = {};
        ScriptClassTags.buildingObject = 0;
        ScriptClassTags.biObject = 0;
        TemplateScriptTest::TearDown();
    }
    GUnitBuildingTemplate& Barracks() {
        return *static_cast<GUnitBuildingTemplate*>(registry.FindTemplate("Barracks"));
    }
    GUnitBuilding& MakeBuilding(float x, float y) {
        return static_cast<GUnitBuilding&>(MakeBI(Barracks(), x, y));
    }
    std::string Done() {
        state.GetGlobal("Done");
        const char* text = state.ToString(-1);
        const std::string done = text ? text : "";
        state.SetTopIndex(0);
        return done;
    }
    void Queue(const std::string& actioner, uint32_t total, uint32_t progress = 0) {
        building->AddGestationEntry(pikeman.get(), actioner, total, progress);
    }
    std::string SaveLines(GUnitBuilding& b, bool gameSave) {
        std::ostringstream out;
        b.SaveKindScript(out, gameSave);
        return out.str();
    }

    PopulationWorld population;
    GMapObjectScriptWorld objectWorld{&index, owned.get()};
    std::shared_ptr<CreatureTemplate> pikeman = std::make_shared<CreatureTemplate>("Pikeman");
    GUnitBuilding* building = nullptr;
};

} // namespace unit_test
