// GActionerTally: what the selected units show of one actioner, and the script tables the interface
// draws from a tally.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class GActionerTemplate;
class GTexture;
class LuaState;
struct GActionerTally;

// Ordered by name, byte order; reading a missing name inserts a fresh entry.
using GActionerTallyMap = std::map<std::string, GActionerTally>;

struct GActionerTally {
    const GActionerTemplate* actioner = nullptr;
    std::map<GTexture*, uint32_t> iconCounts;
    bool RededOut = true;
    bool GreyedOut = true;
    uint32_t offCount = 0;
    uint32_t onCount = 0;
    GActionerTallyMap subMenu;
    GTexture* gestationIcon = nullptr;
    uint32_t gestatingCount = 0;
    float gestationFraction = 0.0f;
    bool gestationActive = false;

    // Every field equal; a NaN fraction is never equal.
    bool operator==(const GActionerTally& other) const;
};

// The key of the largest count, the first in key order among equals; the default for an empty map or
// all counts 0.
template <class Key> Key FindMostCommonKey(const std::map<Key, uint32_t>& counts, Key fallback) {
    uint32_t best = 0;
    for (const auto& [key, count] : counts)
        if (count > best) {
            best = count;
            fallback = key;
        }
    return fallback;
}

// Pushes the refresh table of one entry (sub-menu entries by index, the icon as a value of the class).
void BuildInterfaceTable(const GActionerTally& tally, LuaState& state, const std::string& name,
                         uint32_t iconTag);
// Pushes the selection table of one entry (icons as resource names, sub-menu entries by name, the
// gestation table when orders wait).
void BuildInterfaceTableWithGestation(const GActionerTally& tally, LuaState& state, const std::string& name);

// Set a field of the table on top of the stack, leaving the stack as it was.
LuaState& LuaSetFieldString(LuaState& state, const char* key, const std::string& value);
LuaState& LuaSetFieldBoolean(LuaState& state, const char* key, bool value);
