// Texture uses held by the sky record and the splatter palette, and the palette's name normalisation.
#include "map_test_support.h"

#include "map/g_sky_settings.h"
#include "map/g_splatter_palette.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"

namespace map_test {
namespace {

// Reads a texture's use count from the raster state's manager, or 0 when the name is not found,
// and the tests follow that count while handles are taken, copied, replaced and destroyed. A
// handle accounts for one use, so two sky records or two maps sharing a texture show 2. The
// manager exists only between loading and unloading the engine globals, which MapTest does around
// its tests. The headless test loads them itself without a raster state and expects handles to
// stay empty.
uint32_t Uses(const std::string& name) {
    GTexture* texture = Raster().textureManager.Find(name);
    return texture ? texture->useCount : 0;
}

TEST(SplatterPalette, ScriptTextureNamesAreNormalised) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // The whole name is lowered, and a leading resource\terrain, with either slash, becomes
    // art\textures\terrain in the slashes it came with. A prefix further in, as after Art/, or one
    // cut short, as Terrai, is only lowered.
    for (const Case& c : {Case{"Resource\\Terrain\\Grass01", "art\\textures\\terrain\\grass01"},
                          Case{"resource/terrain/Mud", "art/textures/terrain/mud"},
                          Case{"RESOURCE\\TERRAIN", "art\\textures\\terrain"},
                          Case{"Art/resource/terrain/Sand", "art/resource/terrain/sand"},
                          Case{"Resource\\Terrai", "resource\\terrai"}, Case{"", ""},
                          Case{"Resource/Terrain\\x", "art/textures/terrain\\x"}})
        EXPECT_EQ(GSplatterPaletteEntry::NormalizeSplatterTextureName(c.name), c.expected) << c.name;
}

TEST_F(MapTest, APaletteEntryHoldsOneUseOfItsTexture) {
    GSplatterPaletteEntry entry;
    EXPECT_EQ(entry.Stretch, 8.0f);
    EXPECT_TRUE(entry.Name.empty());
    entry.SetTextureFromScript("Resource\\Terrain\\Grass01");
    EXPECT_EQ(entry.Texture.Name(), "art\\textures\\terrain\\grass01");
    EXPECT_EQ(Uses("art\\textures\\terrain\\grass01"), 1u);
    entry.SetTextureFromScript("Resource\\Terrain\\Rock");
    EXPECT_EQ(Uses("art\\textures\\terrain\\grass01"), 0u);
    EXPECT_EQ(Uses("art\\textures\\terrain\\rock"), 1u);
    // An empty name clears the handle and gives its use back.
    entry.SetTextureFromScript("");
    EXPECT_FALSE(entry.Texture);
    EXPECT_EQ(Uses("art\\textures\\terrain\\rock"), 0u);
    // The editor passes names as they are.
    entry.Texture.Take("Resource\\Terrain\\Rock");
    // Found under the lowered name with its resource prefix intact: Take lowers but does not
    // replace the prefix.
    EXPECT_EQ(Uses("resource\\terrain\\rock"), 1u);
}

TEST_F(MapTest, CopyingASkyRecordTakesUsesOnlyForTexturesThatChange) {
    GSkySettings first;
    EXPECT_FALSE(first.SkyColorTexture);
    first.SkyColorTexture.Take("sky/a");
    first.SkySatelliteTexture[1].Take("sky/moon");
    {
        GSkySettings second = first;
        EXPECT_EQ(Uses("sky/a"), 2u);
        EXPECT_EQ(Uses("sky/moon"), 2u);
        // Both records already hold the same textures, so the counts must stay at 2.
        second = first;
        GSkySettings& same = second;
        // Assigning a record to itself, through a reference, must not release a texture it still
        // needs.
        second = same;
        EXPECT_EQ(Uses("sky/a"), 2u);
        second.SkyCloudTexture.Take("sky/cloud");
        first = second;
        EXPECT_EQ(Uses("sky/cloud"), 2u);
        EXPECT_EQ(Uses("sky/a"), 2u);
    }
    // Leaving the block destroyed second, which gave back its uses; first keeps the ones it took
    // by assignment.
    EXPECT_EQ(Uses("sky/a"), 1u);
    EXPECT_EQ(Uses("sky/cloud"), 1u);
    GSkySettings defaults;
    // Assigning empty handles releases what first held, and the plain fields take the default
    // values checked below.
    first = defaults;
    EXPECT_EQ(Uses("sky/a"), 0u);
    EXPECT_EQ(Uses("sky/moon"), 0u);
    EXPECT_EQ(first.SkySunDrawColor[0], 24.0f);
    EXPECT_EQ(first.SkySatellitePitch[2], 90.0f);
}

TEST_F(MapTest, DestroyingAMapGivesBackItsTextureUses) {
    auto map = NewMap(32, 16);
    // A new map already holds its default sky textures, before any test code sets one.
    EXPECT_EQ(Uses("resource\\gaia\\skydome\\skycolorseta"), 1u);
    EXPECT_EQ(Uses("resource\\gaia\\skydome\\cloudpatternb"), 1u);
    map->Sky.SkySatelliteTexture[0].Take("sky/sun");
    map->SplatterPalette[4].SetTextureFromScript("Resource/Terrain/Grass");
    auto second = NewMap(16, 16);
    // The second map adds a use to the same texture instead of loading its own, so destroying the
    // first must leave exactly one.
    EXPECT_EQ(Uses("resource\\gaia\\skydome\\skycolorseta"), 2u);
    map.reset();
    EXPECT_EQ(Uses("sky/sun"), 0u);
    EXPECT_EQ(Uses("art/textures/terrain/grass"), 0u);
    EXPECT_EQ(Uses("resource\\gaia\\skydome\\skycolorseta"), 1u);
}

TEST(TextureHandle, WithoutARasterStateMapsHoldNoTextures) {
    test::ScopedTempFolder folder;
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    {
        GTextureHandle handle;
        handle.Take("sky/a");
        EXPECT_FALSE(handle);
        EXPECT_EQ(handle.Name(), "");
        GAIMap map(DefaultContext(), 0, "Headless", 32, 16);
        EXPECT_FALSE(map.Sky.SkyColorTexture);
        map.SplatterPalette[0].SetTextureFromScript("Resource/Terrain/Grass");
        EXPECT_FALSE(map.SplatterPalette[0].Texture);
    }
    // The inner block has ended by now, so the map and the handle are destroyed while the globals
    // still exist.
    UnloadEngineGlobals();
}

TEST(SkySettings, TheSunStandsOverheadAtPitchNinety) {
    // The arguments are in degrees, heading then pitch. Sines and cosines of float angles are not
    // exact at 90 degrees, hence the tolerance.
    const auto overhead = SunDirection(0.0f, 90.0f);
    EXPECT_NEAR(overhead[0], 0.0f, 1e-6f);
    EXPECT_NEAR(overhead[2], 1.0f, 1e-6f);
    const auto east = SunDirection(90.0f, 0.0f);
    EXPECT_NEAR(east[0], 0.0f, 1e-6f);
    EXPECT_NEAR(east[1], 1.0f, 1e-6f);
    EXPECT_NEAR(east[2], 0.0f, 1e-6f);
}

} // namespace
} // namespace map_test
