// The filter arguments of the circle searches: ObjectClass handles and template names (or search
// aliases), given one by one or in tables, gathered into class bits, template-type bits and a set of
// templates.
#pragma once

#include "map/g_search_filter.h"

#include <cstdint>
#include <vector>

class LuaState;

// One value at a stack index: a Handle ORs its payload into the class mask; a string adds the
// template of that name and the template of that search alias (both when both exist); anything else
// adds nothing. Never raises.
void ParseSearchFilterArg(LuaState& state, int index, GSearchFilter& filter);

// Every argument from the slot on, each numbered `firstShown` onward in messages. A table argument
// gives its values (array part, then hash part). Tables are read shallowly and strictly: a value that
// is itself a table, or a key that is neither a string nor a whole number from 1 up, raises the
// argument-type error of that argument wanting "Handle or String".
GSearchFilter LuaReadSearchFilters(LuaState& state, int firstSlot, int firstShown);

// The leading arguments of the SearchCircle methods (the radius at `firstSlot`, the player after it,
// the filters after that), checked in order before any search runs.
struct GSearchCircleArguments {
    float radius = 0.0f;
    int32_t player = -1; // -1 for any player
    GSearchFilter filter;
};
// SearchCircle: the player is a Player value, a number 0 to 8, or -1 (LuaCheckPlayer's rules).
// SearchCircle_Sorted (sortedRules): the player must be a number, truncated (saturating), -1 to 8.
// A radius that is not above 0, NaN included, raises "<method> got bad Radius (1st parameter) wants
// number greater then zero".
GSearchCircleArguments LuaReadSearchCircleArguments(LuaState& state, const char* method, bool sortedRules,
                                                    int firstSlot = 1);
