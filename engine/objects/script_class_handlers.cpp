// Get and set handlers of map-object classes and handle-carrying engine classes.
#include "objects/script_class_handlers.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "objects/custom_properties.h"
#include "objects/g_map_object_base.h"
#include "script/global_state.h"
#include "script/state.h"

#include <string>

namespace {
// The member name and its stored hash when the key is a string; null otherwise (matches no member).
const LuaString* KeyString(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload) : nullptr;
}

[[noreturn]] void RaiseGone(LuaState& state, const char* word) {
    state.RaiseError(std::string("Attempt to access ") + word + " that no longer exists");
}
} // namespace

GMapObjectBase& LuaResolveMapObject(LuaState& state, int index, const LuaMapObjectClass& type) {
    const LuaValue value = state.ValueAt(index);
    GMapObjectBase* object = EngineScriptWorld().FindObject(value.payload);
    if (!object || (type.isKind && !type.isKind(*object))) RaiseGone(state, type.word);
    return *object;
}

int LuaMapObjectClassGet(LuaState& state, const LuaMapObjectClass& type) {
    GMapObjectBase& object = LuaResolveMapObject(state, 1, type);
    if (const LuaString* key = KeyString(state)) {
        if (type.objectTable && type.objectTable->GetMember(state, &object, *key, type.className) == 1)
            return 1;
        if (type.templateTable &&
            type.templateTable->GetMember(state, object.Template, *key, type.className) == 1)
            return 1;
    }
    if (LuaGetCustomProperty(object.CustomProperties, state) == 1) return 1;
    if (type.missingReadsNil) {
        // A get handler returns its one result; Push answers the frame's whole count.
        state.PushNil();
        return 1;
    }
    const LuaString* key = KeyString(state);
    state.NoMemberError(type.className, key ? key->Text() : state.ToString(2));
}

int LuaMapObjectClassSet(LuaState& state, const LuaMapObjectClass& type) {
    GMapObjectBase& object = LuaResolveMapObject(state, 1, type);
    const LuaString* key = KeyString(state);
    if (key && type.objectTable && type.objectTable->SetMember(state, &object, *key, type.className))
        return 0;
    if (LuaSetCustomProperty(object.CustomProperties, state)) return 0;
    state.NoMemberError(type.noMemberName ? type.noMemberName : type.className,
                        key ? key->Text() : state.ToString(2));
}

void* LuaResolveEngineObject(LuaState& state, int index, const LuaEngineClass& type) {
    // Handlers receive their object as a handle carrying the value's payload; elsewhere the value
    // itself must be of the class.
    const LuaValue value = state.ValueAt(index);
    const void* pointer = value.tag == LuaTagHandle ? state.global->engineHandles.Resolve(value.payload)
                                                    : LuaToEngineValue(state, index, *type.tag);
    if (!pointer) RaiseGone(state, type.className);
    return const_cast<void*>(pointer);
}

int LuaEngineClassGet(LuaState& state, const LuaEngineClass& type) {
    void* object = LuaResolveEngineObject(state, 1, type);
    const LuaString* key = KeyString(state);
    if (key && type.table && type.table->GetMember(state, object, *key, type.className) == 1) return 1;
    if (type.missingReadsNil) {
        // A get handler returns its one result; Push answers the frame's whole count.
        state.PushNil();
        return 1;
    }
    state.NoMemberError(type.className, key ? key->Text() : state.ToString(2));
}

int LuaEngineClassSet(LuaState& state, const LuaEngineClass& type) {
    void* object = LuaResolveEngineObject(state, 1, type);
    const LuaString* key = KeyString(state);
    if (key && type.table && type.table->SetMember(state, object, *key, type.className)) return 0;
    state.NoMemberError(type.className, key ? key->Text() : state.ToString(2));
}
