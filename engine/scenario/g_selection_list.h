// GSelectionEntry and GSelectionList: a selected unit or battalion, and a player's selection or
// numbered group, kept in an order every peer computes the same way.
#pragma once

#include "bindings/g_map_location.h"
#include "script/collector.h"

#include <cstdint>
#include <vector>

class GUnitBI;
class GBattalion;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class GTexture;
class LuaState;

constexpr uint32_t SelectionCapacity = 60;
constexpr uint32_t NumberedGroupCount = 30;

// Exactly one of unit and battalion is set in a used entry. Copies share the stat table.
struct GSelectionEntry {
    GSelectionEntry() = default;
    GSelectionEntry(GUnitBI* selectedUnit, GBattalion* selectedBattalion)
        : unit(selectedUnit), battalion(selectedBattalion) {}

    bool IsEmpty() const { return !unit && !battalion; }
    // The unit's object ID, else the battalion's ID, else 0.
    uint32_t GetID() const;
    // The unit's template, else the battalion's; null for an empty entry.
    GMapObjectBaseTemplate* Template() const;
    // The unit's owning player, for a battalion the owner of its first member; 0 when empty.
    int32_t Owner() const;
    // The unit has hit points left, or the battalion a living member.
    bool IsAlive() const;
    // A creature unit or a battalion (whose members are creatures).
    bool IsCreatureOrBattalion() const;
    // The unit's location, or the battalion's average location; (0, 0, 0) when empty.
    GMapLocation Position() const;
    // The unit's battalion when it belongs to one, else the unit.
    static GSelectionEntry FromUnit(GUnitBI& unit);
    // The unit, or the battalion's first member (lowest ID); null when there is none.
    GMapObjectBase* LeadObject() const;
    // The unit pushes itself, a battalion a Battalion value, an empty entry nil.
    void PushToScript(LuaState& state) const;

    GUnitBI* unit = nullptr;
    GBattalion* battalion = nullptr;
    CLuaObjectRef statTable;
};

// Equal when both pointers are equal; the stat table does not count.
inline bool operator==(const GSelectionEntry& a, const GSelectionEntry& b) {
    return a.unit == b.unit && a.battalion == b.battalion;
}

constexpr uint32_t SelectionBattalionCapacity = 16;

class GSelectionList {
public:
    GSelectionList() { entries.reserve(SelectionCapacity); }

    // Refuses a dead entry, a 17th battalion and a 61st entry, in that order; a present entry is
    // removed with toggle (true) or refused; otherwise creatures and battalions push out every other
    // unit (and the reverse), the entry is appended and the list sorted.
    bool Insert(const GSelectionEntry& entry, bool toggle);
    // A copy of entry i (0-based); an empty entry when i is out of range.
    GSelectionEntry At(int64_t i) const;
    // Means over the entries of health and fatigue as fractions; 0 for an empty list.
    float AverageHealth() const;
    float AverageFatigue() const;
    // The icon most entries show (a template without Icon shows the raster's default texture); of
    // equally common icons the one whose first entry comes first; null for an empty list.
    GTexture* MostCommonIcon() const;

    // Removes the equal entry, keeping the order of the rest; false when absent.
    bool Remove(const GSelectionEntry& entry);
    bool Contains(const GSelectionEntry& entry) const;
    // Empties the list; the primary ID goes back to 0 when there was something to empty.
    void Clear();
    // The primary entry first, then templates with more entries, then template names byte-wise,
    // then smaller IDs.
    void Sort();
    bool Precedes(const GSelectionEntry& a, const GSelectionEntry& b) const;
    uint32_t CountByTemplate(const GMapObjectBaseTemplate* objectTemplate) const;

    std::vector<GSelectionEntry> entries;
    uint32_t primaryID = 0;
};
