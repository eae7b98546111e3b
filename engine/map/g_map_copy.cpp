// Map copy: stamping the first map of another stored scenario, terrain and objects, into a map.
#include "map/g_map_copy.h"

#include "map/g_ai_map.h"

#include "base/contained_includes.h"
#include "map/g_ai_map_script.h"
#include "map/map_copy_source.h"
#include "objects/creation_switch.h"
#include "path/gpathmap.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/memfile.h"

namespace {

// The cosine and sine of q quarter turns, exact.
constexpr float QuarterCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
constexpr float QuarterSin[4] = {0.0f, 1.0f, 0.0f, -1.0f};

// The switches the copied object scripts run under, undone however the run ends.
class CopyMode {
public:
    // creation_ is set up before the body and, as a member, destroyed after the destructor's body,
    // so it spans all the other switches.
    CopyMode(GAIMap& map, const GPlacementTransform& placement, bool keepScriptNames)
        : map_(map), creation_(false) {
        map.MapCopyActive = 1;
        SetScriptLoadInProgress(true);
        SetIgnoreScriptNames(!keepScriptNames);
        map.PlacementTransform = placement;
    }
    // Puts back fixed values, not the ones found at the start, so two of these must not be nested.
    ~CopyMode() {
        map_.PlacementTransform = GPlacementTransform();
        SetScriptLoadInProgress(false);
        SetIgnoreScriptNames(false);
        map_.MapCopyActive = 0;
    }
    // A copy's destructor would switch everything off while the original was still in use.
    CopyMode(const CopyMode&) = delete;
    CopyMode& operator=(const CopyMode&) = delete;

private:
    GAIMap& map_;
    ScopedCreationSwitch creation_;
};

// The guard is there for the Lua stack, as a failed load or call may leave values on it. A load
// result of 0 means the text compiled, and only then is it called.
void RunObjectMember(LuaState& state, const GMapCopySource::ObjectMember& member) {
    LuaStackGuard guard(state);
    // A failing member is reported by the script layer; the copy goes on with the next.
    if (state.LoadBuffer(member.text.data(), member.text.size(), member.name.c_str()) == 0)
        state.CallFunction(0);
}

} // namespace

// Terrain goes first, because it fills in the area that the placement of the objects is worked out
// from. Returns false when the scenario cannot be read or the terrain copy fails, in both cases
// before any object script has run.
bool MapCopyInto(GAIMap& map, LuaState& state, const std::string& scenarioName, int32_t quarterTurns,
                 int32_t centreColumn, int32_t centreRow, bool copySplatter, bool copyElevation,
                 bool copyWater, bool keepScriptNames, bool updatePathMap) {
    GMapCopySource source;
    if (!ReadMapCopySource(scenarioName, source)) return false;
    GMapCopyArea area;
    stx::memfile::reader reader(source.mapBin.data(), static_cast<uint32_t>(source.mapBin.size()));
    if (!CopyTerrainInto(map, reader, quarterTurns, centreColumn, centreRow, copySplatter, copyElevation,
                         copyWater, area))
        return false;

    {
        // Points the global CurMap at the target map before the object scripts run. It is not set
        // back afterwards.
        LuaStackGuard guard(state);
        LuaPushMap(state, &map);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("CurMap")), state.ValueAt(-1));
    }

    // Brings any turn count into 0 to 3 for the tables: 5 gives 1, and -1 gives 3, where a plain
    // remainder would stay -1 and index before the array.
    const int32_t q = ((quarterTurns % 4) + 4) % 4;
    const float c = QuarterCos[q], s = QuarterSin[q];
    const float centreX = float(TerrainCellSize) * float(centreColumn);
    const float centreY = float(TerrainCellSize) * float(centreRow);
    const float halfWidth = 16.0f * float(area.sourceWidth), halfHeight = 16.0f * float(area.sourceHeight);
    GPlacementTransform placement;
    placement.active = 1;
    placement.a = c;
    placement.b = -s;
    // The offsets carry the source's centre to the target centre, reading the transform as x' =
    // a*x + b*y + tx. For one turn (c = 0, s = 1) and a source 10 by 6, the halves are 160 and 96
    // and tx is centreX + 96; the point (160, 96) then gives -96 + centreX + 96 = centreX.
    placement.tx = centreX - c * halfWidth + s * halfHeight;
    placement.c = s;
    placement.d = c;
    placement.ty = centreY - s * halfWidth - c * halfHeight;
    {
        // The block ends the mode before the steps below, so the pending creations run without the
        // placement transform and with the creation switch released.
        CopyMode mode(map, placement, keepScriptNames);
        // The copied members are stored scripts like a loaded scenario's: their #include stays in the
        // resource tree.
        ScopedContainedIncludes includes(state);
        for (const GMapCopySource::ObjectMember& member : source.objectMembers)
            if (member.present) RunObjectMember(state, member);
    }

    // The scripts may have linked objects into any cell, so all cells are visited; one without
    // marks costs little more than its flag tests.
    for (uint32_t cell = 0; cell < map.Cells().size(); ++cell)
        map.CellByIndex(cell).UpdateBounds();
    map.ObjectQueues().RunPendingCreations(map, true, false);
    const std::shared_ptr<gpathmap>& pathMap = map.PathMap();
    if (updatePathMap && pathMap) {
        // The copied area in world units: column 4 and width 10 span x from 4 to 14 cell sizes.
        // Only this rectangle is handed to the path map, after the objects have been created.
        const float x0 = float(TerrainCellSize) * float(area.column),
                    y0 = float(TerrainCellSize) * float(area.row);
        pathMap->update_area(GPathMapChange(x0, y0, x0 + float(TerrainCellSize * int32_t(area.width)),
                                             y0 + float(TerrainCellSize * int32_t(area.height))));
    }
    map.RefreshAllCells();
    return true;
}
