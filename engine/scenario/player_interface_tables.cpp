// The tables the interface shows of the local player: the selection records, groups, resources,
// objectives, production and command buttons.
#include "scenario/g_player.h"

#include "bindings/script_binding_helpers.h"
#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature.h"
#include "objects/g_map_object_base.h"
#include "raster/g_texture.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_state.h"
#include "raster/resource_managed.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_building.h"

namespace {

// t[key] = the value on top, for the table just below it.
void SetKey(LuaState& state, const char* key) {
    // With the table at -2 and the value at -1, pushing the key and a copy of the value moves the
    // table to -4. SetTable takes the key and the copy, and the last line drops the original
    // value, so the table is on top again and the next field can follow directly.
    state.PushString(key);
    state.Push(state.ValueAt(-2));
    state.SetTable(-4);
    state.SetTopIndex(-2);
}

// The same stack steps as SetKey, with a number as the key: exactly one value must lie above the
// table, and it is gone afterwards.
void SetIndex(LuaState& state, uint32_t i) {
    state.PushUnsigned(i);
    state.Push(state.ValueAt(-2));
    state.SetTable(-4);
    state.SetTopIndex(-2);
}

// Null while there is no raster, so callers have to test the result before they use its name.
GTexture* DefaultTexture() {
    return raster.exists() ? Raster().builtIns.colorTextures[ColorWhite] : nullptr;
}

// The actioners the entry's unit or every member of its battalion shows, added to the tallies.
void CollectActioners(const GSelectionEntry& entry, GActionerTallyMap& tallies) {
    // Without a main state nothing is tallied, and an entry that holds neither a unit nor a
    // battalion adds nothing. For a battalion all members add to the same map, so an actioner they
    // share ends up as one tally under its name.
    if (!LuaEngineMainState) return;
    if (entry.unit)
        entry.unit->CollectShownActioners(*LuaEngineMainState, tallies);
    else if (entry.battalion)
        for (const auto& [id, member] : entry.battalion->Members())
            member->CollectShownActioners(*LuaEngineMainState, tallies);
}

// The entry's display values: the stat table first, then the fixed keys, which replace stat values
// of the same name.
void CollectInfo(GSelectionEntry& entry, int32_t position, GSelectionInfo& info) {
    // An entry with no lead object leaves its record empty. The caller has already appended that
    // record, so the records after it keep their places.
    GMapObjectBase* lead = entry.LeadObject();
    if (!lead) return;
    if (GUnitBI* unit = lead->As<GUnitBI>())
        unit->GetStatTable(info.values, entry.statTable, static_cast<float>(position));
    const GUnitBITemplate* leadTemplate = lead->Template->As<GUnitBITemplate>();
    // The template's own icon comes first, then the white texture; with neither, the record has no
    // Icon key. The texture is stored by name because the record holds plain data values.
    GTexture* icon = leadTemplate ? leadTemplate->Icon : nullptr;
    if (!icon) icon = DefaultTexture();
    if (icon) info.values["Icon"] = GDataValue::FromText(icon->name);
    info.values["LIndex"] = GDataValue::FromNumber(static_cast<float>(position));
    info.values["ID"] = GDataValue::FromNumber(static_cast<float>(entry.GetID()));
    // A battalion is placed at the average of its members, not at the lead that supplies the icon
    // and the stats.
    std::array<float, 3> at{lead->x, lead->y, lead->Elevation};
    if (entry.battalion) at = entry.battalion->GetAveragePosition();
    info.values["WorldX"] = GDataValue::FromNumber(at[0]);
    info.values["WorldY"] = GDataValue::FromNumber(at[1]);
    info.values["WorldZ"] = GDataValue::FromNumber(at[2]);
    const GMapObjectBaseTemplate* objectTemplate = entry.Template();
    // The template may be missing or of another type. The flag below then reads false rather than
    // being left out, so scripts find a boolean in each filled record.
    const GUnitBITemplate* unitTemplate = objectTemplate ? objectTemplate->As<GUnitBITemplate>() : nullptr;
    info.values["HasSingularInterface"] =
        GDataValue::FromBoolean(unitTemplate && unitTemplate->HasSingularInterface);
    info.values["Player"] = GDataValue::FromNumber(static_cast<float>(entry.Owner()));
    CollectActioners(entry, info.actioners);
}

bool IsGarrisoned(const GSelectionEntry& entry) {
    // A unit is judged by its own flag, but for a battalion one garrisoned member is enough. An
    // entry with neither counts as not garrisoned.
    if (entry.unit) return (entry.unit->Flags & GMapObjectFlags::Garrisoned) != 0;
    return entry.battalion && entry.battalion->HasGarrisonedMember();
}

} // namespace

void GPlayer::PushSelectionTable(std::vector<GSelectionInfo>& records) {
    // A focus entry replaces the whole selection: the result is one record at position 1. Nothing
    // goes onto the script stack here; the records are filled for PushSelectionActionersTable to
    // turn into script tables.
    if (!focusEntry.IsEmpty()) {
        CollectInfo(focusEntry, 1, records.emplace_back());
        return;
    }
    int32_t position = 0;
    // Positions start at 1, matching script tables. The reference from emplace_back is used up
    // before the next record is appended, which matters because growth of the vector would
    // invalidate it.
    for (GSelectionEntry& entry : selection.entries)
        CollectInfo(entry, ++position, records.emplace_back());
}

void GPlayer::PushSelectionActionersTable(const GSelectionInfo& record, LuaState& state) {
    // Leaves one table on the stack: the record's values as fields, and under Actioners a table
    // with one entry per actioner name. Count and Actioners are set last, so they replace an
    // actioner or a value of the same name.
    state.PushNewTable();
    for (const auto& [key, value] : record.values) {
        if (value.kind == GDataValue::Nil) continue;
        PushDataValue(state, value);
        SetKey(state, key.c_str());
    }
    state.PushNewTable();
    for (const auto& [name, tally] : record.actioners) {
        BuildInterfaceTableWithGestation(tally, state, name);
        SetKey(state, name.c_str());
    }
    state.PushUnsigned(static_cast<uint32_t>(record.actioners.size()));
    // The count goes into the inner table while that is on top; the next SetKey then stores the
    // inner table in the record.
    SetKey(state, "Count");
    SetKey(state, "Actioners");
}

void GPlayer::PushNumberedGroupsTable(LuaState& state, uint32_t textureClassTag) const {
    state.PushNewTable();
    // Group 0 is not shown.
    for (uint32_t n = 1; n < NumberedGroupCount; ++n) {
        // The group number is the key and empty groups are left out, so the table can have gaps:
        // with groups 1 and 3 filled, entry 2 is nil. Scripts cannot count on it being a gapless
        // list.
        const GSelectionList& group = numberedGroups[n];
        if (group.entries.empty()) continue;
        state.PushNewTable();
        state.PushNumber(group.AverageHealth());
        SetKey(state, "Health");
        // One value has to be pushed either way, because SetKey would otherwise take the table
        // below for the value.
        if (GTexture* icon = group.MostCommonIcon())
            LuaPushEngineValue(state, textureClassTag, icon);
        else
            state.PushNil();
        SetKey(state, "Icon");
        // A group counts as selected when all its entries are in the selection, even if the
        // selection holds others too. Starting from true is right because empty groups were
        // skipped above.
        bool selected = true;
        for (const GSelectionEntry& entry : group.entries)
            selected = selected && selection.Contains(entry);
        state.PushBoolean(selected);
        SetKey(state, "Selected");
        SetIndex(state, n);
    }
}

void GPlayer::PushResourcesTable(LuaState& state) const {
    state.PushNewTable();
    for (uint32_t i = 0; i < PlayerResourceCount; ++i) {
        state.PushNumber(resources[i]);
        // Slot 0 becomes entry 1, the numbering LuaPlayerResourceListGet also uses.
        SetIndex(state, i + 1);
    }
}

void GPlayer::PushObjectivesTable(LuaState& state) const {
    // With no objectives the result is nil, not an empty table; either way one value is pushed.
    if (objectives.empty()) return static_cast<void>(state.PushNil());
    state.PushNewTable();
    // The objectives are renumbered from 1 and their IDs are not passed on: IDs 5 and 9 appear as
    // entries 1 and 2.
    uint32_t i = 0;
    for (const auto& [id, text] : objectives) {
        state.PushStdString(text);
        SetIndex(state, ++i);
    }
}

void GPlayer::PushGestationTable(LuaState& state, uint32_t textureClassTag) const {
    if (selection.entries.empty()) return static_cast<void>(state.PushNil());
    state.PushNewTable();
    // count runs on over all the buildings, so their items share one numbering and the total is
    // known at the end. buildingNumber counts only buildings, not the other selected entries
    // between them.
    int32_t count = 0, buildingNumber = 0;
    bool producing = false;
    for (const GSelectionEntry& entry : selection.entries) {
        const GUnitBuilding* building = entry.unit ? entry.unit->As<GUnitBuilding>() : nullptr;
        if (!building) continue;
        // The compound assignment calls BuildGestationTable for each building; a short-circuiting
        // || would stop at the first one that produces and leave out the items of the rest.
        producing |= building->BuildGestationTable(state, textureClassTag, count, ++buildingNumber);
    }
    if (!producing) {
        // The unused table is dropped before nil is pushed, so the caller still finds one value.
        state.SetTopIndex(-2);
        return static_cast<void>(state.PushNil());
    }
    state.PushNumber(static_cast<float>(count));
    SetKey(state, "Count");
}

void GPlayer::PushActionerRefreshTable(LuaState& state, uint32_t textureClassTag) const {
    state.PushNewTable();
    // Entries of the same template share one tally map, so ten units of one type give one set of
    // buttons. The map is keyed by template name, which makes the order of the output independent
    // of the order of selection.
    std::map<std::string, GActionerTallyMap> byTemplate;
    for (const GSelectionEntry& entry : selection.entries) {
        const GMapObjectBaseTemplate* objectTemplate = entry.Template();
        if (!objectTemplate || IsGarrisoned(entry)) continue;
        // The index operator creates the map even when the entry shows no actioner, so such a
        // template still gets a table, with Count 0.
        CollectActioners(entry, byTemplate[objectTemplate->Name]);
    }
    for (const auto& [templateName, shown] : byTemplate) {
        state.PushNewTable();
        uint32_t i = 0;
        for (const auto& [name, tally] : shown) {
            BuildInterfaceTable(tally, state, name, textureClassTag);
            SetIndex(state, ++i);
        }
        state.PushUnsigned(i);
        SetKey(state, "Count");
        // The template's table is finished, Count included, before this stores it in the outer
        // table and brings that back to the top.
        SetKey(state, templateName.c_str());
    }
}
