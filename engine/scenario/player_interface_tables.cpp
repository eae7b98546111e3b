// The tables the interface shows of the local player: the selection records, groups, resources,
// objectives, production and command buttons.
#include "scenario/g_player.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "raster/g_texture.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_state.h"
#include "raster/resource_managed.h"
#include "script/state.h"

namespace {

// t[key] = the value on top, for the table just below it.
void SetKey(LuaState& state, const char* key) {
    state.PushString(key);
    state.Push(state.ValueAt(-2));
    state.SetTable(-4);
    state.SetTopIndex(-2);
}

void SetIndex(LuaState& state, uint32_t i) {
    state.PushUnsigned(i);
    state.Push(state.ValueAt(-2));
    state.SetTable(-4);
    state.SetTopIndex(-2);
}

GTexture* DefaultTexture() {
    return raster.exists() ? Raster().builtIns.colorTextures[ColorWhite] : nullptr;
}

// The entry's display values: the stat table first, then the fixed keys, which replace stat values
// of the same name.
void CollectInfo(GUnitServices& services, GSelectionEntry& entry, int32_t position, GSelectionInfo& info) {
    GMapObjectBase* lead = entry.LeadObject();
    if (!lead) return;
    services.GetStatTable(*lead, info.values, entry.statTable, position);
    GTexture* icon = services.Icon(*lead->Template);
    if (!icon) icon = DefaultTexture();
    if (icon) info.values["Icon"] = GDataValue::FromText(icon->name);
    info.values["LIndex"] = GDataValue::FromNumber(static_cast<float>(position));
    info.values["ID"] = GDataValue::FromNumber(static_cast<float>(entry.GetID()));
    std::array<float, 3> at{lead->x, lead->y, lead->Elevation};
    if (entry.battalion) at = services.BattalionAveragePosition(*entry.battalion);
    info.values["WorldX"] = GDataValue::FromNumber(at[0]);
    info.values["WorldY"] = GDataValue::FromNumber(at[1]);
    info.values["WorldZ"] = GDataValue::FromNumber(at[2]);
    const GMapObjectBaseTemplate* objectTemplate = entry.Template();
    info.values["HasSingularInterface"] =
        GDataValue::FromBoolean(objectTemplate && services.HasSingularInterface(*objectTemplate));
    info.values["Player"] = GDataValue::FromNumber(static_cast<float>(entry.Owner()));
    if (entry.unit)
        services.CollectShownActioners(*lead, info.actioners);
    else
        services.CollectBattalionActioners(*entry.battalion, info.actioners);
}

bool IsGarrisoned(GUnitServices& services, const GSelectionEntry& entry) {
    if (entry.unit) return (services.UnitObject(*entry.unit).Flags & GMapObjectFlags::Garrisoned) != 0;
    return entry.battalion && services.BattalionHasGarrisonedMember(*entry.battalion);
}

} // namespace

void GPlayer::PushSelectionTable(std::vector<GSelectionInfo>& records) {
    GUnitServices* services = UnitServices();
    if (!services) return;
    if (!focusEntry.IsEmpty()) {
        CollectInfo(*services, focusEntry, 1, records.emplace_back());
        return;
    }
    int32_t position = 0;
    for (GSelectionEntry& entry : selection.entries)
        CollectInfo(*services, entry, ++position, records.emplace_back());
}

void GPlayer::PushSelectionActionersTable(const GSelectionInfo& record, LuaState& state) {
    state.PushNewTable();
    for (const auto& [key, value] : record.values) {
        if (value.kind == GDataValue::Nil) continue;
        PushDataValue(state, value);
        SetKey(state, key.c_str());
    }
    state.PushNewTable();
    GUnitServices* services = UnitServices();
    for (const auto& [name, shown] : record.actioners) {
        if (services)
            services->PushActionerTableWithGestation(state, shown);
        else
            state.PushNil();
        SetKey(state, name.c_str());
    }
    state.PushUnsigned(static_cast<uint32_t>(record.actioners.size()));
    SetKey(state, "Count");
    SetKey(state, "Actioners");
}

void GPlayer::PushNumberedGroupsTable(LuaState& state, uint32_t textureClassTag) const {
    state.PushNewTable();
    // Group 0 is not shown.
    for (uint32_t n = 1; n < NumberedGroupCount; ++n) {
        const GSelectionList& group = numberedGroups[n];
        if (group.entries.empty()) continue;
        state.PushNewTable();
        state.PushNumber(group.AverageHealth());
        SetKey(state, "Health");
        if (GTexture* icon = group.MostCommonIcon())
            LuaPushEngineValue(state, textureClassTag, icon);
        else
            state.PushNil();
        SetKey(state, "Icon");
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
        SetIndex(state, i + 1);
    }
}

void GPlayer::PushObjectivesTable(LuaState& state) const {
    if (objectives.empty()) return static_cast<void>(state.PushNil());
    state.PushNewTable();
    uint32_t i = 0;
    for (const auto& [id, text] : objectives) {
        state.PushStdString(text);
        SetIndex(state, ++i);
    }
}

void GPlayer::PushGestationTable(LuaState& state, uint32_t textureClassTag) const {
    GUnitServices* services = UnitServices();
    if (!services || selection.entries.empty()) return static_cast<void>(state.PushNil());
    state.PushNewTable();
    int32_t count = 0, buildingNumber = 0;
    bool producing = false;
    for (const GSelectionEntry& entry : selection.entries) {
        if (!entry.unit) continue;
        GMapObjectBase& unit = services->UnitObject(*entry.unit);
        if (!unit.Is(GObjectKind::Building)) continue;
        producing |= services->BuildGestationTable(unit, state, textureClassTag, count, ++buildingNumber);
    }
    if (!producing) {
        state.SetTopIndex(-2);
        return static_cast<void>(state.PushNil());
    }
    state.PushNumber(static_cast<float>(count));
    SetKey(state, "Count");
}

void GPlayer::PushActionerRefreshTable(LuaState& state, uint32_t textureClassTag) const {
    state.PushNewTable();
    GUnitServices* services = UnitServices();
    if (!services) return;
    std::map<std::string, GShownActioners> byTemplate;
    for (const GSelectionEntry& entry : selection.entries) {
        const GMapObjectBaseTemplate* objectTemplate = entry.Template();
        if (!objectTemplate || IsGarrisoned(*services, entry)) continue;
        GShownActioners& shown = byTemplate[objectTemplate->Name];
        if (entry.unit)
            services->CollectShownActioners(services->UnitObject(*entry.unit), shown);
        else
            services->CollectBattalionActioners(*entry.battalion, shown);
    }
    for (const auto& [templateName, shown] : byTemplate) {
        state.PushNewTable();
        uint32_t i = 0;
        for (const auto& [name, actioner] : shown) {
            services->PushActionerTable(state, actioner, textureClassTag);
            SetIndex(state, ++i);
        }
        state.PushUnsigned(i);
        SetKey(state, "Count");
        SetKey(state, templateName.c_str());
    }
}
