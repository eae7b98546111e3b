// The get and set handlers shared by the engine's script classes: map-object classes (values carry
// an object ID) and engine classes whose values carry a handle word (templates, children, maps).
#pragma once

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
