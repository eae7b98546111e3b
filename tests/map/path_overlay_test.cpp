// The passability overlay: texel colours around a point, the outer ring, the covered rectangle,
// levels without a grid, the setting turned off, and a texture of the wrong shape left alone.
#include "map_test_support.h"

#include "base/engine_settings.h"
#include "path/gpathmap.h"
#include "raster/dds_writer.h"
#include "raster/g_texture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace map_test {
namespace {

constexpr uint32_t Open = 0x8000FF00u, Blocked = 0x80FF0000u;

class PathOverlayTest : public MapTest {
protected:
    static void WriteOverlayTexture(uint32_t side) {
        std::filesystem::create_directories("Resource/Other");
        std::ofstream("Resource/Other/Dummy256x256.dds", std::ios::binary)
            << test::DDSFile(D3DFMT_A8R8G8B8, side, side, 1, std::string(size_t{side} * side * 4, '\x11'));
    }
    // The texel at (column, row) of the texture.
    static uint32_t Texel(GTexture& texture, uint32_t column, uint32_t row) {
        const GTextureLock lock = texture.Lock();
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(lock.bits) + size_t{row} * lock.pitch + 4 * column, 4);
        ReleaseTextureLock(lock);
        return value;
    }
    GTexture* Overlay(GAIMap& map, int32_t level, float x, float y) {
        engine_settings->collisionMapLevelToDraw = level;
        return map.UpdatePathGridOverlay(minCorner, maxCorner, x, y);
    }
    std::array<float, 2> minCorner{}, maxCorner{};
};

TEST_F(PathOverlayTest, TexelsShowTheOpenCellsOfTheLevelAroundThePoint) {
    WriteOverlayTexture(256);
    const auto map = NewMap(64, 64); // 256 x 256 path cells
    map->PathMap()->grid(0).set(105, 103, 0);
    GTexture* texture = Overlay(*map, 0, 807.5f, 800.0f); // path cell (100, 100)
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(minCorner, (std::array<float, 2>{-224, -224}));
    EXPECT_EQ(maxCorner, (std::array<float, 2>{1824, 1824}));
    const struct {
        uint32_t column, row, texel;
    } cases[] = {
        {128, 128, Open}, {133, 131, Blocked}, {134, 131, Open}, {0, 128, 0},
        {255, 128, 0},    {128, 0, 0},         {128, 255, 0},    {1, 1, Blocked} /* cell (-27, -27) */,
        {254, 254, Open},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texel(*texture, c.column, c.row), c.texel) << c.column << "," << c.row;

    // Near the map's corner the cells off the grid are blocked.
    ASSERT_EQ(Overlay(*map, 0, 16.0f, 16.0f), texture); // path cell (2, 2)
    EXPECT_EQ(Texel(*texture, 125, 130), Blocked);      // cell (-1, 4)
    EXPECT_EQ(Texel(*texture, 126, 130), Open);         // cell (0, 4)
    EXPECT_EQ(minCorner, (std::array<float, 2>{-1008, -1008}));
}

TEST_F(PathOverlayTest, LevelsWithoutOpenCellsOrWithoutAGridAreRed) {
    WriteOverlayTexture(256);
    const auto map = NewMap(64, 64);
    for (const int32_t level : {1, 2, 1000}) {
        GTexture* texture = Overlay(*map, level, 800.0f, 800.0f);
        ASSERT_NE(texture, nullptr) << level;
        for (uint32_t k = 1; k < 255; k += 23)
            EXPECT_EQ(Texel(*texture, k, 255 - k), Blocked) << level;
    }
    // Turned off: no overlay, and the map lets its texture go.
    EXPECT_EQ(Overlay(*map, -1, 800.0f, 800.0f), nullptr);
    EXPECT_NE(Overlay(*map, 0, 800.0f, 800.0f), nullptr);
}

TEST_F(PathOverlayTest, ATextureOfAnotherSizeIsNotWritten) {
    WriteOverlayTexture(128);
    const auto map = NewMap(64, 64);
    EXPECT_EQ(Overlay(*map, 0, 800.0f, 800.0f), nullptr);
    GTextureHandle texture;
    texture.Take("Resource/Other/Dummy256x256");
    ASSERT_TRUE(texture.Get()->IsLoaded());
    for (uint32_t k = 0; k < 128; k += 9)
        EXPECT_EQ(Texel(*texture.Get(), k, k), 0x11111111u);
}

} // namespace
} // namespace map_test
