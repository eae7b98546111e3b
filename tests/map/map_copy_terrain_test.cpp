// Stamping another map's terrain: the quarter-turn table, the stamped area and its dirty rectangle,
// the copy flags, and members that are refused before anything changes.
#include "map_test_support.h"

#include "map/g_map_copy.h"
#include "stx/memfile.h"

#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

namespace map_test {
namespace {

// Terrain is stamped from a stored member into a live map, and the result is checked against
// values decoded straight from the same bytes. SourceMember holds those bytes, hands them to
// CopyTerrainInto, and works out the expected value of a vertex from the member's layout. Tests
// empty the map's dirty rectangle beforehand, so what it holds afterwards comes from the stamps.
constexpr GTerrainRect EmptyRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};

// The source grids of a MapBinBytes member, read back by vertex.
class SourceMember {
public:
    SourceMember(uint32_t width, uint32_t height)
        : width_(width), height_(height), bytes_(MapBinBytes("Piece", width, height)) {}
    int16_t Elevation(uint32_t i, uint32_t j) const {
        int16_t value;
        // The grids start at byte 17, an odd offset, so the value is copied out rather than read
        // through an int16_t pointer.
        std::memcpy(&value, Grid() + 2 * Vertex(i, j), 2);
        return value;
    }
    uint8_t Splatter(uint32_t layer, uint32_t i, uint32_t j) const {
        return static_cast<uint8_t>(Grid()[2 * Count() + layer * Count() + Vertex(i, j)]);
    }
    GWaterRecord Water(uint32_t i, uint32_t j) const {
        GWaterRecord record;
        // Water follows 18 bytes per vertex of elevation and splatter. In a 64 by 32 source,
        // vertex (64, 32) has index 2144 among 2145, so its record starts 18 * 2145 + 12 * 2144 =
        // 64338 bytes into the grids.
        std::memcpy(&record, Grid() + 18 * Count() + 12 * Vertex(i, j), sizeof record);
        return record;
    }
    // The flags select splatter, elevation and water, in that order. An empty bytes argument means
    // the object's own member, so an empty member cannot be passed through here.
    bool CopyInto(GAIMap& map, int32_t q, int32_t cx, int32_t cy, std::array<bool, 3> flags,
                  GMapCopyArea& area, const std::string& bytes = {}) const {
        const std::string& member = bytes.empty() ? bytes_ : bytes;
        stx::memfile::reader reader(member.data(), static_cast<uint32_t>(member.size()));
        return CopyTerrainInto(map, reader, q, cx, cy, flags[0], flags[1], flags[2], area);
    }
    const std::string& Bytes() const { return bytes_; }

private:
    size_t Count() const { return (size_t{width_} + 1) * (height_ + 1); }
    size_t Vertex(uint32_t i, uint32_t j) const { return size_t{j} * (width_ + 1) + i; }
    // 4 bytes of name length, 5 for the name Piece and 8 for the size; a name of another length
    // would move the grids.
    const char* Grid() const { return bytes_.data() + 4 + 5 + 8; }
    uint32_t width_, height_;
    std::string bytes_;
};

std::vector<int16_t> Elevations(const GAIMap& map) {
    return {map.Elevations().begin(), map.Elevations().end()};
}

class MapCopyTerrain : public MapTest {};

TEST_F(MapCopyTerrain, QuarterTurnsPlaceTheSourceByTheTable) {
    const SourceMember source(64, 32);
    struct Case {
        int32_t q;
        GMapCopyArea area;
        std::array<int32_t, 2> origin, farCorner; // where source vertices (0, 0) and (64, 32) land
    };
    // The source's 64 by 32 cells are centred on cell (100, 100), so without a turn the area
    // starts at (100 - 32, 100 - 16) = (68, 84). Odd turns swap the extents and the offsets. For q
    // = 1 source (i, j) lands on (116 - j, 68 + i), which sends (64, 32) to (84, 132). Turns count
    // modulo 4, so 5 acts as 1 and -1 as 3.
    for (const Case& c : {Case{0, {64, 32, 68, 84, 64, 32}, {68, 84}, {132, 116}},
                          Case{1, {64, 32, 84, 68, 32, 64}, {116, 68}, {84, 132}},
                          Case{5, {64, 32, 84, 68, 32, 64}, {116, 68}, {84, 132}},
                          Case{2, {64, 32, 68, 84, 64, 32}, {132, 116}, {68, 84}},
                          Case{3, {64, 32, 84, 68, 32, 64}, {84, 132}, {116, 68}},
                          Case{-1, {64, 32, 84, 68, 32, 64}, {84, 132}, {116, 68}}}) {
        const auto map = NewMap(256, 256);
        // The empty rectangle has its minimum above its maximum, so the first marked area sets all
        // four sides.
        map->DirtyTerrainRect = EmptyRect;
        GMapCopyArea area;
        ASSERT_TRUE(source.CopyInto(*map, c.q, 100, 100, {true, true, true}, area)) << c.q;
        EXPECT_EQ(
            std::tie(area.sourceWidth, area.sourceHeight, area.column, area.row, area.width, area.height),
            std::tie(c.area.sourceWidth, c.area.sourceHeight, c.area.column, c.area.row, c.area.width,
                     c.area.height))
            << c.q;
        EXPECT_EQ(map->GetElevation(c.origin[0], c.origin[1]), source.Elevation(0, 0)) << c.q;
        EXPECT_EQ(map->GetElevation(c.farCorner[0], c.farCorner[1]), source.Elevation(64, 32)) << c.q;
        EXPECT_EQ(map->GetSplatter(c.origin[0], c.origin[1], 15), source.Splatter(15, 0, 0)) << c.q;
        GWaterRecord water;
        map->GetWater(c.farCorner[0], c.farCorner[1], water);
        const GWaterRecord expected = source.Water(64, 32);
        EXPECT_EQ(std::memcmp(&water, &expected, sizeof water), 0) << c.q;
        // The rectangle counts vertices and includes its far edge: column 68 plus width 64 gives
        // maxX 132.
        const GTerrainRect& dirty = map->DirtyTerrainRect;
        EXPECT_EQ((std::array<int32_t, 4>{dirty.minX, dirty.minY, dirty.maxX, dirty.maxY}),
                  (std::array<int32_t, 4>{c.area.column, c.area.row, c.area.column + int32_t(c.area.width),
                                          c.area.row + int32_t(c.area.height)}))
            << c.q;
    }
}

TEST_F(MapCopyTerrain, FlagsChooseTheGridsAndTheAreaIsMarkedWhateverIsCopied) {
    const SourceMember source(32, 32);
    const auto map = NewMap(64, 64);
    map->DirtyTerrainRect = EmptyRect;
    const std::vector<int16_t> before = Elevations(*map);
    GMapCopyArea area;
    // With every flag off the stamp still succeeds and marks 16 to 48 each way, while the grids
    // keep their values.
    ASSERT_TRUE(source.CopyInto(*map, 0, 32, 32, {false, false, false}, area));
    EXPECT_EQ(Elevations(*map), before);
    EXPECT_EQ(map->GetSplatter(16, 16, 3), 0);
    EXPECT_EQ(map->DirtyTerrainRect.minX, 16);
    EXPECT_EQ(map->DirtyTerrainRect.maxY, 48);

    ASSERT_TRUE(source.CopyInto(*map, 0, 32, 32, {false, false, true}, area));
    EXPECT_EQ(Elevations(*map), before) << "water only";
    GWaterRecord water;
    map->GetWater(16, 16, water);
    const GWaterRecord expected = source.Water(0, 0);
    EXPECT_EQ(std::memcmp(&water, &expected, sizeof water), 0);
    ASSERT_TRUE(source.CopyInto(*map, 0, 32, 32, {true, false, false}, area));
    EXPECT_EQ(map->GetSplatter(16, 16, 3), source.Splatter(3, 0, 0));
    EXPECT_EQ(Elevations(*map), before) << "splatter only";
}

TEST_F(MapCopyTerrain, VerticesOffTheMapAreDroppedAndTheMarkIsClamped) {
    const SourceMember source(32, 16);
    const auto map = NewMap(64, 64);
    map->DirtyTerrainRect = EmptyRect;
    GMapCopyArea area;
    ASSERT_TRUE(source.CopyInto(*map, 0, 4, 60, {true, true, true}, area));
    // 32 by 16 cells centred on (4, 60) start at (-12, 52). Source column 12 therefore lands on
    // map column 0, and source vertex (32, 12) on (20, 64), in the last vertex row of a 64-cell
    // map.
    EXPECT_EQ(area.column, -12);
    EXPECT_EQ(area.row, 52);
    EXPECT_EQ(map->GetElevation(0, 52), source.Elevation(12, 0));
    EXPECT_EQ(map->GetElevation(20, 64), source.Elevation(32, 12));
    const GTerrainRect& dirty = map->DirtyTerrainRect;
    EXPECT_EQ((std::array<int32_t, 4>{dirty.minX, dirty.minY, dirty.maxX, dirty.maxY}),
              (std::array<int32_t, 4>{0, 52, 20, 64}));

    map->DirtyTerrainRect = EmptyRect;
    ASSERT_TRUE(source.CopyInto(*map, 0, 500, 500, {true, true, true}, area));
    EXPECT_TRUE(map->DirtyTerrainRect.IsEmpty()) << "an area wholly off the map marks nothing";
}

TEST_F(MapCopyTerrain, AFaultyMemberChangesNothing) {
    const SourceMember source(32, 32);
    std::string truncated = source.Bytes();
    truncated.pop_back();
    std::string longer = source.Bytes() + "x";
    std::string badSize = MapBinBytes("Piece", 33, 32);
    // One byte missing, one byte too many, a width of 33 that is no multiple of 16, and six zero
    // bytes, which give an empty name and end inside the width.
    for (const std::string& bytes : {truncated, longer, badSize, std::string(6, '\0')}) {
        const auto map = NewMap(64, 64);
        map->DirtyTerrainRect = EmptyRect;
        const std::vector<int16_t> before = Elevations(*map);
        GMapCopyArea area;
        EXPECT_FALSE(source.CopyInto(*map, 0, 32, 32, {true, true, true}, area, bytes)) << bytes.size();
        EXPECT_EQ(Elevations(*map), before);
        EXPECT_TRUE(map->DirtyTerrainRect.IsEmpty());
    }
}

} // namespace
} // namespace map_test
