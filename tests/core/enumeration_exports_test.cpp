// The enumeration and debugging exports as a host calls them: Start/Next lists of templates, terrain
// textures and script errors, the particle textures by index, the debug switches and the screenshot.
#include "export_engine_fixture.h"

#include "base/engine_settings.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "objects/particle_textures.h"
#include "path/gpathmap.h"
#include "script/state.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <vector>

namespace {

using EnumerationExports = test::ExportEngineFixture;

// Start, then Next until null.
template <class Start, class Next> std::vector<std::string> Drain(Start start, Next next) {
    // Each name is copied into a string before the next call, so the result does not depend on how
    // long the export keeps its pointer valid.
    std::vector<std::string> names;
    // A null from the first call means an empty list. Passing a Next function in both places reads
    // on from where the list stands, without starting it again.
    for (const char* name = start(); name; name = next())
        names.push_back(name);
    return names;
}

std::vector<std::string> TerrainNames() {
    return Drain(Quellmar_StartSplatterEnum, Quellmar_NextSplatterEnum);
}

// The list behaves as a queue: Start adds the names at the back and answers the front one without
// taking it off, and Next drops the front before answering. Two Starts over the four visible
// templates leave eight names with Flag in front, and Next alone then yields the other seven.
TEST_F(EnumerationExports, TemplateNamesLeaveOutHiddenTemplatesAndStartAppends) {
    AddMarkerTemplate("Flag");
    AddMarkerTemplate("Post");
    auto hidden = std::make_shared<GMarkerObjectTemplate>("Secret");
    hidden->DoNotShowInEditor = true;
    EngineTemplateRegistry()->AddTemplate(hidden);
    // The built-in templates are listed beside those added, in name order.
    const std::vector<std::string> names =
        Drain(Quellmar_StartTemplateNameEnum, Quellmar_NextTemplateNameEnum);
    EXPECT_EQ(names, (std::vector<std::string>{"Flag", "Light-Point Light", "Post", "Text-Text"}));
    EXPECT_EQ(Quellmar_NextTemplateNameEnum(), nullptr);
    EXPECT_STREQ(Quellmar_StartTemplateNameEnum(), "Flag");
    EXPECT_STREQ(Quellmar_StartTemplateNameEnum(), "Flag") << "an unread list stays in front";
    EXPECT_EQ(Drain(Quellmar_NextTemplateNameEnum, Quellmar_NextTemplateNameEnum).size(),
              2 * names.size() - 1);
}

// Six files give three names. A name is the file name without its extension, with the subfolder
// joined in front by a hyphen, so rock/cliff.dds becomes rock-cliff. The upper-case LOUD.DDS,
// notes.txt and the file under .svn do not appear.
TEST_F(EnumerationExports, TerrainTexturesAreNamedByTheirFolders) {
    namespace fs = std::filesystem;
    fs::create_directories("art/textures/terrain/rock");
    fs::create_directories("art/textures/terrain/.svn");
    for (const char* file : {"art/textures/terrain/grass.dds", "art/textures/terrain/sand.dds",
                             "art/textures/terrain/rock/cliff.dds", "art/textures/terrain/LOUD.DDS",
                             "art/textures/terrain/notes.txt", "art/textures/terrain/.svn/hidden.dds"})
        test::WriteFile(file, "");
    EXPECT_EQ(TerrainNames(), (std::vector<std::string>{"grass", "rock-cliff", "sand"}));
    // Two Starts without a Next list every name twice.
    Quellmar_StartSplatterEnum();
    Quellmar_StartSplatterEnum();
    EXPECT_EQ(Drain(Quellmar_NextSplatterEnum, Quellmar_NextSplatterEnum).size(), 5u);
}

TEST_F(EnumerationExports, ParticleTexturesByIndexOnlyInsideTheList) {
    std::filesystem::create_directories("Resource/Other/Particle");
    test::WriteFile("Resource/Other/Particle/spark.dds", "");
    test::WriteFile("Resource/Other/Particle/smoke.dds", "");
    // The files must exist before this call, which builds the list from the folder. The names come
    // out sorted: smoke is written second but gets index 0.
    BuildParticleTextureList();
    ASSERT_EQ(Quellmar_GetParticleTextureCount(), 2);
    EXPECT_STREQ(Quellmar_GetParticleTextureName(0), "smoke");
    EXPECT_STREQ(Quellmar_GetParticleTextureName(1), "spark");
    // With two textures the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int32_t index : {-1, 2, 1 << 30})
        EXPECT_EQ(Quellmar_GetParticleTextureName(index), nullptr) << index;
}

TEST_F(EnumerationExports, ScriptErrorsAreCopiedWholeAtEveryStart) {
    EXPECT_EQ(Quellmar_StartScriptErrorLogEnum(), nullptr);
    LuaState& state = **engine_main_state;
    // The first script fails to parse, while the second compiles and raises its error at run time;
    // both kinds must reach the log.
    state.DoString("local x = = 1", "first");
    state.DoString("error(\"second\")", "second");
    const std::vector<std::string> errors =
        Drain(Quellmar_StartScriptErrorLogEnum, Quellmar_NextScriptErrorLogEnum);
    // Stops the test here if an error is missing, because errors[1] is read next.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("second"), std::string::npos);
    Quellmar_StartScriptErrorLogEnum();
    EXPECT_EQ(Drain(Quellmar_StartScriptErrorLogEnum, Quellmar_NextScriptErrorLogEnum).size(), 2u)
        << "Start replaces the list";
}

TEST_F(EnumerationExports, DebugSwitchesStepAndStore) {
    const int32_t start = engine_settings->debugViewMode;
    for (int i = 0; i < 7; ++i)
        Quellmar_SwitchDebugView();
    // The mode wraps modulo 7, so seven steps return to the start whatever it was; from 6 the next
    // step gives 0.
    EXPECT_EQ(engine_settings->debugViewMode, start);
    Quellmar_SwitchDebugView();
    EXPECT_EQ(engine_settings->debugViewMode, (start + 1) % 7);
    Quellmar_ShowHDRDebug();
    Quellmar_ShowHDRDebug();
    EXPECT_EQ(engine_settings->hdrDebugCounter, 2);
    Quellmar_ShowDebugDrawWalkMesh(5);
    EXPECT_TRUE(engine_settings->drawWalkMesh);
    NewScenario();
    gpathmap& pathMap = *CurrentMap().PathMap();
    // The queue may already hold changes from making the scenario, so its size is compared with
    // this one and not with zero.
    const size_t queued = pathMap.queued_changes().size();
    Quellmar_ShowDebugDrawCollisionMap(-1);
    EXPECT_EQ(engine_settings->collisionMapLevelToDraw, -1);
    EXPECT_EQ(pathMap.queued_changes().size(), queued) << "a negative level rebuilds nothing";
    Quellmar_ShowDebugDrawCollisionMap(1);
    EXPECT_EQ(engine_settings->collisionMapLevelToDraw, 1);
    // The level must still be stored with no scenario running. The pathMap reference came from the
    // unloaded scenario and is not used again.
    Quellmar_UnLoadScenario();
    Quellmar_ShowDebugDrawCollisionMap(0);
    EXPECT_EQ(engine_settings->collisionMapLevelToDraw, 0);
}

TEST_F(EnumerationExports, AScreenshotTakesTheFirstFreeName) {
    test::WriteFile("Screenshot0.bmp", "");
    test::WriteFile("Screenshot1.bmp", "");
    Quellmar_ScreenShot();
    ASSERT_TRUE(std::filesystem::exists("Screenshot2.bmp"));
    const std::string bitmap = test::ReadFile("Screenshot2.bmp");
    // A bitmap file has a 14-byte file header and at least a 40-byte info header in the usual
    // layout, 54 bytes before any pixels.
    ASSERT_GE(bitmap.size(), 54u);
    EXPECT_EQ(bitmap.substr(0, 2), "BM");
    // With 0, 1 and 2 already present this fills the names up to 30, so the next call finds none
    // free.
    for (int n = 3; n < 31; ++n)
        test::WriteFile("Screenshot" + std::to_string(n) + ".bmp", "");
    Quellmar_ScreenShot();
    EXPECT_FALSE(std::filesystem::exists("Screenshot31.bmp")) << "thirty-one names at most";
}

TEST_F(EnumerationExports, AfterTakeDownTheListsAndSwitchesAnswerQuietly) {
    // The fixture's own TakeDown also sets the flag that keeps TearDown from taking the engine
    // down a second time.
    TakeDown();
    Quellmar_StartTemplateNameEnum();
    Quellmar_StartScriptErrorLogEnum();
    Quellmar_SwitchDebugView();
    Quellmar_ShowDebugDrawCollisionMap(2);
    Quellmar_ScreenShot();
    EXPECT_FALSE(std::filesystem::exists("Screenshot0.bmp"));
}

} // namespace
