// The 12 properties every map-object class shares.
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "map/g_ai_map_script.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_object_id_index.h"
#include "objects/map_object_script_members.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"

#include <array>

namespace {

using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;

// Gives the same three values twice, under 1 to 3 and under x, y and Level, so scripts can use
// either form. The table is new on each read, so changing it does not move the object.
void PushLocation(LuaState& state, Object& o) {
    state.PushNewTable();
    LuaTable& table = *state.ToTable(-1);
    const float level = static_cast<float>(o.MapLevel);
    const std::array<float, 3> values = {o.x, o.y, level};
    for (int n = 0; n < 3; ++n)
        table.SetInt(n + 1, LuaValue::Number(values[static_cast<size_t>(n)]));
    const std::array<const char*, 3> keys = {"x", "y", "Level"};
    for (int n = 0; n < 3; ++n)
        table.Set(LuaValue::String(state.global->NewStringFromText(keys[static_cast<size_t>(n)])),
                  LuaValue::Number(values[static_cast<size_t>(n)]));
}

void PushPlayer(LuaState& state, Object& o) {
    // The sign is tested before the cast, because slot -1 would turn into 4294967295. Objects that
    // are not of kind BI read as nil, as does a slot without a player.
    GPlayer* player = o.Is(GObjectKind::BI) && o.GetPlayer() >= 0
                          ? EngineScriptWorld().Player(static_cast<uint32_t>(o.GetPlayer()))
                          : nullptr;
    if (player)
        LuaPushEngineValue(state, ScriptClassTags.player, player);
    else
        state.PushNil();
}

void SetScriptName(LuaState& state, Object& o) {
    // While script names are ignored, an assignment is dropped without an error and the old name
    // stays.
    if (IgnoreScriptNames()) return;
    // Slot 3 holds the assigned value. Anything but a string, nil included, clears the name.
    o.SetScriptName(state, state.IsString(3) ? state.MakeStringRef(3) : CLuaObjectRef());
}

void PushAssociate(LuaState& state, Object& o) {
    // The associate is kept as an ID and looked up on each read, so a partner that is gone reads
    // as nil rather than as a dangling pointer. ID 0 stands for no associate.
    GMapObjectBase* associate = o.AssociateID ? EngineScriptWorld().FindObject(o.AssociateID) : nullptr;
    if (associate)
        associate->PushToScript(state);
    else
        state.PushNil();
}

void SetAssociate(LuaState& state, Object& o) {
    const LuaValue value = state.ValueAt(3);
    // The payload is an object ID only under these tags; for other values it means something else
    // and must not be looked up.
    const bool carriesId = value.tag == LuaTagHandle || IsMapObjectClassTag(value.tag) ||
                           IsScriptClassTag(value.tag, ScriptClassTags.deadObject);
    // Stores the ID only if it resolves to an object now. Anything else, such as nil, sets 0 and
    // so ends the association.
    o.AssociateID = carriesId && EngineScriptWorld().FindObject(value.payload) ? value.payload : 0;
}

// Pushed as a handle, not a number: script numbers are floats, which hold whole numbers exactly
// only up to 16777216.
Binding id{[](LuaState& state, Object& o) { state.PushHandle(o.ID); }, nullptr};
// Assigning here changes Hover at once, unlike the method HoverModifier, which queues a change
// over time.
Binding hover{[](LuaState& state, Object& o) { state.PushNumber(o.Hover); },
              [](LuaState& state, Object& o) { o.Hover = AssignedFloat(state); }};
// The null second function means there is no setter; scripts move an object with the teleport
// methods.
Binding location{PushLocation, nullptr};
Binding posX{[](LuaState& state, Object& o) { state.PushNumber(o.x); }, nullptr};
Binding posY{[](LuaState& state, Object& o) { state.PushNumber(o.y); }, nullptr};
Binding elevation{[](LuaState& state, Object& o) { state.PushNumber(o.Elevation); }, nullptr};
Binding noSave{
    [](LuaState& state, Object& o) { state.PushBoolean((o.Flags & GMapObjectFlags::NoSave) != 0); },
    [](LuaState& state, Object& o) {
        // NoSave shares Flags with other bits such as Removed, so only its own bit is set or
        // cleared.
        if (AssignedFlag(state))
            o.Flags |= GMapObjectFlags::NoSave;
        else
            o.Flags &= ~GMapObjectFlags::NoSave;
    }};
// Reading gives a player object or nil, but writing takes the player's slot as an integer.
Binding player{PushPlayer, [](LuaState& state, Object& o) { o.SetPlayer(AssignedInteger(state)); }};
Binding map{[](LuaState& state, Object& o) { LuaPushMap(state, o.Map); }, nullptr};
Binding scriptName{[](LuaState& state, Object& o) { state.PushObject(o.LuaName); }, SetScriptName};
Binding walkLevel{[](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(o.MapLevel)); },
                  nullptr};
// Assigning sets only this object's side; LinkAssociation sets both.
Binding associate{PushAssociate, SetAssociate};

const LuaClassEntry members[] = {
    {"ID", &id},     {"Hover", &hover},           {"Location", &location},   {"PosX", &posX},
    {"PosY", &posY}, {"Elevation", &elevation},   {"NoSave", &noSave},       {"Player", &player},
    {"Map", &map},   {"ScriptName", &scriptName}, {"WalkLevel", &walkLevel}, {"Associate", &associate},
};

} // namespace

void AddMapObjectProperties(LuaInterfacePropertyManagerBase& table) {
    table.Add(members);
}
