// The interface state's global lobby functions for chat channels, chat, whispers, client lists and
// the battle queue. Each checks its arguments and hands the request to the online client, which
// sends it only when its condition holds.
#pragma once

#include <cstdint>
#include <string>

class LuaState;

void LuaSetUp_Lobby(LuaState& state);

// A user ID as the lobby functions read it: base-16 as strtoull reads it (leading blanks, a sign and
// "0x" accepted; no digits give 0; an overflow gives the largest ID).
uint64_t LobbyUserIdFromText(const char* text);
