// The small value classes that all script bindings exchange: Dummy (the null object), the empty
// custom-property marker, points and colours, map locations, and opaque resource handles.
//
// Point, colour and location values refer to storage owned by whoever pushed them: assigning a
// field changes that storage. The owner revokes the storage's word (LuaGlobalState::engineHandles)
// when it dies; a script that still holds the value then gets a script error instead of a read of
// freed memory.
#pragma once

#include "bindings/g_map_location.h"

class LuaState;

// Registers the classes in this order and records their tags in ScriptClassTags: Dummy,
// ObjectCustomPropertyEmptyValue, Point2D, Point3D, Point4D, Location, Mesh, Texture, Animation,
// SoundEffect.
void RegisterScriptValueClasses(LuaState& state);

int LuaPushDummy(LuaState& state);
int LuaPushCustomPropertyEmptyValue(LuaState& state);
// Two, three or four floats.
int LuaPushPoint2D(LuaState& state, float* components);
int LuaPushPoint3D(LuaState& state, float* components);
int LuaPushPoint4D(LuaState& state, float* components);
int LuaPushLocation(LuaState& state, GMapLocation* location);

// The handlers. Dummy: any key gives a Dummy, assigning does nothing, calling gives a Dummy.
int LuaDummyGet(LuaState* state);
int LuaDummySet(LuaState* state);
// Point2D: "x", "y". Point3D and Point4D: "x", "y", "z" or "Red", "Green", "Blue".
int LuaPoint2DGet(LuaState* state);
int LuaPoint2DSet(LuaState* state);
int LuaPoint3DGet(LuaState* state);
int LuaPoint3DSet(LuaState* state);
// Location: "Position" (a Point2D of its x and y) and "Level" (the walk level).
int LuaLocationGet(LuaState* state);
int LuaLocationSet(LuaState* state);
