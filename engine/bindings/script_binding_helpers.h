// Argument readers shared by every script binding of the engine: players, map objects, battalions,
// points, colours and locations, plus the read-only and write-only member errors, the template name
// check and class registration. The Check family raises with the fixed messages of the binding API;
// the To family never raises.
//
// Slots count from 0 at the frame's base (the first argument); the argument number is what messages
// print, so a method can leave its self argument out. The To family takes a stack index instead: 1
// or more counts from the frame's base, 0 or less from the top.
#pragma once

#include "bindings/g_map_location.h"
#include "script/user_type.h"

#include <array>
#include <cstdint>
#include <string>

class LuaState;
class GMapObjectBase;
class GUnitBI;
class GUnitCreature;
class GParticleObject;
class GBattalion;
class GPlayer;

// Engine pointers cross into scripts as a class tag and a generation-checked word of the state's
// engine handles. Revoke the pointer (LuaGlobalState::engineHandles) when its storage dies.
int LuaPushEngineValue(LuaState& state, uint32_t classTag, const void* pointer);
// Revokes the words of the main script state that name the storage (nothing without that state).
void LuaRevokeEngineValue(const void* pointer);
// The pointer behind a value of that class at a stack index; null for any other value and for a
// revoked word.
const void* LuaToEngineValue(LuaState& state, int index, uint32_t classTag);

// Plain arguments: any other type raises the argument-type error wanting "Number", "String" or
// "Boolean".
float LuaCheckNumber(LuaState& state, int slot, int argument);
// Truncated toward zero with saturation (NaN gives 0).
int32_t LuaCheckInteger(LuaState& state, int slot, int argument);
// Truncated toward zero, saturated to 64 bits, then kept modulo 2^32, so -1 gives 0xFFFFFFFF.
uint32_t LuaCheckUnsigned(LuaState& state, int slot, int argument);
// The characters up to the first zero byte.
const char* LuaCheckString(LuaState& state, int slot, int argument);
// Every byte of the string, zero bytes included, so a store can refuse what it cannot hold instead
// of keeping a silently shortened text.
std::string LuaCheckStdString(LuaState& state, int slot, int argument);
bool LuaCheckBoolean(LuaState& state, int slot, int argument);

// Map objects and units: a value of a map-object class whose payload is the object ID (never a
// pointer), resolved through the scenario's object-ID index on every read. Wrong classes raise the
// argument-type error, gone objects "Map Object Invalid".
GMapObjectBase* LuaCheckMapObject(LuaState& state, int slot, int argument);
// Also "Map Object Invalid" when the object is not a unit.
GUnitBI* LuaCheckUnitBI(LuaState& state, int slot, int argument);
// The self argument (slot 0) as a creature, reported as argument 1.
GUnitCreature* LuaCheckSelfCreature(LuaState& state);
// Null for nil and for a gone creature.
GUnitCreature* LuaOptCreature(LuaState& state, int slot, int argument);
// Slot 1 as a unit or a battalion; a gone one gives neither.
struct LuaUnitOrBattalion {
    GUnitBI* unit = nullptr;
    GBattalion* battalion = nullptr;
};
LuaUnitOrBattalion LuaCheckUnitOrBattalion(LuaState& state);
GMapObjectBase* LuaToMapObject(LuaState& state, int index);
GBattalion* LuaToBattalion(LuaState& state, int index);
bool LuaIsMapObjectOnTop(LuaState& state);
GParticleObject* FindParticleObject(uint32_t objectId);

// Players: a Player value (pushed with LuaPushEngineValue under ScriptClassTags.player), or a number
// 0 to 8 for the scenario's slot (truncated toward zero; 8.5, 9, -0.5, NaN and infinities are refused).
// LuaCheckPlayer also takes -1 for no player, LuaOptPlayer nil. A number given while no scenario is
// loaded gives no player.
GPlayer* LuaCheckPlayer(LuaState& state, int slot, int argument);
GPlayer* LuaOptPlayer(LuaState& state, int slot, int argument);

// Points, colours and locations: a value of the class or a table {1, 2, ...}; a table element that
// is not a number reads 0, any other value (or a value whose storage is gone) gives zeros.
std::array<float, 2> LuaToPoint2D(LuaState& state, int index);
std::array<float, 3> LuaToPoint3D(LuaState& state, int index);
std::array<float, 4> LuaToPoint4D(LuaState& state, int index);
// The walk level (element 3 of a table) is truncated toward zero.
GMapLocation LuaToLocation(LuaState& state, int index);
// Slot 1, reported as argument 1.
std::array<float, 2> LuaCheckPoint2D(LuaState& state);
std::array<float, 3> LuaCheckPoint3D(LuaState& state, int slot, int argument);
// Nil gives (0, 0, 0).
std::array<float, 3> LuaOptPoint3D(LuaState& state, int slot, int argument);
// Always reported as argument 1.
GMapLocation LuaCheckLocation(LuaState& state, int slot);

// `<class> member "<member>" is read only` / `... is write only`.
[[noreturn]] void LuaRaiseReadOnlyMember(LuaState& state, const char* member, const char* className);
[[noreturn]] void LuaRaiseWriteOnlyMember(LuaState& state, const char* member, const char* className);

// Raises when the template registry already holds a template of that name, naming the script file
// that created it.
void LuaCheckTemplateNameUnused(LuaState& state, const char* name);

// Registers a script class with its get and set handlers in the state's class registry and returns
// its tag.
uint32_t LuaRegisterClass(LuaState& state, const char* name, LuaCFunction get, LuaCFunction set);
