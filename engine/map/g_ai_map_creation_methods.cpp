// The Map methods that make new objects, battalions and point lights from script arguments. Every
// argument is checked before the template is looked up, so a wrong type is reported first.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "map/map_method_support.h"
#include "objects/g_light_object.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "objects/object_orientation.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/det_math.h"
#include "stx/number_cast.h"

#include <string>

namespace {

uint32_t NextId(GAIMap& map, const std::string& templateName) {
    return map.ObjectIndex() ? map.ObjectIndex()->NextObjectID(templateName) : 0;
}

// The object at the place with the orientation of (spin, lean, lean direction) and a fresh ID.
int CreateObject(LuaState& state, GAIMap& map, const std::string& templateName, GMapLocation location,
                 float hover, float spin, float lean, float leanDirection, int32_t player,
                 GMapObjectBase** made = nullptr) {
    GMapObjectBaseTemplate* objectTemplate = FindMapTemplate(templateName);
    if (!objectTemplate) return LuaMissingTemplate(state, "Map Object", templateName);
    GVector3 forward, up;
    OrientationFromAngles(forward, up, spin, lean, leanDirection);
    GMapObjectBase* object =
        map.NewObject(state, objectTemplate, NextId(map, templateName), location, hover, forward, up, player);
    if (made) *made = object;
    return LuaPushCreatedObject(state, object);
}

// NewObject: Location, Hover, Spin, Lean, LeanDirection, template name[, player].
int NewObject(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount2(7, 6, 8, 7);
    const GMapLocation location = LuaCheckLocation(*state, 1);
    const float hover = LuaCheckNumber(*state, 2, 2);
    const float spin = LuaCheckNumber(*state, 3, 3);
    const float lean = LuaCheckNumber(*state, 4, 4);
    const float leanDirection = LuaCheckNumber(*state, 5, 5);
    const std::string templateName = LuaCheckString(*state, 6, 6);
    GPlayer* player = state->FrameCount() == 8 ? LuaOptPlayer(*state, 7, 7) : nullptr;
    return CreateObject(*state, map, templateName, location, hover, spin, lean, leanDirection,
                        MapPlayerIndex(player));
}

// A number field of the table at the stack index; 0 for anything else.
float TableNumber(LuaState& state, int index, const char* key) {
    const LuaValue value = state.ToTable(index)->Get(LuaValue::String(state.global->NewStringFromText(key)));
    return value.IsNumber() ? value.AsNumber() : 0.0f;
}

// NewObjectBelowCursor: parameter table, template name[, player]. A unit is scaled to cover the
// table's Width by Length.
int NewObjectBelowCursor(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount2(3, 2, 4, 3);
    if (!state->IsTable(2)) state->ArgTypeError(1, 1, "Table");
    const std::string templateName = LuaCheckString(*state, 2, 2);
    GPlayer* player = state->FrameCount() == 4 ? LuaOptPlayer(*state, 3, 3) : nullptr;
    GMapLocation location;
    location.x = TableNumber(*state, 2, "PosX");
    location.y = TableNumber(*state, 2, "PosY");
    location.walkLevel = stx::saturate_cast<int32_t>(TableNumber(*state, 2, "MapLevel"));
    GMapObjectBase* made = nullptr;
    const int results = CreateObject(*state, map, templateName, location, 0.0f,
                                     TableNumber(*state, 2, "Spin"), TableNumber(*state, 2, "Lean"),
                                     TableNumber(*state, 2, "LeanDirection"), MapPlayerIndex(player), &made);
    if (made && UnitServices())
        UnitServices()->ScaleToCover(*made, TableNumber(*state, 2, "Width"),
                                     TableNumber(*state, 2, "Length"));
    return results;
}

// The battalion template of that name; null when the name has none or names another kind.
GMapObjectBaseTemplate* FindBattalionTemplate(const std::string& name) {
    GMapObjectBaseTemplate* found = FindMapTemplate(name);
    return found && found->Is(GObjectKind::Battalion) ? found : nullptr;
}

// NewBattalion: Location, facing angle in radians, template name, player. A nil player makes the
// battalion for player 0.
int NewBattalion(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(5, 4);
    const GMapLocation location = LuaCheckLocation(*state, 1);
    const float angle = LuaCheckNumber(*state, 2, 2);
    const std::string templateName = LuaCheckString(*state, 3, 3);
    GPlayer* player = LuaOptPlayer(*state, 4, 4);
    GMapObjectBaseTemplate* battalionTemplate = FindBattalionTemplate(templateName);
    if (!battalionTemplate) return LuaMissingTemplate(*state, "Battalion", templateName);
    const std::shared_ptr<GBattalion> battalion =
        map.NewBattalion(*state, battalionTemplate, location, MapPlayerIndex(player), stx::det::Cos(angle),
                         stx::det::Sin(angle));
    GUnitServices* services = UnitServices();
    if (!battalion || !services) return state->PushNil(), 1;
    state->Push({ScriptClassTags.battalion, services->BattalionID(*battalion)});
    return 1;
}

// NewPointLight: Location, Hover, intensity times 20, colour.
int NewPointLight(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(5, 4);
    const GMapLocation location = LuaCheckLocation(*state, 1);
    const float hover = LuaCheckNumber(*state, 2, 2);
    const float intensity = LuaCheckNumber(*state, 3, 3) / 20.0f;
    const std::array<float, 3> colour = LuaCheckPoint3D(*state, 4, 4);
    const std::string templateName = "Light-Point Light";
    GMapObjectBaseTemplate* lightTemplate = FindMapTemplate(templateName);
    if (!lightTemplate) return LuaMissingTemplate(*state, "Map Object", templateName);
    GMapObjectBase* object = map.NewObject(*state, lightTemplate, NextId(map, templateName), location, hover,
                                           {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0);
    if (GLightObject* light = object ? object->As<GLightObject>() : nullptr) {
        light->Color = colour;
        light->Intensity = intensity;
    }
    return LuaPushCreatedObject(*state, object);
}

} // namespace

void AddMapCreationMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"NewObject", &NewObject},
        {"NewObjectBelowCursor", &NewObjectBelowCursor},
        {"NewBattalion", &NewBattalion},
        {"NewPointLight", &NewPointLight},
    };
    members.Add(rows);
}
