// What a building shows of itself: save lines, dump lines, the gestation overlay of the actioner tally
// and the gestation table of the selection.
#include "units/g_unit_building.h"

#include "bindings/script_binding_helpers.h"
#include "objects/custom_properties.h"
#include "script/state.h"
#include "units/g_actioner_tally.h"

#include <map>
#include <ostream>

// Turns a building's state into save lines, a dump and two views of its queue, without changing
// the building's own fields. Both views count orders per actioner name and treat the front order
// as the active one: CollectShownActioners overlays the counts on tallies the base class has
// gathered, while BuildGestationTable writes script rows. They and the save lines follow
// entry.objectTemplate without a null check, relying on AddGestationEntry to queue no null
// template.
void GUnitBuilding::SaveKindScript(std::ostream& out, bool gameSave) {
    SaveBIScript(out, gameSave);
    const GUnitBuildingTemplate& t = BuildingTemplate();
    if (Level != 1) out << "O.Level=" << Level << "\n";
    // A RallyPoint still at its default, with walk level -1, writes no line.
    if (RallyPoint.walkLevel >= 0)
        out << "O:SetRP(" << RallyPoint.x << "," << RallyPoint.y << "," << RallyPoint.walkLevel << ")\n";
    // A coordinate that is not a number differs from everything.
    if (!(SpawnPoint[0] == t.SpawnPoint[0]) || !(SpawnPoint[1] == t.SpawnPoint[1]))
        out << "O:SetSP(" << SpawnPoint[0] << "," << SpawnPoint[1] << ")\n";
    // Any other save ends here: it carries the level and the points but no production orders.
    if (!gameSave) return;
    for (const GGestationEntry& entry : GestationQueue) {
        out << "O:AddGU(";
        WriteQuoted(out, entry.objectTemplate->Name);
        out << ",";
        WriteQuoted(out, entry.ActionerName);
        out << "," << entry.total << "," << entry.progress << ")\n";
    }
}

void GUnitBuilding::DebugDump(std::ostream& out) {
    GUnitBI::DebugDump(out);
    out << "\tGestationList.size()=" << GestationQueue.size() << "\r\n";
    out << "\tGestationRate=" << GestationRate << "\r\n";
    out << "\tRallyLocation={" << RallyPoint.x << "," << RallyPoint.y << "," << RallyPoint.walkLevel
        << "}\r\n";
    out << "\tRallyTargetID=" << RallyTargetID << "\r\n";
    out << "\tSpawnPoint={" << SpawnPoint[0] << "," << SpawnPoint[1] << "}\r\n";
}

namespace {

GTexture* IconOf(const GMapObjectBaseTemplate& objectTemplate) {
    const GUnitBITemplate* t = objectTemplate.As<GUnitBITemplate>();
    return t ? t->Icon : nullptr;
}

} // namespace

void GUnitBuilding::CollectShownActioners(LuaState& state, GActionerTallyMap& map) {
    GUnitBI::CollectShownActioners(state, map);
    // Top-level entries and their direct sub-menu entries; a later name replaces an earlier one.
    std::map<std::string, GActionerTally*> byName;
    for (auto& [name, tally] : map) {
        // These pointers lead into the caller's map, so the queue loop below writes straight into
        // the tallies that will be shown.
        byName[name] = &tally;
        for (auto& [subName, subTally] : tally.subMenu)
            byName[subName] = &subTally;
    }
    for (size_t i = 0; i < GestationQueue.size(); ++i) {
        const GGestationEntry& entry = GestationQueue[i];
        const auto found = byName.find(entry.ActionerName);
        // An order whose actioner is not shown is skipped; the queue adds no entries of its own.
        if (found == byName.end()) continue;
        GActionerTally& tally = *found->second;
        ++tally.gestatingCount;
        tally.gestationIcon = IconOf(*entry.objectTemplate);
        // For a queue of A, B, A, the name A ends with a count of 2 and B with 1, but only A is
        // active. Its fraction comes from the front order alone: progress 30 of 120 gives 0.25.
        if (i != 0) continue;
        tally.gestationActive = true;
        // An order of total 0 shows as complete: it completes at its next step.
        tally.gestationFraction =
            entry.total == 0 ? 1.0f : static_cast<float>(entry.progress) / static_cast<float>(entry.total);
    }
}

bool GUnitBuilding::BuildGestationTable(LuaState& state, uint32_t iconTag, int32_t& row,
                                        int32_t listIndex) const {
    struct Group {
        int32_t count = 0;
        GTexture* icon = nullptr;
        bool active = false;
    };
    std::map<std::string, Group> groups;
    for (size_t i = 0; i < GestationQueue.size(); ++i) {
        const GGestationEntry& entry = GestationQueue[i];
        Group& group = groups[entry.ActionerName];
        ++group.count;
        // With several orders of one name, the icon of the last one stays.
        group.icon = IconOf(*entry.objectTemplate);
        if (i == 0) group.active = true;
    }
    for (const auto& [name, group] : groups) {
        // The count goes on from the caller's value: with row at 3 and a queue of A, B, A, A
        // becomes row 4 with Count 2 and Active true, B becomes row 5 with Count 1, and row is
        // left at 5.
        ++row;
        state.PushNumber(static_cast<float>(row));
        state.PushNewTable();
        LuaSetFieldString(state, "ActionerName", name);
        LuaPushEngineValue(state, iconTag, group.icon);
        state.SetField(-2, "Icon");
        state.PushNumber(static_cast<float>(group.count));
        state.SetField(-2, "Count");
        LuaSetFieldBoolean(state, "Active", group.active);
        state.PushNumber(static_cast<float>(listIndex));
        state.SetField(-2, "LIndex");
        // Takes the row number and the finished row off the stack, leaving the caller's table on
        // top for the next group.
        state.SetTable(-3);
    }
    return !groups.empty();
}
