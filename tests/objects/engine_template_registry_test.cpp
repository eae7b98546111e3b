// The engine's template registry across set-up, scenario changes, take-down and unload.
#include "core/engine_globals.h"
#include "core/frame_doubles.h"
#include "core/frame_services.h"
#include "core/script_error_report.h"
#include "objects/engine_template_registry.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "support/installed_service.h"
#include "support/saved_script_globals.h"

#include <filesystem>

namespace {

// The engine's own game side.
class TemplateServices : public FrameGame {
public:
    // Stands for a take-down that never reached the registry.
    void DestroyTemplateRegistry() override {
        // With the switch on, the call ends here and the base class never destroys the registry,
        // so it is still there when Quellmar_TakeDown returns.
        if (!keepRegistryAtTakeDown) FrameGame::DestroyTemplateRegistry();
    }
    bool keepRegistryAtTakeDown = false;
};

class EngineTemplates : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        test::InstallService(frame_game, &templateServices);
        InstallScriptErrorReport();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
        std::filesystem::create_directories("Resource/Unit/elf");
        std::filesystem::create_directories("Resource/Scripts");
        // The script names its template by SuggestedName, which for elf/archer gives Elf-Archer.
        // The second script asks for elf-archer, which differs only in case and must be refused as
        // a duplicate.
        test::WriteFile("Resource/Unit/elf/archer.fus", "NewMarkerObjectTemplate(SuggestedName)\n");
        test::WriteFile("Resource/Unit/elf/twice.fus", "NewMarkerObjectTemplate('elf-archer')\n");
        test::WriteFile("Resource/Scripts/QuellmarStartup.fus", "NewMarkerObjectTemplate('Startup-Made')\n");
    }
    void TearDown() override {
        unsetenv("QM_LOCAL_APPDATA");
        savedGlobals_.Restore();
        EngineCoreFixture::TearDown();
    }
    // Without an active registry the answer is false, just as for an unknown name, so a test that
    // needs the registry itself has to check for it separately.
    static bool Holds(const char* name) {
        GTemplateRegistry* registry = ActiveTemplateRegistry();
        return registry && registry->FindTemplate(name);
    }

    TemplateServices templateServices;

private:
    test::SavedScriptGlobals savedGlobals_;
};

TEST_F(EngineTemplates, SetUpLoadsTheUnitScriptsBeforeTheStartScriptAndRefusesADuplicateName) {
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    ASSERT_NE(EngineTemplateRegistry(), nullptr);
    EXPECT_EQ(ActiveTemplateRegistry(), EngineTemplateRegistry());
    ASSERT_TRUE(Holds("Elf-Archer"));
    // The path was written with forward slashes, but the registry records it with backslashes.
    EXPECT_EQ(ActiveTemplateRegistry()->FindTemplate("Elf-Archer")->SourceFile,
              "Resource\\Unit\\elf\\archer.fus");
    EXPECT_TRUE(Holds("Startup-Made"));
    // None of the scripts written in SetUp makes this template, so it shows that set-up adds
    // templates of its own.
    EXPECT_TRUE(Holds("Text-Text"));
    const std::vector<std::string>& errors = engine_core->scriptErrors;
    ASSERT_FALSE(errors.empty());
    // The message quotes the name as the second script spelled it and the file that created the
    // template first. The list is checked for being empty beforehand because back() needs an
    // element.
    EXPECT_NE(
        errors.back().find("Attempt to create object template \"elf-archer\" that already exists created "
                           "first in \"Resource\\Unit\\elf\\archer.fus\""),
        std::string::npos)
        << errors.back();
    Quellmar_TakeDown();
    EXPECT_EQ(EngineTemplateRegistry(), nullptr);
    EXPECT_EQ(ActiveTemplateRegistry(), nullptr);
}

TEST_F(EngineTemplates, AScenarioChangeStartsFromFreshlyLoadedUnitScripts) {
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    ASSERT_TRUE(Holds("Startup-Made"));
    // The request is only stored here, and the next frame acts on it. No such level is created by
    // the test, yet the registry is still rebuilt.
    engine_core->scenarioRequest.name = "Levels/Missing";
    RunFrame(0.1);
    EXPECT_TRUE(Holds("Elf-Archer")) << "the unit scripts ran again";
    EXPECT_FALSE(Holds("Startup-Made")) << "templates made by later scripts are gone with the old registry";
    EXPECT_EQ(ActiveTemplateRegistry(), EngineTemplateRegistry());
    Quellmar_TakeDown();
}

TEST_F(EngineTemplates, UnloadDestroysARegistryThatTakeDownLeft) {
    // The switch has to be set before the take-down. The registry pointer must then survive
    // Quellmar_TakeDown and be cleared by UnloadEngineGlobals, together with the active one.
    templateServices.keepRegistryAtTakeDown = true;
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    Quellmar_TakeDown();
    ASSERT_NE(EngineTemplateRegistry(), nullptr);
    UnloadEngineGlobals();
    EXPECT_EQ(EngineTemplateRegistry(), nullptr) << "the leak checker sees the rest";
    EXPECT_EQ(ActiveTemplateRegistry(), nullptr);
}

} // namespace
