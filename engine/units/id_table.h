// Sub-type sets and stat tables as scripts assign them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class LuaState;
struct GActionerStat;

// The 32-bit sub-type set of an ID table at the stack index: each number n sets bit trunc(n) & 31; a
// table of numbers (one level deep) is walked the same way. A value that is not a table, or an entry
// of any other type, raises "Bad type given to IDTable".
uint32_t LuaIDTableToMask(LuaState& state, int index);
// An actioner's statistics from a table: each entry with a string key, its value read as
// GActionerStat::Of reads it. A value that is not a table raises the member type
// error for `member` wanting "Table".
std::map<std::string, GActionerStat> LuaTableToStats(LuaState& state, int index, const char* member);
