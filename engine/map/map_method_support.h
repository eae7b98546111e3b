// What the Map creation methods share: saved ID bytes, template look-ups with their loading rule,
// player indices and pushing what was made.
#pragma once

#include <cstdint>
#include <string>

class GMapObjectBase;
class GMapObjectBaseTemplate;
class GPlayer;
class LuaState;

// Four numbers b1..b4 from the slot on, combined without masking: a byte out of 0-255 spills into
// its neighbours, as the saved lines expect.
uint32_t LuaCheckObjectIdBytes(LuaState& state, int firstSlot);
// The template of that name in the active registry; null when there is none.
GMapObjectBaseTemplate* FindMapTemplate(const std::string& name);
// "<what> Template not found "<name>"": raised, except while a load runs object scripts, where one
// missing template must not end the loading: then it is logged and Dummy returned (1 value).
int LuaMissingTemplate(LuaState& state, const char* what, const std::string& name);
// The object as its script value, or nil; 1 value.
int LuaPushCreatedObject(LuaState& state, GMapObjectBase* object);
// The player's slot in the script world; 0 for no player.
int32_t MapPlayerIndex(GPlayer* player);
