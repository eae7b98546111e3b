// The string table's regular expressions: string.regmatch and string.regreplace, matched by PCRE2
// under limits so that no pattern can hold a script call for long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class LuaState;

int LuaRegMatch(LuaState* state);
int LuaRegReplace(LuaState* state);

// Longest pattern the library takes.
constexpr size_t LuaRegexMaxPattern = 512;
// Work one match attempt may do (PCRE2's match limit) and how deep its backtracking may nest
// (its depth limit); reaching either ends the script call with an error.
constexpr uint32_t LuaRegexMatchLimit = 1000000;
constexpr uint32_t LuaRegexDepthLimit = 100000;
// Compiled patterns kept per thread, least recently used first out.
constexpr size_t LuaRegexCacheCapacity = 32;

// What the calling thread's cache holds, for tests.
size_t LuaRegexCacheSize();
bool LuaRegexCacheHolds(std::string_view pattern);
