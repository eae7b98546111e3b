// The MapProperties member: every line in its order and number format, the optional satellite,
// sky and palette lines, forward-slash texture names, and a log the writer leaves alone.
#include "map_script_class_fixture.h"

#include "raster/g_texture.h"
#include "support/log_lines.h"
#include "support/resource_files.h"

#include <sstream>

namespace {

using map_test::MapTest;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class MapSaveMembersTest : public MapTest {};

TEST_F(MapSaveMembersTest, TheSettingsScriptListsEveryValueInOrder) {
    auto map = NewMap(32, 32);
    map->Ambient = {0.5f, 0.25f, 1.0f};
    // Numbers are expected with six significant digits, as a stream prints them by default: 1e6
    // becomes 1e+06, a third becomes 0.333333, while 0.0001 stays in plain notation.
    map->SunAngle = 1e6f;
    map->HDREnableToneMaping = false;
    map->HDRBloomScale = 1.0f / 3.0f;
    // Array index 1 is written as SkySatellite2, since script names count from one. The
    // backslashes and capitals come out as "resource/sky/moon". Satellites 1 and 3 have no
    // texture, so their angle and pitch lines are left out as well.
    map->Sky.SkySatelliteTexture[1].Take("Resource\\Sky\\Moon");
    map->Sky.SkySatelliteAngle[1] = 12.5f;
    map->SplatterPalette[0].Texture.Take("Art\\Terrain\\Grass");
    map->SplatterPalette[0].Name = "Grass";
    // Entry 1 is left without a texture, so the output goes from SplatterPalette[1] straight to
    // SplatterPalette[3]; gaps are skipped without renumbering.
    map->SplatterPalette[2].Texture.Take("Art/Terrain/Rock");
    map->SplatterPalette[2].Name = "Rock";
    map->SplatterPalette[2].Stretch = 0.0001f;
    // Only this bound is changed. The other three keep the new map's values 0, 1024 and 1024, the
    // latter being 32 cells of 32 units.
    map->ViewState.boundsMinX = 64.0f;

    // Clearing here, after the map is made and its textures are taken, means the log check at the
    // end sees only what the write adds.
    test::ClearLog();
    std::ostringstream out;
    // The index counts from zero and the script's list from one, so 2 gives MapList[3].
    map->WriteSettingsScript(2, out);
    // The whole text is compared, so a line that is added, dropped or moved fails the test, as
    // does a line ending other than \r\n.
    EXPECT_EQ(out.str(), "var M=MapList[3]\r\n"
                         "M.Ambient={0.5,0.25,1}\r\n"
                         "M.SunColor={0.75,0.75,0.75}\r\n"
                         "M.SunAngle=1e+06\r\n"
                         "M.SunPitch=90\r\n"
                         "M.ShadowIntensity=0.5\r\n"
                         "M.HDREnableToneMaping=false\r\n"
                         "M.HDRMinExposure=2\r\n"
                         "M.HDRMiddleGray=1\r\n"
                         "M.HDRBrightCorrection=0.5\r\n"
                         "M.HDRBloomScale=0.333333\r\n"
                         "M.HDRBrightPassThreshold=0.3\r\n"
                         "M.SkyTimeofDay=6\r\n"
                         "M.SkyNightStarColor={1,1,1}\r\n"
                         "M.SkySatellite2Angle=12.5\r\n"
                         "M.SkySatellite2Pitch=90\r\n"
                         "M.SkySatellite2Texture=\"resource/sky/moon\"\r\n"
                         "M.SkyCloudStretch=3\r\n"
                         "M.SkyCloudOpacity=1\r\n"
                         "M.SkyCloudCutOff=0\r\n"
                         "M.SkyCloudDirection=0\r\n"
                         "M.SkyCloudSpeed=0\r\n"
                         "M.SkyColorTexture=\"resource/gaia/skydome/skycolorseta\"\r\n"
                         "M.SkyCloudTexture=\"resource/gaia/skydome/cloudpatternb\"\r\n"
                         "M:SetViewTargetBounds(64,0,1024,1024)\r\n"
                         "M.SplatterPalette[1].Texture=\"art/terrain/grass\"\r\n"
                         "M.SplatterPalette[1].Name=\"Grass\"\r\n"
                         "M.SplatterPalette[1].Stretch=8\r\n"
                         "M.SplatterPalette[3].Texture=\"art/terrain/rock\"\r\n"
                         "M.SplatterPalette[3].Name=\"Rock\"\r\n"
                         "M.SplatterPalette[3].Stretch=0.0001\r\n");
    // The texture keeps the name it is found by (the manager keeps names in lower case).
    EXPECT_EQ(map->Sky.SkyColorTexture.Name(), "resource\\gaia\\skydome\\skycolorseta");

    // A save writes no progress lines of its own into the log.
    EXPECT_EQ(test::LogLines(), std::vector<std::string>{});
}

TEST_F(MapSaveMembersTest, AMapWithoutSkyTexturesWritesNoTextureLines) {
    auto map = NewMap(16, 16);
    // A new map starts with a sky colour and a cloud texture, so both must be released to reach
    // the case without any.
    map->Sky.SkyColorTexture.Reset();
    map->Sky.SkyCloudTexture.Reset();
    std::ostringstream out;
    map->WriteSettingsScript(0, out);
    EXPECT_EQ(out.str().find("Texture"), std::string::npos);
    // The bounds line must follow the cloud speed directly, which shows that nothing, not even a
    // blank line, takes the place of the texture lines. 16 cells of 32 units give 512.
    EXPECT_NE(out.str().find("M.SkyCloudSpeed=0\r\nM:SetViewTargetBounds(0,0,512,512)\r\n"),
              std::string::npos);
}

// The member run as a script on a new map, in a script state with the Map class and the textures it
// names, gives the same member when that map is written.
class MapSettingsRoundTripTest : public map_test::MapScriptClassTest {
protected:
    void SetUp() override {
        MapScriptClassTest::SetUp();
        Raster().textureManager.SetDeferred(true);
        // The list holds the two textures a new map starts with and those the test's script
        // assigns. The grass is listed under art/textures/terrain, although the script asks for it
        // as Resource/Terrain/Grass01.
        test::WriteResourceNames("dds", {"resource/gaia/skydome/skycolorseta",
                                         "resource/gaia/skydome/cloudpatternb", "art/sky/moon", "art/sky/sun",
                                         "art/sky/dusk", "art/textures/terrain/grass01", "art/rock"});
        DeclareGlobals({"MapList", "Fresh"});
    }
    // Index 0 makes the script address MapList[1], the slot the test later fills with the fresh
    // map.
    std::string Written(GAIMap& map) {
        std::ostringstream out;
        map.WriteSettingsScript(0, out);
        return out.str();
    }
};

TEST_F(MapSettingsRoundTripTest, WritingRunningAndWritingAgainGivesTheSameMember) {
    auto source = NewMap(32, 32);
    source->Ambient = {0.125f, 0.5f, 1.0f / 3.0f};
    source->SunColor = {1.0f, 0.0f, 2.5f};
    source->SunAngle = -45.5f;
    source->SunPitch = 1e6f;
    source->ShadowIntensity = 0.0f;
    source->HDREnableToneMaping = true;
    source->HDRMinExposure = 0.0001f;
    // This value has more digits than are written: it comes out as 1.23457e+07, so the fresh map
    // gets a slightly different number that prints the same.
    source->HDRBrightPassThreshold = 12345678.0f;
    source->Sky.SkyTimeofDay = 17.75f;
    source->Sky.SkyNightStarColor = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(Run("Fresh = nil")); // the globals exist before the scripts use them
    // Fresh first names the source map, so that its textures are set through script properties; it
    // is pointed at the new map further down.
    SetMapGlobal("Fresh", source.get());
    ASSERT_TRUE(Run("Fresh.SkySatellite1Texture = 'art/sky/moon' Fresh.SkySatellite3Texture = 'art/sky/sun'"
                    " Fresh.SkyColorTexture = 'art/sky/dusk'"
                    " Fresh.SplatterPalette[2].Texture = 'Resource/Terrain/Grass01'"
                    " Fresh.SplatterPalette[16].Texture = 'art/rock'"))
        << test::CapturedErrors::Last();
    // The second satellite has no texture, so its 20 and 1.5 are not written and never reach the
    // fresh map.
    source->Sky.SkySatelliteAngle = {10.0f, 20.0f, -30.25f};
    source->Sky.SkySatellitePitch = {0.5f, 1.5f, 2.5f};
    source->Sky.SkyCloudDirection = 270.0f;
    source->Sky.SkyCloudSpeed = 0.001f;
    source->SplatterPalette[1].Name = "Grass with spaces";
    // Index 1 here is the script's SplatterPalette[2], and index 15 is its SplatterPalette[16].
    source->SplatterPalette[1].Stretch = 0.5f;
    source->SplatterPalette[15].Name = "";
    source->SplatterPalette[15].Stretch = 1e-5f;
    source->ViewState.boundsMinX = 32.5f;
    source->ViewState.boundsMinY = -64.0f;
    source->ViewState.boundsMaxX = 1000.0f;
    source->ViewState.boundsMaxY = 999.75f;
    const std::string first = Written(*source);
    // Comparing two writes alone would miss a line that both leave out, so a few are looked for by
    // their exact text. The grass line also shows that the name it was found under is written, not
    // the one the script asked for.
    for (const char* line :
         {"M.SkySatellite1Texture=\"art/sky/moon\"\r\n", "M.SkySatellite3Angle=-30.25\r\n",
          "M.SplatterPalette[2].Texture=\"art/textures/terrain/grass01\"\r\n",
          "M.SplatterPalette[16].Stretch=1e-05\r\n", "M:SetViewTargetBounds(32.5,-64,1000,999.75)\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;

    auto fresh = NewMap(32, 32);
    SetMapGlobal("Fresh", fresh.get());
    // The written script begins by taking MapList[1], so the fresh map has to be the list's first
    // entry before it runs.
    ASSERT_TRUE(Run("MapList = {Fresh}"));
    ASSERT_TRUE(Run(first)) << first << test::CapturedErrors::Last();
    // The texts are compared rather than the fields, because digits beyond the sixth and the
    // settings of satellites without a texture do not survive the trip.
    EXPECT_EQ(Written(*fresh), first);
}

} // namespace
