// The intro sequence: frame folder and names, the count file, pacing, skipping and release.
#include "core/intro_video.h"
#include "frame_doubles.h"
#include "raster/raster_state.h"

#include "core/frame_services.h"
#include "d3d9/d3d9_device.h"
#include "support/installed_service.h"

#include <filesystem>

namespace {

// Covers the intro on two levels: the functions that build folder names, frame names and counts
// are called directly, while playback is judged from a whole engine set-up. The fixture swaps the
// intro's sleep for a hook that records each wait and moves the clock on, so nothing really waits.
// A test hands a count text to IntroPresents, then reads the frames shown from the device's
// present count and the pacing from the recorded sleeps.
TEST(IntroVideoNames, FolderNamesAndCountsFollowTheSequenceRules) {
    // The choice follows width over height: 1280 x 1024 is 1.25 and 1024 x 768 is 1.33, both
    // ".st", while 1920 x 1200 at 1.6 is already ".ws".
    EXPECT_EQ(IntroFrameFolder("introvid", 1920, 1200), "introvid.ws");
    EXPECT_EQ(IntroFrameFolder("introvid", 1280, 1024), "introvid.st");
    EXPECT_EQ(IntroFrameFolder("introvid", 1024, 768), "introvid.st");
    EXPECT_EQ(IntroFrameFolder("introvid", 1920, 1080), "introvid.ws");
    // The frame number is padded to as many digits as the count has: 250 gives "000", 7 gives "6"
    // and 1024 gives "0012".
    EXPECT_EQ(IntroFrameName("introvid.ws", "introvid", 0, 250), "introvid.ws/introvid000");
    EXPECT_EQ(IntroFrameName("introvid.ws", "introvid", 249, 250), "introvid.ws/introvid249");
    EXPECT_EQ(IntroFrameName("introvid.st", "introvid", 6, 7), "introvid.st/introvid6");
    EXPECT_EQ(IntroFrameName("introvid.st", "introvid", 12, 1024), "introvid.st/introvid0012");
    // Leading blanks and a sign are accepted, reading stops at the first other character, and no
    // digits gives 0. The last row is capped at 2^40.
    const std::pair<const char*, int64_t> counts[] = {
        {"7", 7},      {"  250\n", 250}, {"+12 frames", 12},           {"-3", -3},
        {"frames", 0}, {"", 0},          {"99999999999999", 1LL << 40}};
    for (const auto& [text, count] : counts)
        EXPECT_EQ(IntroFrameCount(text), count) << text;
}

class IntroVideo : public test::EngineCoreFixture {
protected:
    void SetUp() override {
        EngineCoreFixture::SetUp();
        setenv("QM_LOCAL_APPDATA", folder.path().c_str(), 1);
        test::InstallFrameServices(nullptr);
        sleeps.clear();
        // The hook captures nothing, so the list it fills is static and has to be emptied before
        // each test.
        SetIntroSleep([](uint32_t milliseconds) {
            sleeps.push_back(milliseconds);
            Advance(milliseconds / 1000.0);
        });
        WNDCLASSEXA windowClass{};
        windowClass.lpszClassName = "game";
        windowClass.lpfnWndProc = DefWindowProcA;
        RegisterClassExA(&windowClass);
        window = CreateWindowExA(0, "game", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        Quellmar_TakeDown();
        SetIntroSleep(nullptr);
        unsetenv("QM_LOCAL_APPDATA");
        EngineCoreFixture::TearDown();
    }
    static void Advance(double seconds) { now += static_cast<int64_t>(seconds * 10'000'000.0); }

    // Presents during set-up with the intro, less those of a set-up without one.
    uint32_t IntroPresents(const std::string& countText) {
        if (!countText.empty()) {
            std::filesystem::create_directories("introvid.ws");
            test::WriteFile("introvid.ws/framecount.txt", countText);
        }
        Quellmar_SetUp(0, window, 1, "", 1, 0);
        // Seven frames make 1 + 7 + 4 presents, of which 8 are returned.
        return Raster().device ? Raster().device->PresentCount() - LoadingFramePresents : 0;
    }

    // Set-up draws one loading frame for each of its four loading texts after the intro.
    static constexpr uint32_t LoadingFramePresents = 4;
    static inline std::vector<uint32_t> sleeps;
    HWND window = nullptr;
};

TEST_F(IntroVideo, ShowsEveryFrameAtTwentyFourAFrameSecondAfterABlackFrame) {
    const uint32_t presents = IntroPresents("7");
    EXPECT_EQ(presents, 1u + 7u);
    ASSERT_EQ(sleeps.size(), 8u);
    EXPECT_EQ(sleeps[0], 1000u);
    // 1000 / 24 is 41.67, cut to whole milliseconds.
    for (size_t frame = 1; frame < sleeps.size(); ++frame)
        EXPECT_EQ(sleeps[frame], 41u);
}

TEST_F(IntroVideo, CountsOutsideOneTo1024ShowOnlyTheBlackFrame) {
    EXPECT_EQ(IntroPresents("1025"), 1u);
}

TEST_F(IntroVideo, HoldingTheSpaceBarSkipsEveryFrame) {
    win32::SetAsyncKeyDown(VK_SPACE, true);
    EXPECT_EQ(IntroPresents("7"), 1u);
}

TEST_F(IntroVideo, NoCountFileNoIntro) {
    EXPECT_EQ(IntroPresents(""), 0u);
    EXPECT_TRUE(sleeps.empty());
}

} // namespace
