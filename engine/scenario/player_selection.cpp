// A player's selection, focus entry and numbered groups.
#include "scenario/g_player.h"

#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "objects/g_map_object_base.h"
#include "stx/number_cast.h"

#include <map>

namespace {

// The cast turns a negative n into a huge unsigned value, so one comparison rejects both ends: -1
// becomes 4294967295, and only 0 to NumberedGroupCount - 1 pass.
bool IsGroupNumber(int32_t n) {
    return static_cast<uint32_t>(n) < NumberedGroupCount;
}

} // namespace

// Sorts an entry by owner: a living foreign one goes into focusEntry and leaves the selection as
// it was, while an own one goes into the selection.
void GPlayer::AddToSelection(const GSelectionEntry& entry, bool toggle) {
    if (entry.IsEmpty()) return;
    if (entry.Owner() != static_cast<int32_t>(index)) {
        // Another player's unit is only looked at.
        if (!entry.IsAlive()) return;
        focusEntry = entry;
        justSelectedIds.insert(entry.GetID());
        return;
    }
    // Must be emptied for an own entry, since CountSelectedCreatures reports 0 for as long as a
    // focus entry is set.
    focusEntry = {};
    const GMapObjectBaseTemplate* objectTemplate = entry.Template();
    const GUnitBITemplate* unitTemplate = objectTemplate ? objectTemplate->As<GUnitBITemplate>() : nullptr;
    // Such a unit is never added to a group of others: the list is emptied before the insertion
    // below.
    if (unitTemplate && unitTemplate->HasSingularInterface) {
        selection.entries.clear();
        selection.primaryID = 0;
    }
    if (selection.Insert(entry, toggle)) justSelectedIds.insert(entry.GetID());
}

void GPlayer::AddUnitToSelection(GUnitBI& unit) {
    AddToSelection(GSelectionEntry::FromUnit(unit), false);
}

// An own entry can only sit in the selection and a foreign one only in the focus, so the owner
// decides where to look.
void GPlayer::RemoveFromSelection(const GSelectionEntry& entry) {
    if (entry.Owner() == static_cast<int32_t>(index))
        selection.Remove(entry);
    else if (focusEntry == entry)
        focusEntry = {};
}

void GPlayer::ReplaceSelectedUnit(GUnitBI& oldUnit, GUnitBI& newUnit) {
    const GSelectionEntry oldEntry = GSelectionEntry::FromUnit(oldUnit);
    const GSelectionEntry newEntry = GSelectionEntry::FromUnit(newUnit);
    // Nothing happens unless the old unit was selected. Its entry is already gone when the owner
    // check below returns, so a unit that changed hands simply drops out.
    if (!selection.Remove(oldEntry)) return;
    // A replacement of another owner would put a foreign unit into the selection.
    if (newEntry.Owner() != static_cast<int32_t>(index)) return;
    // Recorded like every other addition: the entry that went in.
    if (selection.Insert(newEntry, false)) justSelectedIds.insert(newEntry.GetID());
    // The front entry matters after this: IsPrimarySelection and SpeakFirstSelected both read it.
    selection.Sort();
}

bool GPlayer::GroupSelection(int32_t n) {
    if (!IsGroupNumber(n)) return false;
    // Replaces whatever the group held. The focus entry is not stored with it.
    numberedGroups[static_cast<size_t>(n)] = selection;
    groupsChanged = true;
    return true;
}

bool GPlayer::SelectGroup(int32_t n) {
    if (!IsGroupNumber(n)) return false;
    // Reached only with a valid number, so a bad one leaves the current selection untouched.
    ClearSelection();
    selection = numberedGroups[static_cast<size_t>(n)];
    for (const GSelectionEntry& entry : selection.entries)
        justSelectedIds.insert(entry.GetID());
    return true;
}

void GPlayer::AddToNumberedGroup(int32_t n, GUnitBI& unit) {
    const GSelectionEntry entry = GSelectionEntry::FromUnit(unit);
    if (!IsGroupNumber(n) || entry.Owner() != static_cast<int32_t>(index)) return;
    numberedGroups[static_cast<size_t>(n)].Insert(entry, false);
    // Set even when the unit was already in the group, as the result of Insert is not looked at.
    groupsChanged = true;
}

void GPlayer::RemoveFromNumberedGroup(int32_t n, GUnitBI& unit) {
    const GSelectionEntry entry = GSelectionEntry::FromUnit(unit);
    if (!IsGroupNumber(n) || entry.Owner() != static_cast<int32_t>(index)) return;
    numberedGroups[static_cast<size_t>(n)].Remove(entry);
    groupsChanged = true;
}

// Index 0 is the focus entry and the selection counts from 1, so 3 reads selection.At(2). A
// negative index gives an empty entry.
GSelectionEntry GPlayer::GetSelectionEntry(int64_t i) const {
    if (i == 0) return focusEntry;
    return i > 0 ? selection.At(i - 1) : GSelectionEntry{};
}

uint32_t GPlayer::CountSelectedCreatures() const {
    if (!focusEntry.IsEmpty()) return 0;
    uint32_t count = 0;
    for (const GSelectionEntry& entry : selection.entries)
        count += entry.IsCreatureOrBattalion();
    return count;
}

bool GPlayer::IsPrimarySelection(GUnitBI& unit) const {
    if (selection.entries.empty()) return false;
    const GSelectionEntry& first = selection.entries.front();
    if (first.unit == &unit) return true;
    // Without the null test, two units that both lack a battalion would compare equal.
    return first.battalion && GSelectionEntry::FromUnit(unit).battalion == first.battalion;
}

void GPlayer::NoteSelectedUnitChanged(GUnitBI& unit) {
    if (selection.Contains(GSelectionEntry(&unit, nullptr))) gestationChanged = true;
}

void GPlayer::SpeakFirstSelected(int32_t code) {
    if (selection.entries.empty()) return;
    GMapObjectBase* lead = selection.entries.front().LeadObject();
    // A lead object that is missing or no unit leaves speaker null, and nothing is spoken.
    if (GUnitBI* speaker = lead ? lead->As<GUnitBI>() : nullptr) speaker->CallOnSpeak(static_cast<float>(code));
}

GMapLocation GPlayer::GetSelectionAverageLocation(const GSelectionList& list) {
    // Also keeps the divisions by count below from dividing by zero.
    if (list.entries.empty()) return {};
    uint32_t sumX = 0, sumY = 0;
    std::map<int32_t, uint32_t> levels;
    for (const GSelectionEntry& entry : list.entries) {
        const GMapLocation at = entry.Position();
        // Unsigned sums wrap as designed; the conversion saturates where a plain cast would not.
        sumX += static_cast<uint32_t>(stx::saturate_cast<int32_t>(at.x));
        sumY += static_cast<uint32_t>(stx::saturate_cast<int32_t>(at.y));
        ++levels[at.walkLevel];
    }
    const auto count = static_cast<uint32_t>(list.entries.size());
    int32_t level = 0;
    uint32_t most = 0;
    // Ascending levels: the first with the largest count is the lowest on a tie.
    for (const auto& [walkLevel, n] : levels)
        if (n > most) most = n, level = walkLevel;
    // Integer division drops the fraction: x values 10 and 13 sum to 23 and give 11. The level is
    // the commonest one, not an average: levels 0, 2 and 2 give 2.
    return {static_cast<float>(sumX / count), static_cast<float>(sumY / count), level};
}
