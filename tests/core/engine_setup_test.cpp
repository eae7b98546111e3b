// Setting the engine up and taking it down, as far as the engine exists so far.
#include "frame_doubles.h"
#include "raster/raster_state.h"

#include "d3d9/d3d9_device.h"

#include <bit>
#include <filesystem>

#include <sched.h>

namespace {

class EngineSetUp : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
};

TEST_F(EngineSetUp, LogsTheModeAndTheProcessorsItMayUse) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    Quellmar_SetUp(0, nullptr, 1, "Levels/Intro.twkscn", 0, 0);
    const std::string log = test::ReadFile("Log1.txt");
    EXPECT_NE(log.find(" Quellmar Setting Up 0,1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Found " + std::to_string(CPU_COUNT(&set)) + " Proccessors\n"), std::string::npos)
        << log;
    EXPECT_EQ(engine_core->userFolder, folder.path().string() + "\\qv");
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "qv"));
    // A scenario on the command line is not loaded by set-up itself.
    EXPECT_FALSE(engine_core->scenario);
    Quellmar_TakeDown();
}

TEST_F(EngineSetUp, TakeDownFinishesTheScenarioAndItsSaves) {
    Quellmar_SetUp(0, nullptr, 1, "", 0, 0);
    StartScenario("Levels/Intro.twkscn");
    engine_core->pendingSaves = {"<self>"};
    services.log.clear();
    Quellmar_TakeDown();
    EXPECT_EQ(services.log, (test::CallLog{"JoinStepThread", "JoinStepThread",
                                           "Save(" + engine_core->userFolder + "\\Saves/Intro.twksav,1)",
                                           "EndMultiplayerGame"}));
    EXPECT_FALSE(engine_core->scenario);
}

TEST_F(EngineSetUp, FramesWithoutAScenarioClearAndPresentOnTheDevice) {
    SetEngineFrameServices(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.lpszClassName = "game";
    windowClass.lpfnWndProc = DefWindowProcA;
    RegisterClassExA(&windowClass);
    HWND window =
        CreateWindowExA(0, "game", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    Quellmar_SetUp(0, window, 1, "", 0, 0);
    ASSERT_NE(Raster().device, nullptr);
    IDirect3DDevice9& device = *Raster().device;
    const uint32_t presentedAtSetUp = device.PresentCount();
    for (int frame = 0; frame < 3; ++frame)
        RunFrame(0.1);
    EXPECT_EQ(device.PresentCount(), presentedAtSetUp + 3);
    const std::vector<std::string> calls = device.LastFrame().Texts();
    const std::string joined = ::testing::PrintToString(calls);
    EXPECT_NE(joined.find("BeginScene"), std::string::npos) << joined;
    EXPECT_NE(joined.find("Clear"), std::string::npos) << joined;
    EXPECT_NE(joined.find("EndScene"), std::string::npos) << joined;
    // An inactive application draws nothing and presents neither that frame nor the next.
    engine_core->appActive = false;
    RunFrame(0.1);
    EXPECT_EQ(device.PresentCount(), presentedAtSetUp + 3);
    Quellmar_TakeDown();
    EXPECT_EQ(Raster().device, nullptr);
}

using EngineSetUpDeathTest = EngineSetUp;

TEST_F(EngineSetUpDeathTest, ABuildModeFlagEndsTheProcessAfterItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Quellmar_SetUp(1, nullptr, 0, "", 0, 0), ::testing::ExitedWithCode(0),
                "\\[Mode Check Error\\] Quellmr Dll is not debug build and loading executable is");
}

} // namespace
