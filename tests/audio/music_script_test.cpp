// The music script functions: channels 1 to 9 reach manager channels 0 to 8, anything else is refused
// by every function, argument errors, and no scenario.
#include "audio/music_manager.h"
#include "audio/music_script_functions.h"
#include "music_fixture.h"
#include "script/script_test_support.h"
#include "support/installed_service.h"

namespace {

// The scenario's music channels, as the scenario provides them.
class TestMusicSource : public MusicChannelSource {
public:
    GMusicManager* CurrentMusic() override { return music; }
    // Borrowed from the fixture, which owns the manager; null plays the part of having no
    // scenario.
    GMusicManager* music = nullptr;
};

// Runs script text in a real Lua state whose music functions find the manager through the
// installed music_channel_source. Scripts hand their results back in the global r, which keeps its
// value from one run to the next, so a run that does not assign r returns the earlier result.
class MusicScriptFixture : public test::MusicFixture {
protected:
    void SetUp() override {
        MusicFixture::SetUp();
        WriteTone("theme", 1);
        state.Open();
        RegisterMusicScriptFunctions(state);
        // Globals must exist before scripts assign them: a placeholder declares "r" for the results.
        state.RegisterGlobalFunction("r", [](LuaState*) { return 0; });
        music = std::make_unique<GMusicManager>(*music_lock);
        source.music = music.get();
        test::InstallService(music_channel_source, &source);
    }
    void TearDown() override {
        // Taken out first, so the service never points at a destroyed manager. The manager goes
        // next, before the base class takes down the audio device its buffers belong to.
        test::InstallService(music_channel_source, nullptr);
        music.reset();
        MusicFixture::TearDown();
    }
    static std::vector<std::string>& errors() { return test::CapturedErrors::texts(); }
    // Runs text and returns the global "r" as a number (NaN when it is not one).
    float Run(const std::string& text) {
        EXPECT_EQ(state.DoString(text.c_str(), "test"), 0) << (errors().empty() ? "" : errors().back());
        state.GetGlobal("r");
        // NaN equals nothing, so a script that leaves something other than a number in r fails any
        // equality check on the result.
        const float result = state.IsNumber(-1) ? state.ToNumber(-1) : std::nanf("");
        // Empties the stack, so values do not pile up over the many runs of one test.
        state.SetTopIndex(0);
        return result;
    }
    bool RunBoolean(const std::string& text) {
        EXPECT_EQ(state.DoString(text.c_str(), "test"), 0);
        state.GetGlobal("r");
        const bool result = state.ToBoolean(-1);
        state.SetTopIndex(0);
        return result;
    }

    // Declared before state, so it is there before the Lua state is made and goes after it.
    const test::CapturedErrors captured;
    LuaState state;
    std::unique_ptr<GMusicManager> music;
    TestMusicSource source;
};

TEST_F(MusicScriptFixture, ScriptChannelOneIsManagerChannelZero) {
    EXPECT_NEAR(Run("r = LoadMusic(1, 'Music/theme')"), 1.0f, 0.01f);
    Run("PlayMusic(1, true, 0)");
    EXPECT_TRUE(music->IsPlaying(0));
    EXPECT_TRUE(RunBoolean("r = IsPlayingMusic(1)"));
    EXPECT_NEAR(Run("r = LengthMusic(1)"), 1.0f, 0.01f);
    EXPECT_NEAR(Run("r = LengthMusic('Music/theme')"), 1.0f, 0.01f);
    EXPECT_EQ(Run("r = SetMusicVolume(1, 0.25)"), 1.0f);
    EXPECT_EQ(Run("r = GetMusicVolume(1)"), 0.25f);
    Run("PauseMusic(1, 0)");
    EXPECT_FALSE(music->IsPlaying(0));
    Run("SeekMusic(1, 0.5) UnloadMusic(1)");
    // No pass has run until now: load, play, volume, pause, seek and unload all run here in the
    // order queued, and the unload leaves the channel empty.
    music->ProcessCommands();
    EXPECT_EQ(music->Track(0), nullptr);
}

// Channels 0, 10, -1 and 0.5 reach no channel in any function; LengthMusic clamps to 1 .. 9.
TEST_F(MusicScriptFixture, ChannelsOutsideOneToNineAreRefusedEverywhere) {
    // Gives channel 1 a track, so that LengthMusic(0), clamped to 1, has a length to return
    // further down.
    Run("LoadMusic(1, 'Music/theme')");
    const size_t queued = music->QueuedCommands();
    for (const char* channel : {"0", "10", "-1", "0.5"}) {
        const std::string c = channel;
        EXPECT_EQ(Run("r = LoadMusic(" + c + ", 'Music/theme')"), 0.0f) << c;
        Run("UnloadMusic(" + c + ") PlayMusic(" + c + ", true, 0) PauseMusic(" + c + ", 0) SeekMusic(" + c +
            ", 1)");
        EXPECT_FALSE(RunBoolean("r = IsPlayingMusic(" + c + ")")) << c;
        EXPECT_EQ(Run("r = GetMusicVolume(" + c + ")"), 0.0f) << c;
        EXPECT_EQ(Run("r = SetMusicVolume(" + c + ", 0.5)"), 0.0f) << c;
    }
    // Compared with the count taken after the first load, so one command let through by any of the
    // four channels would show.
    EXPECT_EQ(music->QueuedCommands(), queued);
    for (uint32_t channel = 0; channel < MusicChannelCount; ++channel)
        EXPECT_EQ(music->Volume(channel), 1.0f);
    EXPECT_NEAR(Run("r = LengthMusic(0)"), 1.0f, 0.01f);
    // 12 is clamped to 9, a channel with nothing loaded, hence 0.
    EXPECT_EQ(Run("r = LengthMusic(12)"), 0.0f);
}

TEST(MusicChannelFromScript, TruncatesAndRefusesOutsideOneToNine) {
    EXPECT_EQ(MusicChannelFromScript(1.0f), 0u);
    // 9.9 is cut to 9 and becomes index 8, while 0.99 is cut to 0 and refused.
    EXPECT_EQ(MusicChannelFromScript(9.9f), 8u);
    EXPECT_EQ(MusicChannelFromScript(0.99f), std::nullopt);
    EXPECT_EQ(MusicChannelFromScript(10.0f), std::nullopt);
    EXPECT_EQ(MusicChannelFromScript(-1.0f), std::nullopt);
    // Converting NaN or 1e30 to an integer is undefined in C++, so the range has to be checked
    // while the value is still a float.
    EXPECT_EQ(MusicChannelFromScript(std::nanf("")), std::nullopt);
    EXPECT_EQ(MusicChannelFromScript(1e30f), std::nullopt);
}

TEST_F(MusicScriptFixture, WithoutScenarioVolumesAreNilAndNothingHappens) {
    source.music = nullptr;
    EXPECT_EQ(Run("r = LoadMusic(1, 'Music/theme')"), 0.0f);
    // Nil sets a missing scenario apart from a refused channel, for which both functions return 0.
    EXPECT_TRUE(RunBoolean("r = GetMusicVolume(1) == nil and SetMusicVolume(1, 1) == nil"));
    EXPECT_FALSE(RunBoolean("r = IsPlayingMusic(1)"));
}

TEST_F(MusicScriptFixture, WrongArgumentsRaiseScriptErrorsNamingTheArgument) {
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"LoadMusic('one', 'Music/theme')", "Paramter 1 incorrect type wanted Number got String"},
        {"LoadMusic(1, 2)", "Paramter 2 incorrect type wanted String got Number"},
        {"LengthMusic(true)", "Paramter 1 incorrect type wanted Number got Boolean"},
        {"PlayMusic(1, 1, 0)", "Paramter 2 incorrect type wanted Boolean got Number"},
        {"PlayMusic(1, true, 'x')", "Paramter 3 incorrect type wanted Number got String"},
        {"SeekMusic(1, nil)", "Paramter 2 incorrect type wanted Number got Nil"},
        {"SetMusicVolume(1)", "Incorrect number of paramters wanted 2 got 1"},
    };
    for (const auto& c : cases) {
        // The list is shared by all the cases; emptying it makes the count of one below belong to
        // this call alone.
        errors().clear();
        EXPECT_NE(state.DoString(c.call, "test"), 0) << c.call;
        ASSERT_EQ(errors().size(), 1u) << c.call;
        // rfind from position 0 is a prefix test: the message must begin with the expected text
        // and may go on after it.
        EXPECT_EQ(errors().back().rfind(c.error, 0), 0u) << c.call << ": " << errors().back();
    }
    // Each call was refused before it could queue anything, even where only a later argument was
    // wrong.
    EXPECT_EQ(music->QueuedCommands(), 0u);
}

} // namespace
