// The object exports: placing, cloning, finding, moving, turning, scaling and deleting the scenario's
// map objects. Every object handle is looked up among the scenario's objects before use.
#include "base/engine_log.h"
#include "base/export_guard.h"
#include "bindings/script_class_tags.h"
#include "core/engine_globals.h"
#include "core/export_world.h"
#include "core/property_blocks.h"
#include "map/g_ai_map.h"
#include "objects/engine_template_registry.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

#include <cmath>

namespace {

// A map handle the host passed: null for the current map, else one of the scenario's maps.
GAIMap* ExportMap(GScenario& scenario, const void* handle) {
    if (!handle) return scenario.Maps().Current();
    // The handle is only compared with the addresses of the scenario's maps and not dereferenced,
    // so a pointer to a map that has gone gives null.
    for (const std::shared_ptr<GAIMap>& map : scenario.Maps().List())
        if (map.get() == handle) return map.get();
    return nullptr;
}

GMapObjectBaseTemplate* FindTemplate(const std::string& name) {
    GTemplateRegistry* registry = EngineTemplateRegistry();
    // A missing registry and an unknown name both give null.
    return registry ? registry->FindTemplate(name) : nullptr;
}

bool Finite(float value) {
    return std::isfinite(value);
}

// A location a host may place at: finite coordinates on the ground or a walk mesh.
bool PlaceableLocation(const QuellmarLocation& location) {
    // NaN and infinity are refused here, as are walk levels other than 0 and 1. Creating and
    // moving an object share this test.
    return Finite(location.x) && Finite(location.y) && (location.walkLevel == 0 || location.walkLevel == 1);
}

GMapLocation MapLocation(const QuellmarLocation& location) {
    return {location.x, location.y, location.walkLevel};
}

// Runs the body with the looked-up object; nothing for a handle that is no object of the scenario.
template <class Body> void WithObject(const char* exportName, void* handle, Body body) {
    // The lookup runs inside the guard, and the body gets a reference, so the bodies need no null
    // test for the object. When the body does not run, the caller's preset result stands.
    GuardExport(exportName, [&] {
        if (GMapObjectBase* object = ExportObject(handle)) body(*object);
    });
}

void WriteVector(float* out, const GVector3& vector) {
    // A null target is accepted and leaves nothing written.
    if (!out) return;
    out[0] = vector[0];
    out[1] = vector[1];
    out[2] = vector[2];
}

} // namespace

void* Quellmar_CreateObject(const char* templateName, int16_t player, const QuellmarLocation* location,
                            float hover, void* map) {
    void* created = nullptr;
    GuardExport("Quellmar_CreateObject", [&] {
        GScenario* scenario = ExportScenario();
        GAIMap* target = scenario ? ExportMap(*scenario, map) : nullptr;
        std::string name;
        // An unknown map handle ends here as well, because ExportMap then gives null; it does not
        // fall back to the current map.
        if (!target || !location || !ReadExportText(templateName, ExportNameLimit, name)) return;
        // All values from the host are checked before an ID is requested and the object is made.
        if (!PlaceableLocation(*location) || !Finite(hover) || !ValidPlayer(player)) return;
        GMapObjectBaseTemplate* objectTemplate = FindTemplate(name);
        const uint32_t id = scenario->NextObjectID(name);
        // The new object faces along positive y and stands upright along z.
        created = target->NewObject(scenario->MainState(), objectTemplate, id, MapLocation(*location), hover,
                                    {0, 1, 0}, {0, 0, 1}, player);
    });
    return created;
}

// Makes a second object from the same template on the same map, at the same location and with the
// same hover, directions and player. It gets an ID of its own, and the remaining properties follow
// through the property blocks.
void* Quellmar_CreateObjectClone(void* object) {
    void* created = nullptr;
    WithObject("Quellmar_CreateObjectClone", object, [&](GMapObjectBase& original) {
        // The scenario is dereferenced without a test because WithObject has already found the
        // object among the scenario's objects.
        GScenario& scenario = *RunningScenario();
        const uint32_t id = scenario.NextObjectID(original.Template->Name);
        GMapObjectBase* copy =
            original.Map->NewObject(scenario.MainState(), original.Template, id, original.Location(),
                                    original.Hover, original.Forward, original.Upward, original.GetPlayer());
        // The blocks can only be copied once the object exists; when creation gives null, the
        // copying is skipped and null is returned.
        if (copy) CopyPropertyBlocks(original, *copy);
        created = copy;
    });
    return created;
}

void Quellmar_DeleteObject(void* object) {
    WithObject("Quellmar_DeleteObject", object, [](GMapObjectBase& doomed) {
        GScenario& scenario = *RunningScenario();
        // Clears the view's cursor object before the deletion, while the object can still be
        // compared, so the view does not keep the ID of a deleted object.
        if (scenario.IsCursorObject(doomed)) scenario.View().cursorObjectID = 0;
        // Must stay the last step, as the reference is not to be used after it.
        doomed.Map->DeleteObject(&doomed);
    });
}

// The pointer leads into the template's own name and is no copy, so it holds only as long as the
// template and its name stay unchanged. An unknown object gives null.
const char* Quellmar_GetTemplateName(void* object) {
    const char* name = nullptr;
    WithObject("Quellmar_GetTemplateName", object,
               [&](GMapObjectBase& found) { name = found.Template->Name.c_str(); });
    return name;
}

// The bits come from the template, so objects of one template answer alike; 0 means an unknown
// object.
uint32_t Quellmar_GetObjectType(void* object) {
    uint32_t bits = 0;
    WithObject("Quellmar_GetObjectType", object,
               [&](GMapObjectBase& found) { bits = found.Template->GetTypeBits(); });
    return bits;
}

void* Quellmar_GetObjectByID(uint32_t id) {
    void* found = nullptr;
    GuardExport("Quellmar_GetObjectByID", [&] {
        if (GScenario* scenario = ExportScenario()) found = scenario->ObjectIndex().Find(id);
    });
    return found;
}

uint32_t Quellmar_GetObjectID(void* object) {
    uint32_t id = 0;
    WithObject("Quellmar_GetObjectID", object, [&](GMapObjectBase& found) { id = found.ID; });
    return id;
}

void Quellmar_SetObjectID(void* object, uint32_t id) {
    // An object's ID is fixed at creation: the ID index, the script table "Objects", queued work and
    // the render twins all know it by that ID, and changing the field alone would set them apart.
    WithObject("Quellmar_SetObjectID", object, [&](GMapObjectBase& found) {
        // Asking for the ID the object already has is accepted silently; another one only leaves a
        // log line.
        if (found.ID != id)
            engine_log << "Quellmar_SetObjectID: object " << found.ID << " keeps its ID, not " << id
                       << std::endl;
    });
}

// Looks the name up in the table "Objects" of the main script state and returns the ID found
// there, or 0.
uint32_t Quellmar_GetObjectByLuaName(const char* scriptName) {
    uint32_t id = 0;
    GuardExport("Quellmar_GetObjectByLuaName", [&] {
        GScenario* scenario = ExportScenario();
        std::string name;
        if (!scenario || !ReadExportText(scriptName, ExportNameLimit, name)) return;
        LuaState& state = scenario->MainState();
        LuaGlobalState& global = *state.global;
        const LuaValue objects = state.Globals().Get(LuaValue::String(global.NewStringFromText("Objects")));
        // The global may be absent or hold something other than a table, and then there is nothing
        // to index.
        if (!objects.IsTable()) return;
        const LuaValue value =
            global.Table(objects.payload)->Get(LuaValue::String(global.NewStringFromText(name.c_str())));
        // The payload is an object ID only under a map object class tag; for other values it would
        // mean something else, so the result stays 0.
        if (IsMapObjectClassTag(value.tag)) id = value.payload;
    });
    return id;
}

void Quellmar_SetObjectLocation(void* object, QuellmarLocation location) {
    WithObject("Quellmar_SetObjectLocation", object, [&](GMapObjectBase& found) {
        // A refused location leaves the object where it was.
        if (!PlaceableLocation(location)) return;
        found.SetLocation(location.x, location.y, location.walkLevel);
        // In editor mode no step follows at once: the object shows at its new place now.
        if (engine_core->editorMode) {
            // Needs the location set above, because the standing level is taken at the object's
            // new place. With a level of 12 and a hover of 1.5 the object is drawn at height 13.5.
            const float standing = found.Map->GetStandingLevel(found.Location());
            found.SetRenderPosition(found.x, found.y, standing + found.Hover);
        }
    });
}

void Quellmar_GetObjectPosition(void* object, float* position) {
    WithObject("Quellmar_GetObjectPosition", object, [&](GMapObjectBase& found) {
        // With a null target or an unknown object nothing is written, so the host's values stay as
        // they were.
        if (!position) return;
        position[0] = found.x;
        position[1] = found.y;
        // The height includes the hover: elevation 10 and hover 2 give 12.
        position[2] = found.Elevation + found.Hover;
    });
}

void Quellmar_RotateObject(void* object, float axisX, float axisY, float axisZ, float angle) {
    WithObject("Quellmar_RotateObject", object, [&](GMapObjectBase& found) {
        // One value that is not finite cancels the whole turn, since it would spread into the
        // object's directions.
        if (Finite(axisX) && Finite(axisY) && Finite(axisZ) && Finite(angle))
            found.Rotate({axisX, axisY, axisZ}, angle);
    });
}

void Quellmar_GetObjectUpDirection(void* object, float* up) {
    WithObject("Quellmar_GetObjectUpDirection", object,
               [&](GMapObjectBase& found) { WriteVector(up, found.Upward); });
}

void Quellmar_SetObjectHover(void* object, float hover) {
    // Changes the field alone. A position read afterwards includes the new hover, since the height
    // is summed on each read.
    WithObject("Quellmar_SetObjectHover", object, [&](GMapObjectBase& found) { found.Hover = hover; });
}

float Quellmar_GetObjectHover(void* object) {
    float hover = 0.0f;
    WithObject("Quellmar_GetObjectHover", object, [&](GMapObjectBase& found) { hover = found.Hover; });
    return hover;
}

// The factors are relative to the template's default scale, not to the current one: a default of 2
// and a factor of 1.5 give 3, however often the call is repeated.
void Quellmar_SetObjectScale(void* object, float sx, float sy, float sz) {
    WithObject("Quellmar_SetObjectScale", object, [&](GMapObjectBase& found) {
        GUnitObject* unit = found.As<GUnitObject>();
        // Objects that are not units are left alone.
        if (!unit) return;
        const std::array<float, 3>& defaults = unit->UnitTemplate().DefaultScale;
        const std::array<float, 3> scale{defaults[0] * sx, defaults[1] * sy, defaults[2] * sz};
        // SetScale is skipped when the result equals the present scale.
        if (scale != unit->Scale) unit->SetScale(scale[0], scale[1], scale[2]);
    });
}

void Quellmar_GetObjectScale(void* object, float* scale) {
    // Objects without a scale of their own (lights, markers, effects) write nothing.
    WithObject("Quellmar_GetObjectScale", object, [&](GMapObjectBase& found) {
        const GUnitObject* unit = found.As<GUnitObject>();
        if (!unit || !scale) return;
        const std::array<float, 3>& defaults = unit->UnitTemplate().DefaultScale;
        // The inverse of Quellmar_SetObjectScale: a scale of 3 over a default of 2 reads as 1.5.
        for (size_t i = 0; i < 3; ++i)
            scale[i] = unit->Scale[i] / defaults[i];
    });
}

void Quellmar_ScaleObject(void* object, float sx, float sy, float sz) {
    WithObject("Quellmar_ScaleObject", object, [&](GMapObjectBase& found) {
        if (GUnitObject* unit = found.As<GUnitObject>()) {
            unit->Scale[0] *= sx;
            unit->Scale[1] *= sy;
            unit->Scale[2] *= sz;
        }
    });
}

void Quellmar_SetPlayer(void* object, int32_t player) {
    WithObject("Quellmar_SetPlayer", object, [&](GMapObjectBase& found) {
        // The kind is tested before the player number; if either does not fit, the owner stays as
        // it is.
        if (found.Is(GObjectKind::BI) && ValidPlayer(player)) found.SetPlayer(player);
    });
}

int32_t Quellmar_GetPlayer(void* object) {
    int32_t player = 0;
    WithObject("Quellmar_GetPlayer", object, [&](GMapObjectBase& found) {
        // 0 is returned for an unknown object, for one of another kind and for player 0 alike.
        if (found.Is(GObjectKind::BI)) player = found.GetPlayer();
    });
    return player;
}
