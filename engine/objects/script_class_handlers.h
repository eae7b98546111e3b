// The get and set handlers shared by the engine's script classes: map-object classes (values carry
// an object ID) and engine classes whose values carry a handle word (templates, children, maps).
//
// A class is described once (a LuaMapObjectClass or LuaEngineClass constant) and registered through
// LuaRegisterMapObjectClass or LuaRegisterEngineClass, whose handlers are instantiated per description,
// so no class writes its own get and set functions.
#pragma once

#include "bindings/script_binding_helpers.h"

#include <cstdint>

class LuaState;
class GMapObjectBase;
class LuaInterfacePropertyManagerBase;

struct LuaMapObjectClass {
    const char* className;                          // e.g. "MarkerObject"
    const char* word;                               // e.g. "Marker", for "Attempt to access Marker ..."
    LuaInterfacePropertyManagerBase* objectTable;   // the object class's members
    LuaInterfacePropertyManagerBase* templateTable; // template members readable through an object
    bool (*isKind)(const GMapObjectBase& object);   // the run-time type test of the class
    bool missingReadsNil = false;                   // a member nobody has reads nil instead of raising
    const char* noMemberName = nullptr;             // the class an assignment's no-member error names
};

// Stack (object, key): one result. Order: the object's members, the template's members, the
// object's custom properties, then nil or the no-member error.
int LuaMapObjectClassGet(LuaState& state, const LuaMapObjectClass& type);
// Stack (object, key, value): the object's members, then a declared custom property, else the
// no-member error. Template members cannot be written through an object.
int LuaMapObjectClassSet(LuaState& state, const LuaMapObjectClass& type);
// The object a value of the class names; raises "Attempt to access <word> that no longer exists".
GMapObjectBase& LuaResolveMapObject(LuaState& state, int index, const LuaMapObjectClass& type);

struct LuaEngineClass {
    const char* className;
    LuaInterfacePropertyManagerBase* table;
    uint32_t* tag; // the global that holds the class's tag
    bool missingReadsNil = false;
};
// Values carry a handle word; one whose engine object was destroyed raises
// "Attempt to access <class> that no longer exists" instead of reaching freed memory.
int LuaEngineClassGet(LuaState& state, const LuaEngineClass& type);
int LuaEngineClassSet(LuaState& state, const LuaEngineClass& type);
void* LuaResolveEngineObject(LuaState& state, int index, const LuaEngineClass& type);

// The get and set handlers of one class description.
template <const LuaMapObjectClass& Type> int LuaMapObjectClassGetHandler(LuaState* state) {
    return LuaMapObjectClassGet(*state, Type);
}
template <const LuaMapObjectClass& Type> int LuaMapObjectClassSetHandler(LuaState* state) {
    return LuaMapObjectClassSet(*state, Type);
}
template <const LuaEngineClass& Type> int LuaEngineClassGetHandler(LuaState* state) {
    return LuaEngineClassGet(*state, Type);
}
template <const LuaEngineClass& Type> int LuaEngineClassSetHandler(LuaState* state) {
    return LuaEngineClassSet(*state, Type);
}

// Registers the class under its name with its handlers and returns its tag.
template <const LuaMapObjectClass& Type> uint32_t LuaRegisterMapObjectClass(LuaState& state) {
    return LuaRegisterClass(state, Type.className, &LuaMapObjectClassGetHandler<Type>,
                            &LuaMapObjectClassSetHandler<Type>);
}
// Registers the class under `name` (by default the name its errors give) with its handlers and keeps
// the tag in the class's tag global.
template <const LuaEngineClass& Type>
uint32_t LuaRegisterEngineClass(LuaState& state, const char* name = Type.className) {
    *Type.tag =
        LuaRegisterClass(state, name, &LuaEngineClassGetHandler<Type>, &LuaEngineClassSetHandler<Type>);
    return *Type.tag;
}
