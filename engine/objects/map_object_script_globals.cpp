// LuaSetUp_MapObjectBase: the two shared member tables, the global tables RenderProfile and
// ObjectClass, the SfxList class and the global functions LAbyID and ValidMapObject.
#include "audio/sound_effect_manager.h"
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "map/g_search_filter.h"
#include "objects/g_map_object_base.h"
#include "objects/map_object_script_members.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"
#include "stx/paths.h"

#include <map>
#include <string>

namespace {

// These tables serve the whole process, not one script state. Set-up takes an empty objectMembers
// as the sign that neither is filled, so the two must be filled together.
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
LuaInterfacePropertyManager<GMapObjectBaseTemplate> templateMembers;

using SoundList = std::map<int32_t, GSoundEffect*>;

// One row for SetFixedTable. The name is a borrowed pointer; the callers here pass string
// literals.
struct NamedValue {
    const char* name;
    LuaValue value;
};

// A global table that scripts can neither change nor read an absent key from.
void SetFixedTable(LuaState& state, const char* name, std::initializer_list<NamedValue> entries) {
    LuaTable& table = state.global->NewTable();
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                        LuaValue::Table(table.index));
    for (const NamedValue& entry : entries)
        table.Set(LuaValue::String(state.global->NewStringFromText(entry.name)), entry.value);
    // The table is locked only after its entries are in.
    table.readOnly = 1;
    table.strict = 1;
}

// The first slot holds a handle, not a pointer, so a list that is gone resolves to null and raises
// instead of being read. The cast relies on the handle having been made for a sound list, as the
// Sfx template member does.
SoundList& ResolveSoundList(LuaState& state) {
    const void* list = state.global->engineHandles.Resolve(state.ToHandle(1));
    if (!list) state.RaiseError("Attempt to access SfxList that no longer exists");
    return *static_cast<SoundList*>(const_cast<void*>(list));
}

// The key is in slot 2. A key that is not a number counts as slot 0.
int32_t SlotKey(LuaState& state) {
    return state.IsNumber(2) ? stx::saturate_cast<int32_t>(state.ToNumber(2)) : 0;
}

int SfxListGet(LuaState* state) {
    SoundList& list = ResolveSoundList(*state);
    // Uses find, because indexing the map would add an empty slot on each read of a missing one.
    const auto found = list.find(SlotKey(*state));
    if (found == list.end() || !found->second) return state->PushNil(), 1;
    return LuaPushEngineValue(*state, ScriptClassTags.soundEffect, found->second), 1;
}

// Writes into the template's own list, so the change is heard from the objects that use the
// template.
int SfxListSet(LuaState* state) {
    SoundList& list = ResolveSoundList(*state);
    const int32_t slot = SlotKey(*state);
    const bool text = state->IsString(3) || state->IsNumber(3);
    std::string name = text ? state->ToString(3) : "";
    // The name is brought to one path form without its extension before the lookup, so that
    // sound.wav and sound name the same effect.
    stx::normalize_path(name);
    stx::replace_extension(name, "");
    // An unknown sound leaves the slot as it was, without an error.
    if (GSoundEffect* effect = GSoundEffectManager::Get(name)) list[slot] = effect;
    return 0;
}

// Sets an object's associate from the four bytes of an ID, lowest first: 4, 3, 2, 1 give
// 0x01020304. The ID is stored without checking that such an object exists, so it may name one
// created later.
int LAbyID(LuaState* state) {
    state->CheckArgCount(5, 5);
    GMapObjectBase* object = LuaCheckMapObject(*state, 0, 1);
    uint32_t id = 0;
    for (int n = 1; n <= 4; ++n) {
        // This is a global function with the object in slot 1, so byte n is in slot n + 1.
        if (!state->IsNumber(n + 1)) state->ArgTypeError(n, n + 1, "Number");
        // Each byte number is truncated and shifted in unmasked, as saved scripts write them.
        id |= static_cast<uint32_t>(stx::saturate_cast<int32_t>(state->ToNumber(n + 1))) << (8 * (n - 1));
    }
    object->AssociateID = id;
    return 0;
}

int ValidMapObject(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Answers false for a wrong value instead of raising. The dead-object tag, which
    // LuaCheckSelfMapObject also accepts, is not tested here.
    const LuaValue value = state->ValueAt(1);
    return state->PushBoolean(IsMapObjectClassTag(value.tag) &&
                              EngineScriptWorld().FindObject(value.payload)),
           1;
}

} // namespace

// Callers copy from this table, so LuaSetUp_MapObjectBase must have filled it first; an earlier
// copy would take over no members.
LuaInterfacePropertyManagerBase& MapObjectMemberTable() {
    return objectMembers;
}

LuaInterfacePropertyManagerBase& MapObjectTemplateMemberTable() {
    return templateMembers;
}

GMapObjectBase& LuaCheckSelfMapObject(LuaState& state) {
    const LuaValue value = state.ValueAt(1);
    // The tag is checked first because only these classes carry an object ID as payload.
    const bool mapObject =
        IsMapObjectClassTag(value.tag) || IsScriptClassTag(value.tag, ScriptClassTags.deadObject);
    GMapObjectBase* object = mapObject ? EngineScriptWorld().FindObject(value.payload) : nullptr;
    // A value of another type and an object that no longer exists raise the same error.
    // SelfTypeError must not return, since the next line dereferences the pointer.
    if (!object) state.SelfTypeError("MapObjectBase");
    return *object;
}

void RegisterSfxListClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register("SfxList");
    type.get = &SfxListGet;
    type.set = &SfxListSet;
    // The Sfx template member pushes lists under this tag, so it has to be set before a script
    // reads Sfx.
    ScriptClassTags.sfxList = LuaTagFirstClass + type.index;
}

void LuaSetUp_MapObjectBase(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (objectMembers.Size() == 0) {
        AddMapObjectTemplateMembers(templateMembers);
        AddMapObjectProperties(objectMembers);
        AddMapObjectMethods(objectMembers);
    }
    SetFixedTable(state, "RenderProfile",
                  {{"Normal", LuaValue::Number(0)},
                   {"Vegetation", LuaValue::Number(1)},
                   {"NormalMapped", LuaValue::Number(2)}});
    // These values are handles, while the RenderProfile values above are plain numbers.
    SetFixedTable(state, "ObjectClass",
                  {{"StaticModel", LuaValue::Handle(GSearchKind::UnitObject)},
                   {"ParticleEffect", LuaValue::Handle(GSearchKind::ParticleEffect)},
                   {"Projectile", LuaValue::Handle(GSearchKind::Projectile)},
                   {"Light", LuaValue::Handle(GSearchKind::Light)},
                   {"Marker", LuaValue::Handle(GSearchKind::Marker)},
                   {"BareInteractive", LuaValue::Handle(GSearchKind::BI)},
                   {"Building", LuaValue::Handle(GSearchKind::Building)},
                   {"Creature", LuaValue::Handle(GSearchKind::Creature)},
                   {"Dead", LuaValue::Handle(GSearchKind::DeadObject)}});
    RegisterSfxListClass(state);
    state.RegisterGlobalFunction("LAbyID", &LAbyID);
    state.RegisterGlobalFunction("ValidMapObject", &ValidMapObject);
}
