// The Map script class with its properties, and the SplatterPalette and SplatterPaletteEntry classes
// through which a map's 16 terrain textures are reached.
#pragma once

class GAIMap;
class LuaState;
class LuaInterfacePropertyManagerBase;

// Registers the property members, the classes Map, SplatterPalette and SplatterPaletteEntry (their
// tags go to ScriptClassTags) and sets the global CurMap to nil.
void LuaSetUp_Map(LuaState& state);

// A Map value (class tag and handle word of the map); nil for no map.
int LuaPushMap(LuaState& state, GAIMap* map);
// The map behind a Map value at a stack index; null for any other value and for a map that is gone.
GAIMap* LuaToMap(LuaState& state, int index);

// The self argument of a Map method: anything but a Map raises the self-type error wanting "Map", a
// map that is gone "Attempt to access Map that no longer exists".
GAIMap& LuaCheckSelfMap(LuaState& state);

// The handlers. Map: members by name; an unknown member raises the no-member error, a gone map
// "Attempt to access Map that no longer exists".
int LuaMapGet(LuaState* state);
int LuaMapSet(LuaState* state);
// SplatterPalette: entries 1 to 16 by number (truncated toward zero), nil otherwise.
int LuaSplatterPaletteGet(LuaState* state);
// SplatterPaletteEntry: Stretch, Name and Texture; other keys read nil and are ignored when written.
int LuaSplatterPaletteEntryGet(LuaState* state);
int LuaSplatterPaletteEntrySet(LuaState* state);

// The methods that saved map and scenario members call, added beside the properties.
void AddMapSaveMethods(LuaInterfacePropertyManagerBase& members);
// NewObject, NewObjectBelowCursor, NewBattalion and NewPointLight.
void AddMapCreationMethods(LuaInterfacePropertyManagerBase& members);
// ClearCameraMovement, BlackOut, FadeOut and FadeIn.
void AddMapFadeMethods(LuaInterfacePropertyManagerBase& members);
// BeginCinematic, EndCinematic, SetCamera, MoveCamera, SetCameraTrack, CenterViewOnObject and
// CenterViewOnPoint.
void AddMapCameraMethods(LuaInterfacePropertyManagerBase& members);
// RemoveMinimapFlare, ClearMinimapFlares and AddTimedMapRevealer.
void AddMapMinimapMethods(LuaInterfacePropertyManagerBase& members);
// PlayTimedDialog, PlayChoiceDialog, EndDialog and CineDialog2.
void AddMapDialogMethods(LuaInterfacePropertyManagerBase& members);
// The terrain grid getters and setters and the circle searches around a location.
void AddMapTerrainMethods(LuaInterfacePropertyManagerBase& members);

// MapCopy and MapCopy_NoPathUpdate.
void AddMapCopyMethods(LuaInterfacePropertyManagerBase& members);

// The globals NewMap and SwitchMapFocus.
void RegisterMapListFunctions(LuaState& state);

// The member table, for the methods registered beside the properties.
LuaInterfacePropertyManagerBase& MapMemberTable();

// The map's storage is going away: every script value naming the map, its palette, its entries or a
// view of its colours stops resolving (called by the map's take-down).
void RevokeMapScriptValues(const GAIMap& map);
