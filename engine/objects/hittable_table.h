// HittableTable: which target templates a projectile may strike, by sub type and by name, either as
// a list of what may be hit or (AllExcept) of what may not.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class GMapObjectBaseTemplate;
class LuaState;

struct HittableTable {
    HittableTable() = default;
    explicit HittableTable(bool allExcept) : AllExcept(allExcept) {}

    // An empty table hits nothing: the search skips its players.
    bool IsEmpty() const { return !AllExcept && SubTypes.empty() && Names.empty(); }
    bool CanHit(const GMapObjectBaseTemplate& target) const;
    // Adds the entries of the table at the stack index (numbers as sub types, strings as names, one
    // level of inner tables; "all except" at the top level sets AllExcept, which every assignment
    // first clears). Another value raises "Bad type given to HittableTable", keeping what came before.
    void SetFromScript(LuaState& state, int index);

    bool AllExcept = false;
    std::set<int32_t> SubTypes;
    std::set<std::string> Names;
};
