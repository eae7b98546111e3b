// The Player script class: the global Player list, the class's members and the PlayerResourceList
// class behind Player.Resource.
#pragma once

class LuaState;
class GPlayer;
class LuaInterfacePropertyManagerBase;

// Registers the members, the classes PlayerList, Player and PlayerResourceList, the global Player
// and the read-only table Diplomacy.
void LuaSetUp_Player(LuaState& state);

// A Player value for the player, nil for none.
int LuaPushPlayer(LuaState& state, GPlayer* player);
// Makes every value that refers to the player (or into it) stop resolving; the scenario calls it
// before its players go.
void RevokePlayerScriptValues(LuaState& state, const GPlayer& player);

// Handlers: a player value that outlived its scenario raises "Attempt to access Player that no
// longer exists".
int LuaPlayerListGet(LuaState* state);
int LuaPlayerEquals(LuaState* state);
int LuaPlayerResourceListGet(LuaState* state);
int LuaPlayerResourceListSet(LuaState* state);

LuaInterfacePropertyManagerBase& PlayerMemberTable();
