// The editor's placement ghost: one object per scenario that follows the mouse, flagged not to be
// saved and kept off the path map, replaced when the host asks for another template.
#include "base/engine_log.h"
#include "base/export_guard.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "objects/engine_template_registry.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

namespace {

// Finds the ghost through the ID kept in the scenario's view, the one record of which object is
// the cursor. The exports below create, replace, delete or return that object, and looking it up
// by ID each time means an object that has gone yields null, not a stale pointer. ID 0 means no
// ghost. Replacement builds the new ghost first and removes the old one afterwards, switching the
// recorded ID around each step.
GMapObjectBase* CursorObject(GScenario& scenario) {
    const uint32_t id = scenario.View().cursorObjectID;
    return id ? scenario.ObjectIndex().Find(id) : nullptr;
}

// The lookup has to come before the ID is cleared, as it depends on it. An ID whose object is
// already gone is cleared too. Deletion goes through the object's own map, which need not be the
// current one.
void DeleteCursorObject(GScenario& scenario) {
    GMapObjectBase* cursor = CursorObject(scenario);
    scenario.View().cursorObjectID = 0;
    if (cursor) cursor->Map->DeleteObject(cursor);
}

// A new ghost of the template; its ID is the cursor's before it is made, so that its creation already
// leaves the path map alone.
GMapObjectBase* MakeCursorObject(GScenario& scenario, GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                                 const GMapLocation& location, float hover, const GVector3& forward,
                                 const GVector3& up, int32_t player) {
    const uint32_t id = scenario.NextObjectID(objectTemplate.Name);
    const uint32_t previous = scenario.View().cursorObjectID;
    scenario.View().cursorObjectID = id;
    GMapObjectBase* ghost =
        map.NewObject(scenario.MainState(), &objectTemplate, id, location, hover, forward, up, player);
    // On failure the earlier ID returns, so a ghost that existed before is still the cursor.
    if (!ghost) {
        scenario.View().cursorObjectID = previous;
        return nullptr;
    }
    ghost->Flags |= GMapObjectFlags::NoSave;
    scenario.View().cursorObjectID = ghost->ID;
    return ghost;
}

} // namespace

void Quellmar_SetCursorObjectType(const char* templateName, int32_t player) {
    GuardExport("Quellmar_SetCursorObjectType", [&] {
        GScenario* scenario = ExportScenario();
        GAIMap* map = scenario ? scenario->Maps().Current() : nullptr;
        if (!map) return;
        // A null name is the request to remove the ghost; unlike Quellmar_ClearCursorObject, it
        // takes effect only while there is a current map.
        if (!templateName) {
            DeleteCursorObject(*scenario);
            return;
        }
        std::string name;
        if (!ReadExportText(templateName, ExportNameLimit, name) || !ValidPlayer(player)) return;
        GMapObjectBase* cursor = CursorObject(*scenario);
        // A ghost that already has this template is kept as it stands, so repeated requests do not
        // rebuild it.
        if (cursor && cursor->Template->Name == name) return;
        GTemplateRegistry* registry = EngineTemplateRegistry();
        GMapObjectBaseTemplate* objectTemplate = registry ? registry->FindTemplate(name) : nullptr;
        // An unknown name is only logged, and the present ghost stays.
        if (!objectTemplate) {
            engine_log << "Type not found for Cursor Unit" << std::endl;
            return;
        }
        // With no ghost to copy from, the first one starts at (1, 1) on level 0, without hover,
        // facing along x with z up.
        if (!cursor) {
            MakeCursorObject(*scenario, *map, *objectTemplate, {1.0f, 1.0f, 0}, 0.0f, {1, 0, 0}, {0, 0, 1},
                             player);
            return;
        }
        // The replacement appears on the old ghost's map with its place, hover and orientation.
        // The old one must still exist here, since these values are read from it.
        GMapObjectBase* ghost = MakeCursorObject(*scenario, *cursor->Map, *objectTemplate, cursor->Location(),
                                                 cursor->Hover, cursor->Forward, cursor->Upward, player);
        if (!ghost) {
            scenario->View().cursorObjectID = cursor->ID;
            return;
        }
        GUnitObject* newUnit = ghost->As<GUnitObject>();
        const GUnitObject* oldUnit = cursor->As<GUnitObject>();
        if (newUnit && oldUnit) {
            // Carries over the scale relative to the template's default, not the absolute scale:
            // an old scale of 3 on a default of 1.5 is a factor of 2, so a new default of 2
            // becomes 4.
            const std::array<float, 3>& to = newUnit->UnitTemplate().DefaultScale;
            const std::array<float, 3>& from = oldUnit->UnitTemplate().DefaultScale;
            newUnit->SetScale(to[0] * oldUnit->Scale[0] / from[0], to[1] * oldUnit->Scale[1] / from[1],
                              to[2] * oldUnit->Scale[2] / from[2]);
        }
        // The old ghost leaves as the cursor object it was, so its removal leaves the path map alone.
        const uint32_t ghostId = scenario->View().cursorObjectID;
        scenario->View().cursorObjectID = cursor->ID;
        cursor->Map->DeleteObject(cursor);
        // Without this the view would keep naming the deleted object, and later lookups would miss
        // the new ghost.
        scenario->View().cursorObjectID = ghostId;
    });
}

void Quellmar_ClearCursorObject() {
    GuardExport("Quellmar_ClearCursorObject", [&] {
        if (GScenario* scenario = ExportScenario()) DeleteCursorObject(*scenario);
    });
}

void* Quellmar_GetCursorObject() {
    // Stays null without a scenario or a living ghost.
    void* cursor = nullptr;
    GuardExport("Quellmar_GetCursorObject", [&] {
        if (GScenario* scenario = ExportScenario()) cursor = CursorObject(*scenario);
    });
    return cursor;
}
