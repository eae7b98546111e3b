// The results of the script circle searches: the pop function of a new stack object and the stack,
// holding the objects found.
#pragma once

#include "objects/search_filter.h"

#include <cstddef>

class GMapSearches;
class LuaState;
struct LuaTable;

// Leaves (pop, stack) on the script stack: a new stack object and, below it, its pop function.
// Returns the stack, to be filled at 1 to n with _last set by LuaSetStackLast.
LuaTable& LuaPushPopAndStack(LuaState& state);
void LuaSetStackLast(LuaState& state, LuaTable& stack, size_t count);

// GMapSearches::SearchCircle around (x, y): the objects in the order the map finds them, so pop yields
// the last one found first. Leaves (pop, stack) on the script stack and returns 2.
int LuaReturnSearchCircle(LuaState& state, GMapSearches& searches, const GSearchCircleArguments& arguments,
                          float x, float y);
// GMapSearches::SearchCircleSorted around (x, y), ordered by distance (equal distances keep the map's
// order) with the nearest at the highest index, so pop yields it first. Leaves (pop, stack) and returns 2.
int LuaReturnSearchCircleSorted(LuaState& state, GMapSearches& searches,
                                const GSearchCircleArguments& arguments, float x, float y);
