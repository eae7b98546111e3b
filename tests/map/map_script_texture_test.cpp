// Texture members of the Map class and of splatter palette entries, on a real texture manager: which
// texture a name gives and the uses the fields hold.
#include "map_script_class_fixture.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "raster/g_texture.h"
#include "script/global_state.h"
#include "script/script_test_support.h"
#include "support/resource_files.h"

namespace map_test {
namespace {

class MapScriptTextureTest : public MapScriptClassTest {
protected:
    void SetUp() override {
        MapScriptClassTest::SetUp();
        Raster().textureManager.SetDeferred(true);
        test::WriteResourceNames("dds", {"art/sky/clouds", "art/sky/stars"});
        map = NewMap(32, 32);
        SetMapGlobal("m", map.get());
    }
    void TearDown() override {
        map.reset();
        MapScriptClassTest::TearDown();
    }
    static uint32_t Uses(const std::string& name) {
        GTexture* texture = Raster().textureManager.Find(name);
        return texture ? texture->useCount : 0;
    }

    std::unique_ptr<GAIMap> map;
};

TEST_F(MapScriptTextureTest, SkyTexturesHoldOneUseOfAnExistingTexture) {
    ASSERT_TRUE(Run("m.SkyCloudTexture = 'Art\\\\Sky\\\\Clouds.dds'"));
    ASSERT_TRUE(map->Sky.SkyCloudTexture);
    EXPECT_EQ(map->Sky.SkyCloudTexture.Name(), "art/sky/clouds");
    EXPECT_EQ(Uses("art/sky/clouds"), 1u);
    // The same name again changes no count; reading gives the texture itself.
    ASSERT_TRUE(Run("m.SkyCloudTexture = 'art/sky/clouds'"));
    EXPECT_EQ(Uses("art/sky/clouds"), 1u);
    LuaPushMap(state, map.get());
    state.PushString("SkyCloudTexture");
    ASSERT_EQ(LuaMapGet(&state), 1);
    EXPECT_EQ(LuaToEngineValue(state, -1, ScriptClassTags.texture), map->Sky.SkyCloudTexture.Get());
    state.SetTopIndex(0);
    // Another texture gives the first one back; a missing one or a non-name leaves none.
    ASSERT_TRUE(Run("m.SkyCloudTexture = 'art/sky/stars'"));
    EXPECT_EQ(Uses("art/sky/clouds"), 0u);
    EXPECT_EQ(Uses("art/sky/stars"), 1u);
    ASSERT_TRUE(Run("m.SkyCloudTexture = 'art/sky/missing'"));
    EXPECT_FALSE(map->Sky.SkyCloudTexture);
    EXPECT_EQ(Uses("art/sky/stars"), 0u);
    ASSERT_TRUE(Run("m.SkySatellite2Texture = 'art/sky/stars' m.SkySatellite2Texture = false"));
    EXPECT_FALSE(map->Sky.SkySatelliteTexture[1]);
    EXPECT_EQ(Uses("art/sky/stars"), 0u);
}

TEST_F(MapScriptTextureTest, PaletteEntryTexturesAreNormalisedAndCounted) {
    ASSERT_TRUE(Run("m.SplatterPalette[3].Texture = 'Resource\\\\Terrain\\\\Grass01'"));
    EXPECT_EQ(map->SplatterPalette[2].Texture.Name(), "art\\textures\\terrain\\grass01");
    EXPECT_EQ(Uses("art\\textures\\terrain\\grass01"), 1u);
    ASSERT_TRUE(Run("m.SplatterPalette[3].Texture = 7"));
    EXPECT_EQ(map->SplatterPalette[2].Texture.Name(), "7");
    EXPECT_EQ(Uses("art\\textures\\terrain\\grass01"), 0u);
    ASSERT_TRUE(Run("m.SplatterPalette[3].Texture = {}"));
    EXPECT_FALSE(map->SplatterPalette[2].Texture);
    EXPECT_EQ(Uses("7"), 0u);
}

} // namespace
} // namespace map_test
