// The MapBin member: its size, byte-for-byte round trips, the load log line, and every damaged header
// refused with an error naming the member before anything is allocated.
#include "map_test_support.h"

#include "map/map_bin.h"
#include "raster/g_vertex_buffer.h"
#include "stx/exceptions.h"
#include "stx/memfile.h"
#include "support/log_lines.h"
#include "support/memory_reader.h"

#include <cstring>
#include <vector>

namespace map_test {
namespace {

// Maps are written to and read from strings in memory, so a member can be sliced, damaged and
// compared byte by byte. WriteMapBin serialises a map through a memory writer, and ReadMapBin
// builds a map from bytes through the load path. Round trips chain the two, so whatever a load
// drops, changes or reorders shows up when the loaded map is written again. Damaged members take
// the same way in and must end in an exception before the map is logged as loaded.
std::string WriteMapBin(const GAIMap& map) {
    auto writer = std::make_shared<stx::memfile::writer>();
    map.WriteBinary(writer);
    return std::string(writer->bytes().begin(), writer->bytes().end());
}

// The index picks the member name that errors quote: 0 gives MapBin0.map, 7 gives MapBin7.map. It
// is not part of the bytes.
std::shared_ptr<GAIMap> ReadMapBin(const std::string& bytes, uint32_t index = 0) {
    return GAIMap::CreateFromStream(DefaultContext(), index, std::make_shared<test::MemoryReader>(bytes));
}

// Grids hold vertices, one more than the cells each way: 33 * 17 = 561. Each vertex costs 2
// elevation, 16 splatter and 12 water bytes, so 561 * 30 = 16830 plus a 16-byte header makes
// 16846.
TEST_F(MapTest, ANew32By16MapWithAFourByteNameWrites16846Bytes) {
    const auto map = NewMap(32, 16, "Moor");
    const std::string bytes = WriteMapBin(*map);
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 561 * 2 + 16 * 561 + 561 * 12);
    EXPECT_EQ(bytes.size(), 16846u);
    // The explicit length is needed because the literal holds zero bytes; without it the string
    // would end after the first byte.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x04\0\0\0Moor", 8));
    EXPECT_EQ(bytes.substr(8, 8), std::string("\x20\0\0\0\x10\0\0\0", 8));
    // The first water record: colour 0, value A 0, surface -4095 (0xF001), value B 0.
    EXPECT_EQ(bytes.substr(16 + 561 * 18, 12), std::string("\0\0\0\0\0\0\0\0\x01\xF0\0\0", 12));
}

// Little-endian fields, as the member stores them.
void AppendLittle(std::string& out, uint64_t value, int bytes) {
    // The low byte goes first: 0x1234 in two bytes becomes 34 12. Bits above the requested bytes
    // are dropped, so a widened value may be passed; bytes must not exceed 8, or the shift would
    // pass the width of value.
    for (int k = 0; k < bytes; ++k)
        out.push_back(static_cast<char>(value >> (8 * k) & 0xff));
}

// The expected member is assembled field by field from the edits, without the map's writer, so an
// error shared by writer and reader cannot cancel out as it could in a round trip.
TEST_F(MapTest, ASmallEditedMapWritesExactlyItsFieldsInOrder) {
    const auto map = NewMap(16, 32, "Tor");
    const uint32_t across = 17, down = 33;
    struct Vertex {
        int32_t x, y;
        int16_t elevation;
        uint32_t layer;
        uint8_t weight;
        uint32_t colour;
        int32_t valueA;
        int16_t surface, valueB;
    };
    // The grid's corners and a vertex inside it, with sign bits and high bytes set. Water lies above
    // the ground (the block build of a load dries water enclosed below it).
    const Vertex edits[] = {
        {0, 0, -300, 0, 1, 0x00112233u, -2, 100, 7},
        {16, 0, 0x1234, 15, 0xAB, 0x00FFFFFFu, 65536, 0x1300, -1},
        {0, 32, -1, 7, 0x80, 0u, 0, -4095, 0},
        {16, 32, 32767, 3, 0xFF, 0x00010203u, -65536, 4095, 32767},
        {5, 7, -32768, 9, 2, 0x00ABCDEFu, 1, -4094, -32768},
    };
    for (const Vertex& v : edits) {
        map->SetElevation(v.x, v.y, v.elevation);
        map->SetSplatter(v.x, v.y, v.layer, v.weight);
        GWaterRecord water;
        water.colour = v.colour;
        water.valueA = v.valueA;
        water.surface = v.surface;
        water.valueB = v.valueB;
        map->SetWater(v.x, v.y, water);
    }
    // Returns the edit at a vertex, or null for an untouched one, which must then be written with
    // its defaults: zeros, and a surface of -4095.
    auto edited = [&](uint32_t x, uint32_t y) -> const Vertex* {
        for (const Vertex& v : edits)
            if (uint32_t(v.x) == x && uint32_t(v.y) == y) return &v;
        return nullptr;
    };

    std::string expected;
    AppendLittle(expected, 3, 4);
    expected += "Tor";
    AppendLittle(expected, 16, 4);
    AppendLittle(expected, 32, 4);
    // Rows run outermost and x fastest, so vertex (5, 7) has index 7 * 17 + 5 = 124 in the
    // elevation grid.
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            const Vertex* v = edited(x, y);
            // The cast keeps the two's complement bits: -300 becomes 0xFED4 and is stored as D4
            // FE.
            AppendLittle(expected, uint16_t(v ? v->elevation : 0), 2);
        }
    // Splatter is stored as 16 whole planes, one after another, so the weights of one vertex lie
    // 561 bytes apart. An edit sets one layer, and the other 15 planes must hold 0 there.
    for (uint32_t layer = 0; layer < 16; ++layer)
        for (uint32_t y = 0; y < down; ++y)
            for (uint32_t x = 0; x < across; ++x) {
                const Vertex* v = edited(x, y);
                AppendLittle(expected, v && v->layer == layer ? v->weight : 0, 1);
            }
    // Water is interleaved, unlike splatter: the 12 bytes of one vertex come before those of the
    // next.
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            const Vertex* v = edited(x, y);
            AppendLittle(expected, v ? v->colour : 0, 4);
            AppendLittle(expected, uint32_t(v ? v->valueA : 0), 4);
            AppendLittle(expected, uint16_t(v ? v->surface : int16_t{-4095}), 2);
            AppendLittle(expected, uint16_t(v ? v->valueB : 0), 2);
        }
    ASSERT_EQ(expected.size(), 4u + 3 + 8 + 561u * 30);

    const std::string written = WriteMapBin(*map);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(static_cast<uint8_t>(written[k]), static_cast<uint8_t>(expected[k])) << "byte " << k;
    // What a load of the member writes back is the member.
    const std::string again = WriteMapBin(*ReadMapBin(written));
    ASSERT_EQ(again.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(static_cast<uint8_t>(again[k]), static_cast<uint8_t>(expected[k])) << "byte " << k;
}

TEST_F(MapTest, ANewMapRoundTripsByteForByte) {
    const auto map = NewMap(64, 32, "Round trip");
    const std::string written = WriteMapBin(*map);
    const auto loaded = ReadMapBin(written);
    EXPECT_EQ(loaded->Name(), "Round trip");
    EXPECT_EQ(loaded->Width(), 64u);
    EXPECT_EQ(loaded->Height(), 32u);
    EXPECT_EQ(WriteMapBin(*loaded), written);
}

TEST_F(MapTest, EditedTerrainRoundTripsByteForByte) {
    const auto map = NewMap(48, 32, "Edited");
    for (int32_t y = 0; y <= 32; ++y)
        for (int32_t x = 0; x <= 48; ++x) {
            // Heights run from -150 to 149; (7, 9) gets 358 % 300 - 150 = -92. They stay below the
            // 200 used for raised water.
            map->SetElevation(x, y, static_cast<int16_t>((x * 37 + y * 11) % 300 - 150));
            // One layer is painted per vertex, and the weight wraps at 256: vertex (5, 6) gets 30
            // on layer 11, while (48, 32) gets 1536, which wraps to 0.
            map->SetSplatter(x, y, static_cast<uint32_t>((x + y) % 16), static_cast<uint8_t>(x * y));
            GWaterRecord water;
            water.colour = 0x00102030u + static_cast<uint32_t>(x);
            water.valueA = -y;
            water.valueB = static_cast<int16_t>(x + 1);
            // Water above the highest ground stays through the rebuild that follows a load.
            if ((x + y) % 3 == 0) water.surface = 200;
            map->SetWater(x, y, water);
        }
    const std::string written = WriteMapBin(*map);
    const auto loaded = ReadMapBin(written);
    EXPECT_EQ(WriteMapBin(*loaded), written);
    EXPECT_EQ(loaded->GetElevation(7, 9), map->GetElevation(7, 9));
    EXPECT_EQ(loaded->GetSplatter(5, 6, 11), map->GetSplatter(5, 6, 11));
}

TEST_F(MapTest, GridsOfZeroAndNonZeroPiecesLoadAndRoundTripByteForByte) {
    // A load copies only the pieces (64 KB) of the elevation and splatter bytes that are not all zero
    // into the fresh grids: single bytes at the ends of pieces, a painted stretch, and whole zero pieces
    // between them must all come back.
    const uint32_t side = 256, vertices = (side + 1) * (side + 1);
    // With 257 * 257 = 66049 vertices, elevation takes 132098 bytes: two full pieces of 65536 and
    // a last one of 1026.
    std::string elevation(vertices * 2, '\0'), splatter(size_t{vertices} * 16, '\0');
    elevation[65535] = 3;                // last byte of the first piece
    elevation[elevation.size() - 1] = 1; // last byte of the short last piece; the middle piece is zero
    splatter[65536] = 9;                 // first byte of the second piece
    // The stretch starts and ends inside pieces, covering part of the fifth, the whole sixth and
    // part of the seventh. The period 251 does not divide the piece size, so bytes moved by a
    // piece would not match.
    for (size_t k = 300000; k < 400000; ++k)
        splatter[k] = static_cast<char>(k % 251);
    splatter[splatter.size() - 1] = 7;
    const GWaterRecord dry;
    std::string water;
    for (uint32_t k = 0; k < vertices; ++k)
        water.append(reinterpret_cast<const char*>(&dry), sizeof dry);
    const std::string member = MapBinBytes("Pieces", side, side, 0) + elevation + splatter + water;

    const auto map = ReadMapBin(member);
    EXPECT_EQ(WriteMapBin(*map), member);
    // Byte 65535 is the high byte of vertex 32767, which is (128, 127), hence 3 << 8.
    EXPECT_EQ(map->GetElevation(65535 / 2 % 257, 65535 / 2 / 257), 3 << 8);
    EXPECT_EQ(map->GetElevation(256, 256), 1 << 8);
    EXPECT_EQ(map->GetSplatter(0, 0, 0), 0);
    // Splatter offsets split into layer, row and column: 65536 lies below 66049, so it is layer 0
    // at (1, 255).
    EXPECT_EQ(map->GetSplatter(65536 % vertices % 257, 65536 % vertices / 257, 65536 / vertices), 9);
    EXPECT_EQ(map->GetSplatter(256, 256, 15), 7);
}

TEST_F(MapTest, SplatterLayersNoWeightReachesAreNotReadAndTheBlocksStayTheSame) {
    // 66,049 vertices a layer: a 64 KB piece of the load reaches into one or two layers.
    const uint32_t side = 256, vertices = (side + 1) * (side + 1);
    struct Case {
        const char* name;
        std::vector<size_t> painted; // splatter bytes set to 200
        uint32_t layers;             // the layers read
    };
    // The expected masks follow from where pieces and layers overlap. Layer 5 starts at byte
    // 330245, but the piece holding byte 330345 starts at 327680, so that piece also covers the
    // end of layer 4. The last byte lies in a short piece that is wholly inside layer 15.
    for (const Case& c : {Case{"nothing painted", {}, 0},
                          Case{"the middle of layer 5", {5 * vertices + 100}, 1u << 4 | 1u << 5},
                          Case{"the first byte of layer 1", {vertices}, 1u << 0 | 1u << 1},
                          Case{"the last byte", {16 * size_t{vertices} - 1}, 1u << 15},
                          // From the first piece written to the last, every layer counts as painted.
                          Case{"layers 0 and 9", {7, 9 * vertices + 5000}, (1u << 10) - 1}}) {
        std::string splatter(size_t{vertices} * 16, '\0');
        for (size_t at : c.painted)
            splatter[at] = static_cast<char>(200);
        const GWaterRecord dry;
        std::string water;
        for (uint32_t k = 0; k < vertices; ++k)
            water.append(reinterpret_cast<const char*>(&dry), sizeof dry);
        const std::string member =
            MapBinBytes("Layers", side, side, 0) + std::string(vertices * 2, '\0') + splatter + water;
        // Both maps come from the same bytes. One keeps the layers its load marked, the other has
        // every layer marked below, so a difference after the rebuild comes from skipping layers.
        const auto map = ReadMapBin(member), everyLayer = ReadMapBin(member);
        uint32_t layers = 0;
        for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer)
            layers |= map->LayerPainted(layer) ? 1u << layer : 0;
        EXPECT_EQ(layers, c.layers) << c.name;
        // The same weights with every layer read: a weight written and taken back marks its layer.
        for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer) {
            const uint8_t weight = everyLayer->GetSplatter(3, 4, layer);
            everyLayer->SetSplatter(3, 4, layer, 1);
            everyLayer->SetSplatter(3, 4, layer, weight);
            ASSERT_TRUE(everyLayer->LayerPainted(layer)) << c.name;
        }
        // The layers were marked after the load had built its blocks, so the blocks must be
        // rebuilt for the marks to count; both maps are rebuilt alike.
        everyLayer->RebuildTerrainBlocks(0, 0, side, side);
        map->RebuildTerrainBlocks(0, 0, side, side);
        EXPECT_EQ(WriteMapBin(*map), WriteMapBin(*everyLayer)) << c.name;
        for (size_t at : c.painted)
            EXPECT_EQ(map->GetSplatter(at % vertices % 257, at % vertices / 257, at / vertices), 200) << c.name;
        auto a = map->TerrainVertexBuffer().LockReadOnly(), b = everyLayer->TerrainVertexBuffer().LockReadOnly();
        EXPECT_EQ(std::memcmp(a.Data(), b.Data(), size_t{16 * 16} * 289 * 48), 0) << c.name;
        for (uint32_t row = 0; row < 16; ++row)
            for (uint32_t column = 0; column < 16; ++column)
                for (uint32_t layer = 0; layer < SplatterLayerCount; ++layer) {
                    const GFXTerrainChunk& chunk = map->TerrainSections(0).At(column, row).layers[layer];
                    const GFXTerrainChunk& read = everyLayer->TerrainSections(0).At(column, row).layers[layer];
                    ASSERT_EQ(chunk.Flags(), read.Flags()) << c.name << ", block " << column << "," << row;
                    ASSERT_EQ(chunk.maxZ, read.maxZ) << c.name << ", block " << column << "," << row;
                }
    }
}

TEST_F(MapTest, LoadingLogsTheMapNameEvenWhenItIsEmpty) {
    ReadMapBin(MapBinBytes("Fjord", 16, 16, 0) + std::string(17 * 17 * 30, '\0'));
    ReadMapBin(MapBinBytes("", 32, 16, 0) + std::string(33 * 17 * 30, '\0'), 3);
    EXPECT_TRUE(test::LogHas("Map \"Fjord\" Loaded"));
    EXPECT_TRUE(test::LogHas("Map \"\" Loaded"));
}

TEST_F(MapTest, LoadingTheSameBytesTwiceGivesTheSameTerrainAndBlocks) {
    const std::string bytes = MapBinBytes("Noise", 32, 32);
    const auto first = ReadMapBin(bytes), second = ReadMapBin(bytes);
    EXPECT_EQ(WriteMapBin(*first), WriteMapBin(*second));
    EXPECT_EQ(first->BlockCornerHeights(), second->BlockCornerHeights());
    auto a = first->TerrainVertexBuffer().LockReadOnly(), b = second->TerrainVertexBuffer().LockReadOnly();
    EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 289 * 4 * 48), 0);
}

struct BadMapBin {
    const char* what;
    std::string bytes;
    std::string message;
};

// The sound member is 16845 bytes: 4 of name length, 3 of name, 8 of size and 16830 of grids. Cuts
// at 3, 6, 9, 13 and 15 bytes therefore end inside or just after successive fields. A fourth
// argument of 0 leaves the grids out, which shows that the size limits are tested before the grid
// bytes are counted. Width 8 is also no multiple of 16, so the lower limit is tested before the
// multiple.
std::vector<BadMapBin> BadMapBins() {
    const std::string whole = MapBinBytes("Bad", 32, 16);
    return {
        {"empty", "", "\"MapBin0.map\" is truncated: the name length needs 4 bytes, 0 are left"},
        {"cut name length", whole.substr(0, 3),
         "\"MapBin0.map\" is truncated: the name length needs 4 bytes, 3 are left"},
        {"huge name length", MapBinBytes("Bad", 32, 16, 30, 0xFFFFFFF0u),
         "\"MapBin0.map\" is truncated: the name needs 4294967280 bytes, 16841 are left"},
        {"cut name", whole.substr(0, 6), "\"MapBin0.map\" is truncated: the name needs 3 bytes, 2 are left"},
        {"cut width", whole.substr(0, 9),
         "\"MapBin0.map\" is truncated: the width needs 4 bytes, 2 are left"},
        {"cut height", whole.substr(0, 13),
         "\"MapBin0.map\" is truncated: the height needs 4 bytes, 2 are left"},
        {"no grids", whole.substr(0, 15),
         "\"MapBin0.map\" is truncated: the grid data needs 16830 bytes, 0 are left"},
        {"cut grids", whole.substr(0, whole.size() - 1),
         "\"MapBin0.map\" is truncated: the grid data needs 16830 bytes, 16829 are left"},
        {"trailing bytes", whole + "xyz", "\"MapBin0.map\" has 3 bytes after its water records"},
        {"zero width", MapBinBytes("Bad", 0, 16), "\"MapBin0.map\": width 0 is below 16 cells"},
        {"narrow", MapBinBytes("Bad", 8, 16), "\"MapBin0.map\": width 8 is below 16 cells"},
        {"short", MapBinBytes("Bad", 16, 15), "\"MapBin0.map\": height 15 is below 16 cells"},
        {"width off the blocks", MapBinBytes("Bad", 17, 16),
         "\"MapBin0.map\": width 17 is not a multiple of 16"},
        {"height off the blocks", MapBinBytes("Bad", 16, 40),
         "\"MapBin0.map\": height 40 is not a multiple of 16"},
        {"too wide", MapBinBytes("Bad", 1024, 16, 0), "\"MapBin0.map\": width 1024 is above 1008 cells"},
        {"too tall", MapBinBytes("Bad", 16, 0xFFFFFFF0u, 0),
         "\"MapBin0.map\": height 4294967280 is above 1008 cells"},
        {"huge width", MapBinBytes("Bad", 0x80000000u, 16, 0),
         "\"MapBin0.map\": width 2147483648 is above 1008 cells"},
    };
}

TEST_F(MapTest, DamagedMapBinMembersAreRefusedWithAClearError) {
    for (const BadMapBin& bad : BadMapBins()) {
        try {
            ReadMapBin(bad.bytes);
            // Reached only when the load throws nothing. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << bad.what << " was accepted";
        } catch (const stx::critical_exception& error) {
            EXPECT_EQ(error.message(), bad.message) << bad.what;
        }
    }
    // The load line must come after the checks, or a refused member would be reported as loaded.
    EXPECT_FALSE(test::LogHas("Map \"Bad\" Loaded"));
}

TEST_F(MapTest, TheErrorNamesTheMemberOfTheMapIndex) {
    try {
        ReadMapBin("", 7);
        ADD_FAILURE();
    } catch (const stx::critical_exception& error) {
        EXPECT_EQ(error.message().substr(0, 13), "\"MapBin7.map\"");
    }
}

TEST_F(MapTest, A1008By1008MapIsTheLargestThatLoads) {
    const auto map = ReadMapBin(MapBinBytes("", 1008, 1008, 0) + std::string(size_t{1009} * 1009 * 30, '\0'));
    EXPECT_EQ(map->BlockCount(), 63u * 63u);
    auto lock = map->TerrainVertexBuffer().LockReadOnly();
    // 1008 / 16 gives 63 blocks each way, and the last vertex of the last block is the map's far
    // corner: 1008 cells of 32 units put it at 32256.
    const auto* last = static_cast<const GTerrainVertex*>(lock.Data()) + 63 * 63 * 289 - 1;
    EXPECT_EQ(last->x, 32256);
    EXPECT_EQ(last->y, 32256);
}

} // namespace
} // namespace map_test
