// The music channel manager: queueing and the order commands run in, playing flags, volumes, mute and
// silence, delays, missing and undecodable files, and channel numbers out of range.
#include "audio/music_manager.h"
#include "music_fixture.h"

#include <limits>

namespace {

using test::Listening;
using test::MusicFixture;

// Exercises the channel manager through its command queue: calls such as Load, Play and SetVolume
// queue work, ProcessCommands carries it out in order, and UpdateStreams moves streams and fades
// on between passes. The playing flag can change as soon as a call is made, before the card does
// anything, so the tests compare IsPlaying with BufferPlaying, which asks the card itself. Each
// test starts with a one-second and a 13-second tone on disk and a manager with an empty queue.
class ChannelFixture : public test::MusicFixture {
protected:
    void SetUp() override {
        MusicFixture::SetUp();
        WriteTone("theme", 1);
        WriteTone("long", 13);
    }
    // Reads the card's status, not the manager's flag. A channel without a track, a track without
    // a buffer and a failed status call all count as not playing.
    bool BufferPlaying(uint32_t channel) {
        GMusicTrack* track = music.Track(channel);
        DWORD status = 0;
        return track && track->HasBuffer() && SUCCEEDED(track->Buffer()->GetStatus(&status)) &&
               (status & DSBSTATUS_PLAYING);
    }
    // Needs a loaded track with a buffer, since neither is checked. The result is in hundredths of
    // a decibel: 0 is full volume, -10000 is silence.
    LONG ChannelVolume(uint32_t channel) { return BufferVolume(*music.Track(channel)); }

    // Declared before music, which is constructed with a reference to it and is destroyed first.
    std::recursive_mutex lock;
    GMusicManager music{lock};
};

TEST_F(ChannelFixture, LoadThenPlayRunInOnePass) {
    // The length comes back at once, before any command has run. The .mp3 name finds theme.ogg,
    // the file the fixture wrote.
    EXPECT_NEAR(music.Load(0, "Music/theme.mp3"), 1.0f, 0.01f);
    EXPECT_NEAR(music.Length(0), 1.0f, 0.01f);
    music.Play(0, false, 0, 0);
    EXPECT_TRUE(music.IsPlaying(0));
    EXPECT_EQ(music.Track(0), nullptr);
    music.ProcessCommands();
    EXPECT_TRUE(BufferPlaying(0));
    EXPECT_TRUE(music.IsPlaying(0));
    EXPECT_EQ(music.QueuedCommands(), 0u);
    // The track ends; the next pass clears the flag.
    Listening listening;
    // 12 steps of a tenth of a second make 1.2 seconds, past the end of the one-second tone. The
    // flag still stands afterwards, because ProcessCommands is what clears it.
    listening.Run(12, [&] { music.UpdateStreams(0.1f); });
    EXPECT_TRUE(music.IsPlaying(0));
    music.ProcessCommands();
    EXPECT_FALSE(music.IsPlaying(0));
}

TEST_F(ChannelFixture, LoadedButNotStartedCountsAsPlaying) {
    music.Load(2, "Music/theme");
    EXPECT_FALSE(music.IsPlaying(2));
    music.ProcessCommands();
    EXPECT_TRUE(music.IsPlaying(2));
    EXPECT_FALSE(BufferPlaying(2));
}

TEST_F(ChannelFixture, PauseWithFadeKeepsTheFlagUntilTheFadeEnds) {
    music.Load(1, "Music/long");
    music.Play(1, true, 0, 0);
    music.ProcessCommands();
    music.Pause(1, 2);
    EXPECT_TRUE(music.IsPlaying(1));
    music.ProcessCommands();
    Listening listening;
    // One second into a two-second fade: a pass made now must leave the flag set.
    listening.Run(10, [&] { music.UpdateStreams(0.1f); });
    music.ProcessCommands();
    EXPECT_TRUE(music.IsPlaying(1));
    // 2.2 seconds in all, so the fade is over. UpdateStreams has stopped the buffer, but the flag
    // waits for the next pass.
    listening.Run(12, [&] { music.UpdateStreams(0.1f); });
    EXPECT_FALSE(BufferPlaying(1));
    EXPECT_TRUE(music.IsPlaying(1));
    music.ProcessCommands();
    EXPECT_FALSE(music.IsPlaying(1));
}

TEST_F(ChannelFixture, PauseWithoutFadeClearsTheFlagAtOnceAndStopsAtTheNextPass) {
    music.Load(1, "Music/long");
    music.Play(1, true, 0, 0);
    music.ProcessCommands();
    music.Pause(1, 0);
    EXPECT_FALSE(music.IsPlaying(1));
    EXPECT_TRUE(BufferPlaying(1));
    music.ProcessCommands();
    EXPECT_FALSE(BufferPlaying(1));
    // Play again resumes the stopped track.
    music.Play(1, true, 0, 0);
    music.ProcessCommands();
    EXPECT_TRUE(BufferPlaying(1));
}

TEST_F(ChannelFixture, ChannelVolumeIsKeptForLaterLoads) {
    // SetVolume returns the volume it replaces: first the initial 1, then the 0.5 just stored. No
    // track is needed for that.
    EXPECT_EQ(music.SetVolume(3, 0.5f), 1.0f);
    EXPECT_EQ(music.SetVolume(3, 0.5f), 0.5f);
    EXPECT_EQ(music.Volume(3), 0.5f);
    music.Load(3, "Music/theme");
    music.ProcessCommands();
    EXPECT_EQ(music.Track(3)->Volume(), 0.5f);
    EXPECT_EQ(ChannelVolume(3), -2500);
    // A volume above 1 is stored, but the device keeps the track's buffer where it was.
    music.SetVolume(3, 2.0f);
    music.ProcessCommands();
    EXPECT_EQ(ChannelVolume(3), -2500);
}

TEST_F(ChannelFixture, PauseAllThenResumeAllInOnePassGiveTheVolumeBack) {
    music.SetVolume(0, 0.5f);
    music.Load(0, "Music/long");
    music.Load(4, "Music/long");
    music.SetVolume(4, 0);
    music.ProcessCommands();
    music.PauseAll();
    music.ProcessCommands();
    // Muting touches the buffer only. The track's own volume stays at 0.5, which is what resuming
    // goes back to.
    EXPECT_EQ(ChannelVolume(0), -10000);
    EXPECT_EQ(music.Track(0)->Volume(), 0.5f);
    // The tracks are already muted here, so a second pause must not take -10000 as the level to
    // restore. Channel 4 stays silent after resuming because its own volume is 0.
    music.PauseAll();
    music.ResumeAll();
    music.ProcessCommands();
    EXPECT_EQ(ChannelVolume(0), -2500);
    EXPECT_EQ(ChannelVolume(4), -10000);
}

TEST_F(ChannelFixture, SilenceLastsUntilTheNextUpdate) {
    music.Load(0, "Music/long");
    music.Play(0, true, 0, 0);
    music.ProcessCommands();
    // Works at once, without a pass, and leaves the buffer running.
    music.Silence();
    EXPECT_EQ(ChannelVolume(0), -10000);
    EXPECT_TRUE(BufferPlaying(0));
    music.UpdateStreams(0.1f);
    EXPECT_EQ(ChannelVolume(0), 0);
}

TEST_F(ChannelFixture, DelayedPlayWaitsItsStepsAndKeepsItsPlace) {
    music.Load(0, "Music/long");
    music.Play(0, false, 0.5f, 0); // 0.5 x 4 + 0.5 = 2 further passes
    music.SetVolume(0, 0.5f);
    music.ProcessCommands();
    EXPECT_FALSE(BufferPlaying(0));
    // The volume command was queued behind the delayed play, yet it runs in the first pass: a
    // waiting command does not hold up those after it.
    EXPECT_EQ(ChannelVolume(0), -2500);
    music.ProcessCommands();
    EXPECT_FALSE(BufferPlaying(0));
    // The third pass: the first two only counted the delay down.
    music.ProcessCommands();
    EXPECT_TRUE(BufferPlaying(0));
}

TEST_F(ChannelFixture, ReloadReplacesAndUnloadSilences) {
    music.Load(0, "Music/long");
    music.Play(0, true, 0, 0);
    music.ProcessCommands();
    music.Load(0, "Music/theme");
    music.ProcessCommands();
    // One buffer, not two: replacing the track released the buffer of the long one.
    EXPECT_EQ(dsound::LiveBufferCount(), 1u);
    music.Unload(0);
    EXPECT_FALSE(music.IsPlaying(0));
    music.ProcessCommands();
    EXPECT_EQ(music.Track(0), nullptr);
    EXPECT_EQ(dsound::LiveBufferCount(), 0u);
}

TEST_F(ChannelFixture, MissingAndUndecodableFiles) {
    EXPECT_EQ(music.Load(0, "Music/nothing"), 0.0f);
    // The log shows the path in lower case, unlike the name passed in.
    EXPECT_TRUE(test::LogHas("Attempt to load nonexistant music file \"music/nothing\""));
    EXPECT_EQ(music.QueuedCommands(), 0u);
    EXPECT_EQ(GMusicManager::GetLength("Music/nothing"), 0.0f);
    EXPECT_NEAR(GMusicManager::GetLength("Music/long"), 13.0f, 0.01f);

    test::WriteResource("Music/broken.ogg", "not an ogg stream");
    // The file exists, so unlike a missing one it is queued and gives a track, but one of length 0
    // and without a buffer. The play, volume and update calls that follow must all cope with that.
    EXPECT_EQ(music.Load(5, "Music/broken"), 0.0f);
    music.Play(5, true, 0, 0);
    music.SetVolume(5, 0.3f);
    music.ProcessCommands();
    ASSERT_NE(music.Track(5), nullptr);
    EXPECT_FALSE(music.Track(5)->HasBuffer());
    music.UpdateStreams(0.1f);
}

// Script channels 0 and 10 give indices -1 (as unsigned, far above 8) and 9: every operation ignores them.
TEST_F(ChannelFixture, ChannelsOutOfRangeAreIgnoredEverywhere) {
    for (const uint32_t channel : {9u, std::numeric_limits<uint32_t>::max()}) {
        EXPECT_EQ(music.Load(channel, "Music/theme"), 0.0f);
        music.Unload(channel);
        music.Play(channel, true, 0, 0);
        music.Pause(channel, 0);
        music.Seek(channel, 1);
        EXPECT_EQ(music.SetVolume(channel, 0.5f), 0.0f);
        EXPECT_FALSE(music.IsPlaying(channel));
        EXPECT_EQ(music.Volume(channel), 0.0f);
        EXPECT_EQ(music.Length(channel), 0.0f);
        EXPECT_EQ(music.Track(channel), nullptr);
    }
    EXPECT_EQ(music.QueuedCommands(), 0u);
}

TEST_F(ChannelFixture, ClearCommandsDropsTheQueue) {
    music.Load(0, "Music/theme");
    music.Play(0, true, 0, 0);
    music.ClearCommands();
    EXPECT_EQ(music.QueuedCommands(), 0u);
    music.ProcessCommands();
    EXPECT_EQ(music.Track(0), nullptr);
}

// Built on MusicFixture because the manager has to die inside the test, while the card can still
// be asked for its buffers. The lock sits outside the inner block so that it outlives the manager.
TEST_F(MusicFixture, DestroyingTheManagerStopsEveryChannel) {
    WriteTone("theme", 1);
    std::recursive_mutex lock;
    {
        GMusicManager music(lock);
        for (uint32_t channel = 0; channel < MusicChannelCount; ++channel) {
            music.Load(channel, "Music/theme");
            music.Play(channel, true, 0, 0);
        }
        music.ProcessCommands();
        EXPECT_EQ(dsound::PlayingBufferCount(), 9u);
    }
    EXPECT_EQ(dsound::LiveBufferCount(), 0u);
}

} // namespace
