// The Map methods that saved map and scenario members call to rebuild a map: objects and dead objects
// under their saved IDs, battalions around saved creatures, minimap flares and the view-target bounds.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "map/g_ai_map.h"
#include "map/g_unit_services.h"
#include "map/map_method_support.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_object_id_index.h"
#include "objects/g_template_registry.h"
#include "objects/object_orientation.h"
#include "script/state.h"

#include <algorithm>
#include <string>

namespace {

// NewObjectFromSave and NewDeadObjectFromSave: b1..b4, x, y, MapLevel, Hover, Spin, Lean,
// LeanDirection, template name[, player].
int NewObjectFromSaveWith(LuaState& state, bool dead) {
    GAIMap& map = LuaCheckSelfMap(state);
    state.CheckArgCount2(13, 12, 14, 13);
    const uint32_t savedId = LuaCheckObjectIdBytes(state, 1);
    GMapLocation location;
    location.x = LuaCheckNumber(state, 5, 5);
    location.y = LuaCheckNumber(state, 6, 6);
    location.walkLevel = std::clamp(LuaCheckInteger(state, 7, 7), 0, 1);
    const float hover = LuaCheckNumber(state, 8, 8);
    const float spin = LuaCheckNumber(state, 9, 9);
    const float lean = LuaCheckNumber(state, 10, 10);
    const float leanDirection = LuaCheckNumber(state, 11, 11);
    const std::string templateName = LuaCheckString(state, 12, 12);
    GPlayer* player = state.FrameCount() == 14 ? LuaOptPlayer(state, 13, 13) : nullptr;

    GMapObjectBaseTemplate* objectTemplate = FindMapTemplate(templateName);
    // Only units leave corpses: a template of another kind is refused as a missing one.
    if (!objectTemplate || (dead && !objectTemplate->Is(GObjectKind::UnitObject)))
        return LuaMissingTemplate(state, "Map Object", templateName);
    GVector3 forward, up;
    OrientationFromAngles(forward, up, spin, lean, leanDirection);
    // A map copy runs the saved lines a second time: the saved IDs belong to the originals.
    const uint32_t id =
        map.MapCopyActive && map.ObjectIndex() ? map.ObjectIndex()->NextObjectID(templateName) : savedId;
    const int32_t playerIndex = MapPlayerIndex(player);
    GMapObjectBase* object =
        dead ? map.NewDeadObject(objectTemplate, id, location, hover, forward, up, playerIndex)
             : map.NewObject(state, objectTemplate, id, location, hover, forward, up, playerIndex);
    return LuaPushCreatedObject(state, object);
}

int NewObjectFromSave(LuaState* state) {
    return NewObjectFromSaveWith(*state, false);
}

int NewDeadObjectFromSave(LuaState* state) {
    return NewObjectFromSaveWith(*state, true);
}

// NewEmptyBattalion: template name, battalion ID b1..b4, creature ID b1..b4.
int NewEmptyBattalion(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(10, 9);
    const std::string templateName = LuaCheckString(*state, 1, 1);
    const uint32_t battalionId = LuaCheckObjectIdBytes(*state, 2);
    const uint32_t creatureId = LuaCheckObjectIdBytes(*state, 6);

    GMapObjectBaseTemplate* battalionTemplate = FindMapTemplate(templateName);
    if (!battalionTemplate || !battalionTemplate->Is(GObjectKind::Battalion))
        return LuaMissingTemplate(*state, "Battalion", templateName);
    GMapObjectBase* creature = map.ObjectIndex() ? map.ObjectIndex()->Find(creatureId) : nullptr;
    if (creature && creature->Is(GObjectKind::Creature) &&
        map.NewBattalionFromCreature(battalionTemplate, battalionId, creature))
        state->Push({ScriptClassTags.battalion, battalionId});
    else
        state->PushNil();
    return 1;
}

// GarrisonFromSave: unit ID b1..b4, creature ID b1..b4. A saved garrison member goes straight back
// into its unit; a unit or creature that is gone, or a full garrison, leaves the creature on the map.
// A pairing that would loop the garrison lists or give the creature a second holder is an error.
int GarrisonFromSave(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(9, 8);
    const uint32_t unitId = LuaCheckObjectIdBytes(*state, 1);
    const uint32_t creatureId = LuaCheckObjectIdBytes(*state, 5);
    GObjectIDIndex* index = map.ObjectIndex();
    GMapObjectBase* unit = index ? index->Find(unitId) : nullptr;
    GMapObjectBase* creature = index ? index->Find(creatureId) : nullptr;
    GUnitServices* services = UnitServices();
    if (!unit || !creature || !services || !unit->Is(GObjectKind::BI) || !creature->Is(GObjectKind::Creature))
        return 0;
    if (const char* refusal = services->GarrisonRefusal(*unit, *creature))
        state->RaiseError("GarrisonFromSave: unit " + std::to_string(unitId) + " cannot hold creature " +
                          std::to_string(creatureId) + ": " + refusal);
    services->AddToGarrison(*unit, *creature, 0);
    return 0;
}

// AddMinimapFlare: name, player, x, y, size, red, green, blue, texture name or nil.
int AddMinimapFlare(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(10, 9);
    const std::string name = LuaCheckString(*state, 1, 1);
    GPlayer* player = LuaCheckPlayer(*state, 2, 2);
    GMinimapFlare flare;
    flare.x = std::clamp(LuaCheckNumber(*state, 3, 3), 0.0f, map.WorldWidth());
    flare.y = std::clamp(LuaCheckNumber(*state, 4, 4), 0.0f, map.WorldHeight());
    flare.size = LuaCheckNumber(*state, 5, 5);
    flare.red = LuaCheckNumber(*state, 6, 6);
    flare.green = LuaCheckNumber(*state, 7, 7);
    flare.blue = LuaCheckNumber(*state, 8, 8);
    const std::string texture = state->ValueAt(10).IsNil() ? std::string() : LuaCheckString(*state, 9, 9);
    // No player (-1) is kept as -1: no peer's local player matches it, and the saver writes it back.
    flare.player = player ? static_cast<int32_t>(EngineScriptWorld().PlayerSlot(*player)) : -1;
    flare.texture.Take(texture);
    map.MinimapMarks().SetMinimapFlare(name, std::move(flare));
    return 0;
}

// SetViewTargetBounds: min x, min y, max x, max y, stored as given.
int SetViewTargetBounds(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(5, 4);
    // Every argument is checked before the bounds change.
    const float minX = LuaCheckNumber(*state, 1, 1);
    const float minY = LuaCheckNumber(*state, 2, 2);
    const float maxX = LuaCheckNumber(*state, 3, 3);
    const float maxY = LuaCheckNumber(*state, 4, 4);
    GMapViewState& view = map.ViewState;
    view.boundsMinX = minX;
    view.boundsMinY = minY;
    view.boundsMaxX = maxX;
    view.boundsMaxY = maxY;
    return 0;
}

} // namespace

void AddMapSaveMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"NewObjectFromSave", &NewObjectFromSave}, {"NewDeadObjectFromSave", &NewDeadObjectFromSave},
        {"NewEmptyBattalion", &NewEmptyBattalion}, {"AddMinimapFlare", &AddMinimapFlare},
        {"GarrisonFromSave", &GarrisonFromSave},   {"SetViewTargetBounds", &SetViewTargetBounds},
    };
    members.Add(rows);
}
