// Map copy: stamping the first map of another stored scenario, terrain and objects, into a map, as
// the Map script methods MapCopy and MapCopy_NoPathUpdate ask. Nothing but those methods (and the
// tests) starts a copy, so it works through the map's public surface.
#pragma once

#include <cstdint>
#include <string>

class GAIMap;
class LuaState;
namespace stx {
class abstract_reader;
} // namespace stx

// Where a map copy stamped another map's terrain: the source size, and the stamped area's corner and
// size in terrain cells of the target.
struct GMapCopyArea {
    uint32_t sourceWidth = 0, sourceHeight = 0;
    int32_t column = 0, row = 0;
    uint32_t width = 0, height = 0;
};

// Stamps the terrain of a MapBin member turned by q quarter turns (reduced to 0-3) with its centre on
// the terrain cell (centreColumn, centreRow): the elevation, splatter and water grids as asked, source
// vertices off the map dropped. The whole member is read and checked first: a faulty one (logged)
// returns false with nothing changed. Grows the map's DirtyTerrainRect over the stamped area on the
// map, copied or not, and logs "bx=... by=... CopyTerrain=... Rotate=...".
bool CopyTerrainInto(GAIMap& map, stx::abstract_reader& reader, int32_t quarterTurns, int32_t centreColumn,
                     int32_t centreRow, bool copySplatter, bool copyElevation, bool copyWater,
                     GMapCopyArea& area);

// Stamps map 0 of the stored scenario "<name>.twkscn" (folder or archive) into the map: its terrain as
// CopyTerrainInto does, then its object members run in the state with the placement transform
// turning them about the source centre onto the centre cell, under fresh IDs, their creations
// completed afterwards; the script names are dropped unless kept. Then the cell bounds, the path map
// over the stamped area (when asked) and every cell are refreshed. The whole source is read and
// checked first: a refused name (not relative, or with "..") or a missing or faulty source gives
// false and changes nothing.
bool MapCopyInto(GAIMap& map, LuaState& state, const std::string& scenarioName, int32_t quarterTurns,
                 int32_t centreColumn, int32_t centreRow, bool copySplatter, bool copyElevation,
                 bool copyWater, bool keepScriptNames, bool updatePathMap);
