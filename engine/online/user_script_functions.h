// The script functions of the user services: login, the user's values in the user database, the
// online client's user fields and requests, and Server_GetValue.
#pragma once

#include <cstdint>
#include <string>

class LuaState;

// Registers the user functions as globals of the state, the login functions (User_Login,
// User_LoginLocal, User_Logout) first and only when asked: the interface's state has them, the
// engine's main state does not.
void LuaSetUp_User(LuaState& state, bool withLoginFunctions);

// The global Server_GetValue (name): the server value cache's value, nil when the name is not
// cached, no result when the cache reports an error. Each state registers it next to the user
// functions.
int Server_GetValue(LuaState* state);

// A user ID as scripts write it: hexadecimal digits in either case, read up to the first other
// character (no digits give 0).
uint64_t UserIdFromText(const std::string& text);
// Upper-case hexadecimal without leading zeros; the ID 0 gives the empty text.
std::string UserIdText(uint64_t userId);
