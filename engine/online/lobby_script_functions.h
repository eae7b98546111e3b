// The interface state's global lobby functions: chat channels, chat, whispers, client lists, the
// battle queue and the current match (lobby_script_functions.cpp); alliances, rankings and player
// trades (lobby_alliance_script_functions.cpp). Each checks its arguments and hands the request to the online
// client, which sends it only when its condition holds.
#pragma once

#include <cstdint>
#include <string>

class LuaState;

// Registers all of them.
void LuaSetUp_Lobby(LuaState& state);
void LuaSetUp_LobbyAlliancesAndTrades(LuaState& state);

// A user ID as the lobby functions read it: base-16 as strtoull reads it (leading blanks, a sign and
// "0x" accepted; no digits give 0; an overflow gives the largest ID).
uint64_t LobbyUserIdFromText(const char* text);
