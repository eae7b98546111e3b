// The loading music and its pump thread during a simulated scenario load, with scripts on another
// thread and focus changes on this one queueing music commands at the same time.
#include "audio/scenario_music.h"
#include "music_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using test::MusicFixture;

TEST_F(MusicFixture, PumpStreamsTheLoadingMusicWhileScriptsAndFocusChangesQueue) {
    WriteTone("loading", 13);
    WriteTone("battle", 1);
    std::recursive_mutex musicLock;
    ScenarioMusic scenario(musicLock, std::chrono::milliseconds(2));
    GMusicManager& music = scenario.Manager();

    scenario.BeginLoading("Music/Loading.ogg");
    GMusicTrack* loading = music.Track(0);
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(music.IsPlaying(0));

    // A script of the load, as the step worker would run it, holding the lock around its calls.
    std::atomic<bool> stop{false};
    std::thread script([&] {
        for (int i = 0; !stop; ++i) {
            std::lock_guard<std::recursive_mutex> guard(musicLock);
            music.SetVolume(1 + i % 3, 0.5f);
            (void)music.IsPlaying(0);
            (void)music.Volume(2);
            if (i % 50 == 0) music.Load(1, "Music/battle");
        }
    });
    // Twenty seconds of sound, half a second after each update of the pump, which must refill the
    // buffer on its own.
    for (int i = 0; i < 40; ++i) {
        const uint64_t seen = scenario.Pump().Updates();
        while (scenario.Pump().Updates() == seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dsound::AdvanceClockSeconds(0.5);
        scenario.SetAppActive(i % 2 == 1);
    }
    stop = true;
    script.join();
    scenario.EndLoading();

    // 13 seconds of stream that did not loop: the pump saw the end and stopped it.
    EXPECT_TRUE(loading->IsStopped());
    EXPECT_TRUE(loading->EndOfData());
    EXPECT_GT(music.QueuedCommands(), 0u);
    scenario.AfterStep();
    EXPECT_FALSE(music.IsPlaying(0));
    EXPECT_TRUE(music.IsPlaying(1));
    EXPECT_EQ(music.Track(1)->Volume(), 0.5f);
}

TEST_F(MusicFixture, PumpStopsBeforeItsFirstUpdateWhenTheLoadIsAlreadyDone) {
    std::recursive_mutex musicLock;
    GMusicManager music(musicLock);
    MusicLoadPump pump(music, musicLock, std::chrono::milliseconds(1));
    pump.Start();
    EXPECT_TRUE(pump.Running());
    pump.Stop();
    EXPECT_FALSE(pump.Running());
    pump.Stop();
}

} // namespace
