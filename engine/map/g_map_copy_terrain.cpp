// Map copy: stamping another map's terrain, turned by quarter turns, into a map.
#include "map/g_map_copy.h"

#include "map/g_ai_map.h"

#include "base/engine_log.h"
#include "map/map_bin.h"
#include "stx/abstract_stream.h"
#include "stx/exceptions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The source grids, read whole before anything of the target changes.
struct SourceGrids {
    // One value per vertex, row by row, so a map of W x H cells has (W + 1) x (H + 1) of them.
    std::vector<int16_t> elevation;
    // A whole grid of vertices for layer 0, then one for layer 1 and so on, not the layers of a
    // vertex side by side.
    std::vector<uint8_t> splatter;
    std::vector<GWaterRecord> water;
};

// The target vertex of source vertex (i, j) of a W x H source turned q quarter turns, corner (c0, r0).
std::array<int32_t, 2> TurnedVertex(int32_t q, int32_t i, int32_t j, int32_t w, int32_t h, int32_t c0,
                                    int32_t r0) {
    // The far edge is subtracted from, so the turned vertices still start at the corner. With q =
    // 1, a 4 x 2 source and corner (10, 20), vertex (0, 0) lands on (12, 20) and (4, 2) on (10,
    // 24): an area 2 wide and 4 high.
    switch (q) {
    case 1:
        return {c0 + h - j, r0 + i};
    case 2:
        return {c0 + w - i, r0 + h - j};
    case 3:
        return {c0 + j, r0 + w - i};
    default:
        return {c0 + i, r0 + j};
    }
}

} // namespace

bool CopyTerrainInto(GAIMap& map, stx::abstract_reader& reader, int32_t quarterTurns, int32_t centreColumn,
                     int32_t centreRow, bool copySplatter, bool copyElevation, bool copyWater,
                     GMapCopyArea& area) {
    SourceGrids source;
    MapBinHeader header;
    try {
        header = ReadMapBinHeader(reader, MapBinMemberName(0));
        const size_t vertices = (size_t{header.width} + 1) * (size_t{header.height} + 1);
        source.elevation.resize(vertices);
        source.splatter.resize(vertices * SplatterLayerCount);
        source.water.resize(vertices);
        // The three grids follow one another in the member, so all are read in this order even
        // when only one is to be copied.
        reader.read(source.elevation.data(), static_cast<uint32_t>(vertices * sizeof(int16_t)));
        reader.read(source.splatter.data(), static_cast<uint32_t>(source.splatter.size()));
        reader.read(source.water.data(), static_cast<uint32_t>(vertices * sizeof(GWaterRecord)));
    } catch (const std::exception& fault) {
        engine_log << "MapCopy: " << fault.what() << std::endl;
        return false;
    }

    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // -1 gives 3, and 5 gives 1.
    const int32_t q = ((quarterTurns % 4) + 4) % 4;
    const int32_t w = static_cast<int32_t>(header.width), h = static_cast<int32_t>(header.height);
    area.sourceWidth = header.width;
    area.sourceHeight = header.height;
    area.width = static_cast<uint32_t>(q % 2 ? h : w);
    area.height = static_cast<uint32_t>(q % 2 ? w : h);
    // The half size is rounded down: a width of 5 centred on column 10 starts at column 8 and its
    // last vertices are at 13.
    area.column = centreColumn - static_cast<int32_t>(area.width / 2);
    area.row = centreRow - static_cast<int32_t>(area.height / 2);
    // The CopyTerrain entry shows the splatter flag alone; the elevation and water flags are not
    // logged.
    engine_log << "bx=" << area.column << " by=" << area.row
               << " CopyTerrain=" << (copySplatter ? "true" : "false") << " Rotate=" << q << std::endl;

    const size_t vertexCount = source.elevation.size();
    for (int32_t j = 0; j <= h; ++j)
        for (int32_t i = 0; i <= w; ++i) {
            const auto [x, y] = TurnedVertex(q, i, j, w, h, area.column, area.row);
            // Width() and Height() are themselves valid vertex coordinates, hence > and not >=.
            // The negative tests come first because the casts would turn such values into huge
            // ones.
            if (x < 0 || y < 0 || uint32_t(x) > map.Width() || uint32_t(y) > map.Height()) continue;
            const size_t from = size_t(j) * size_t(w + 1) + size_t(i);
            if (copyElevation) map.SetElevation(x, y, source.elevation[from]);
            if (copySplatter)
                for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer)
                    map.SetSplatter(x, y, layer, source.splatter[layer * vertexCount + from]);
            if (copyWater) map.SetWater(x, y, source.water[from]);
        }

    const int32_t x0 = std::max(0, area.column), y0 = std::max(0, area.row);
    // The rectangle's ends are inclusive vertex coordinates: column 60 and width 8 on a map 64
    // wide give 64. An area sharing just the map's edge vertices has x0 == x1 and is still marked.
    const int32_t x1 = std::min(static_cast<int32_t>(map.Width()), area.column + static_cast<int32_t>(area.width));
    const int32_t y1 = std::min(static_cast<int32_t>(map.Height()), area.row + static_cast<int32_t>(area.height));
    // An area wholly off the map marks nothing.
    if (x0 <= x1 && y0 <= y1) {
        GTerrainRect& dirty = map.DirtyTerrainRect;
        dirty.minX = std::min(dirty.minX, x0);
        dirty.minY = std::min(dirty.minY, y0);
        dirty.maxX = std::max(dirty.maxX, x1);
        dirty.maxY = std::max(dirty.maxY, y1);
    }
    return true;
}
