// Music tracks under the virtual clock: what the refills put into the buffer against an independent
// decode, the refill cadence, stop and loop, volumes and fades, seeks, and damaged or missing files.
#include "audio/music_memory_file.h"
#include "music_fixture.h"

#include <cstdio>

namespace {

using test::FindAfterGap;
using test::FirstDifference;
using test::Listening;
using test::MusicFixture;

TEST_F(MusicFixture, PlayedSamplesEqualAnIndependentDecodeAndRefillsComeEverySixSeconds) {
    const std::vector<int16_t> decoded = test::DecodeOgg(WriteTone("long", 30));
    // A failed or short decode would leave the comparisons below with little to check, so the test
    // ends here.
    ASSERT_GT(decoded.size(), 29u * test::MusicRate);
    auto track = Track("long");
    ASSERT_TRUE(track->HasBuffer());
    // Twelve seconds of mono 16-bit samples at two bytes each, so that one half lasts six seconds.
    EXPECT_EQ(track->BufferSize(), 12u * 2 * test::MusicRate);
    EXPECT_EQ(track->Total(), static_cast<int64_t>(decoded.size() * 2));
    track->Start(false, 0);

    Listening listening;
    std::vector<int> refills;
    int update = 0;
    // Read after Start and before the first Refill, so that a change seen below can only come from
    // a refill.
    uint32_t cursor = track->WriteCursor();
    // 320 updates of a tenth of a second make 32 seconds, two more than the tone lasts, so the
    // silence after its end is recorded too.
    listening.Run(320, [&] {
        track->Refill(0.1f);
        ++update;
        // Refill runs on each update but writes only when a half has been played. The write cursor
        // then moves to the other half, and that move is how the test notices a refill.
        if (track->WriteCursor() != cursor) refills.push_back(update);
        cursor = track->WriteCursor();
    });
    EXPECT_EQ(FirstDifference(listening.played, 0, decoded, 0, decoded.size()), -1);
    for (size_t i = decoded.size(); i < listening.played.size(); ++i)
        ASSERT_EQ(listening.played[i], 0) << "after the end, at " << i;
    // Each half is refilled when the play cursor leaves it; the last refill runs the decoder dry.
    EXPECT_EQ(refills, (std::vector<int>{60, 120, 180, 240}));
    EXPECT_TRUE(track->IsStopped());
    EXPECT_TRUE(track->EndOfData());
}

TEST_F(MusicFixture, ShortStreamIsDecodedWhollyAndStopsAtItsEnd) {
    const std::vector<int16_t> decoded = test::DecodeOgg(WriteTone("short", 1));
    auto track = Track("short");
    // One second fits into the twelve-second buffer, so the decoder is exhausted before playback
    // starts.
    EXPECT_TRUE(track->EndOfData());
    track->Start(false, 0);
    Listening listening;
    // At 0.9 seconds the tone still plays; the three updates after that carry the clock to 1.2
    // seconds, past its end.
    listening.Run(9, [&] { track->Refill(0.1f); });
    EXPECT_FALSE(track->IsStopped());
    listening.Run(3, [&] { track->Refill(0.1f); });
    EXPECT_TRUE(track->IsStopped());
    EXPECT_EQ(track->WriteCursor(), 0u);
    EXPECT_EQ(FirstDifference(listening.played, 0, decoded, 0, decoded.size()), -1);
}

// A looping stream longer than one buffer: after its end it must start again from the beginning,
// not go on playing what the buffer last held.
TEST_F(MusicFixture, LoopingStreamLongerThanTheBufferStartsAgain) {
    const std::vector<int16_t> decoded = test::DecodeOgg(WriteTone("loop", 13));
    auto track = Track("loop");
    track->Start(true, 0);
    Listening listening;
    // Forty seconds hold three passes of 13 seconds with a gap of up to one update between them.
    listening.Run(400, [&] { track->Refill(0.1f); });
    ASSERT_EQ(FirstDifference(listening.played, 0, decoded, 0, decoded.size()), -1);
    const long second =
        FindAfterGap(listening.played, decoded.size(), decoded, 0, decoded.size(), test::FramesPerUpdate);
    // The position found here is the base of the next search, so a negative one must end the test.
    ASSERT_GE(second, 0) << "the second pass does not follow the first";
    // Only five seconds of the third pass are compared: it starts near 26 seconds, so they end
    // near 31, well inside the recording.
    const long third = FindAfterGap(listening.played, second + decoded.size(), decoded, 0,
                                    5 * test::MusicRate, test::FramesPerUpdate);
    EXPECT_GE(third, 0) << "the third pass does not follow the second";
    EXPECT_FALSE(track->IsStopped());
}

TEST_F(MusicFixture, ShortLoopRepeats) {
    const std::vector<int16_t> decoded = test::DecodeOgg(WriteTone("blip", 1));
    auto track = Track("blip");
    track->Start(true, 0);
    Listening listening;
    // 3.5 seconds leave room for three one-second passes with a gap of up to a tenth before each,
    // 3.3 seconds at most.
    listening.Run(35, [&] { track->Refill(0.1f); });
    size_t at = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const long found =
            FindAfterGap(listening.played, at, decoded, 0, decoded.size(), test::FramesPerUpdate);
        ASSERT_GE(found, 0) << "pass " << pass;
        at = found + decoded.size();
    }
}

// The stream ran dry at the refill six seconds in; a seek then makes the next refill decode from the
// new position instead of writing silence.
TEST_F(MusicFixture, SeekAfterTheEndOfDataDecodesFromTheNewPosition) {
    const std::vector<int16_t> decoded = test::DecodeOgg(WriteTone("seek", 13));
    auto track = Track("seek");
    track->Start(false, 0);
    Listening listening;
    // At eight seconds the buffer already holds what plays up to eighteen: twelve seconds from the
    // first fill and six from the refill. The seek comes while the track still plays, before the
    // tone ends at thirteen.
    listening.Run(80, [&] { track->Refill(0.1f); });
    ASSERT_TRUE(track->EndOfData());
    track->Seek(2);
    EXPECT_FALSE(track->EndOfData());
    // Position counts bytes: two seconds times two bytes per sample times the rate.
    EXPECT_EQ(track->Position(), 2 * 2 * test::MusicRate);
    listening.Run(110, [&] { track->Refill(0.1f); });
    // The refill at twelve seconds wrote the half that plays from eighteen seconds on.
    EXPECT_EQ(FirstDifference(listening.played, 18 * test::MusicRate, decoded, 2 * test::MusicRate,
                              test::MusicRate / 2),
              -1);
}

TEST_F(MusicFixture, StreamByteCountsAreSixtyFourBit) {
    // Ten hours of 44.1 kHz stereo: far beyond a signed 32-bit count.
    const int64_t frames = int64_t{10} * 3600 * 44100;
    // 32 bits per frame are 4 bytes. The 1,587,600,000 frames still fit into a signed 32-bit
    // count, but their 6,350,400,000 bytes do not, so the multiplication itself must be done in 64
    // bits.
    EXPECT_EQ(MusicStreamBytes(frames, 32), frames * 4);
    EXPECT_GT(MusicStreamBytes(frames, 32), int64_t{INT32_MAX});
    EXPECT_EQ(MusicStreamBytes(-5, 32), 0);
}

TEST_F(MusicFixture, FadeInRisesLinearlyFromMinus5000ToFull) {
    WriteTone("fade", 30);
    auto track = Track("fade");
    track->Start(true, 2);
    Listening listening;
    std::vector<LONG> volumes;
    listening.Run(25, [&] {
        track->Refill(0.1f);
        volumes.push_back(BufferVolume(*track));
    });
    // The first update still has the starting level, so update i gives -5000 * (1 - i / 20): -2500
    // at update 10 and 0 at update 20. The tolerance of 2 absorbs the rounding of repeated 0.1f
    // steps.
    EXPECT_EQ(volumes[0], -5000);
    EXPECT_NEAR(volumes[10], -2500, 2);
    for (size_t i = 1; i < volumes.size(); ++i)
        EXPECT_GE(volumes[i], volumes[i - 1]);
    EXPECT_NEAR(volumes[20], 0, 2);
    EXPECT_EQ(volumes.back(), 0);
    EXPECT_EQ(track->FadeLength(), 0.0f);
}

TEST_F(MusicFixture, FadeOutStopsTheTrackAfterItsLength) {
    WriteTone("fade", 30);
    auto track = Track("fade");
    // The track loops, so only the fade can stop it: it still plays after 0.4 seconds and has
    // stopped by 0.7.
    track->Start(true, 0);
    track->FadeOut(0.5f);
    Listening listening;
    listening.Run(4, [&] { track->Refill(0.1f); });
    EXPECT_FALSE(track->IsStopped());
    listening.Run(3, [&] { track->Refill(0.1f); });
    EXPECT_TRUE(track->IsStopped());
    EXPECT_EQ(track->FadeLength(), 0.0f);
}

TEST_F(MusicFixture, VolumeRule) {
    WriteTone("volume", 1);
    auto track = Track("volume");
    // The buffer's value is (volume - 1) * 5000, so 0.5 gives -2500. Zero is a case of its own: it
    // gives -10000, full silence, and not -5000.
    track->SetVolume(0.5f);
    EXPECT_EQ(BufferVolume(*track), -2500);
    // Above 1 the value is positive: the device refuses it and the buffer keeps -2500.
    track->SetVolume(1.5f);
    EXPECT_EQ(BufferVolume(*track), -2500);
    track->SetVolume(0);
    EXPECT_EQ(BufferVolume(*track), -10000);
    track->ApplyVolume();
    EXPECT_EQ(BufferVolume(*track), -10000);
    track->SetVolume(std::nanf(""));
    EXPECT_EQ(BufferVolume(*track), -10000);
    track->SetVolume(1);
    EXPECT_EQ(BufferVolume(*track), 0);
    track->Mute();
    EXPECT_EQ(BufferVolume(*track), -10000);
    // Mute silences the buffer only; the track's own volume stays at the last one set.
    EXPECT_EQ(track->Volume(), 1.0f);
}

TEST_F(MusicFixture, LockFailureIsLoggedAndStreamingGoesOn) {
    WriteTone("locked", 30);
    // The fault is set before the track exists, so that it hits the first fill of the buffer.
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.lock = true; });
    auto track = Track("locked");
    EXPECT_TRUE(test::LogHas("Audio OGG Error Lock failed"));
    SetFaults([](dsound::VirtualDeviceFaults&) {});
    track->Start(false, 0);
    Listening listening;
    listening.Run(61, [&] { track->Refill(0.1f); });
    EXPECT_EQ(track->WriteCursor(), track->BufferSize() / 2);
}

// The bytes member is a plain function pointer that turns an intact file into a damaged one, so
// the lambdas in the table may capture nothing.
struct BadMusic {
    const char* name;
    std::string (*bytes)(const std::string& good);
    const char* line; // empty: the file opens
};

class BadMusicFile : public MusicFixture, public ::testing::WithParamInterface<BadMusic> {};

// Every damaged file plays to its end (or not at all) without a crash, and logs why it cannot be opened.
TEST_P(BadMusicFile, IsHandledWithoutHarm) {
    // Thirteen seconds exceed the twelve-second buffer, so the undamaged stream would need refills
    // as well.
    const std::string good = test::EncodeToneOgg(13, 1, test::MusicRate);
    test::WriteResource("Music/bad.ogg", GetParam().bytes(good));
    auto track = Track("bad");
    ASSERT_NE(track, nullptr);
    if (*GetParam().line) {
        EXPECT_TRUE(test::LogHas(std::string("Audio OGG Error \"Music/bad.ogg\" ") + GetParam().line));
        EXPECT_FALSE(track->HasBuffer());
        EXPECT_TRUE(test::LogHas("Audio OGG Error CreateSoundBuffer failed"));
    }
    // These calls are made even when the file did not open, as a track without a buffer must
    // accept them too.
    track->Start(true, 0);
    track->SetVolume(1);
    track->Seek(1);
    Listening listening;
    listening.Run(300, [&] { track->Refill(0.1f); });
    track->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMusicFile,
    ::testing::Values(
        BadMusic{"NotOgg", [](const std::string&) { return std::string("this is not an ogg file"); },
                 "couldn't open file"},
        BadMusic{"Empty", [](const std::string&) { return std::string(); }, "file does not exist"},
        BadMusic{"Truncated", [](const std::string& good) { return good.substr(0, good.size() / 2); }, ""},
        BadMusic{"BitFlipped",
                 [](const std::string& good) {
                     std::string bad = good;
                     // Damage starts a third of the way in, so the headers at the front stay
                     // whole, the file opens and the decoder meets the bad bytes in mid-stream.
                     for (size_t i = bad.size() / 3; i < bad.size() / 2; i += 97)
                         bad[i] = static_cast<char>(bad[i] ^ 0x5A);
                     return bad;
                 },
                 ""},
        BadMusic{"HeaderOnly", [](const std::string& good) { return good.substr(0, 200); },
                 "couldn't open file"}),
    [](const ::testing::TestParamInfo<BadMusic>& info) { return info.param.name; });

TEST_F(MusicFixture, MissingFileIsLoggedAndGivesNoPreload) {
    EXPECT_EQ(MakeMusicTrackPreload("Music/missing"), nullptr);
    EXPECT_TRUE(test::LogHas("Attempt to load nonexistant music file \"Music/missing\""));
    EXPECT_EQ(StartIntroVideoSound("Music/missing"), nullptr);
    WriteTone("intro", 1);
    auto intro = StartIntroVideoSound("Music/intro");
    ASSERT_NE(intro, nullptr);
    // The track comes back with its buffer made, but nothing plays yet.
    EXPECT_TRUE(intro->HasBuffer());
    EXPECT_EQ(dsound::PlayingBufferCount(), 0u);
}

TEST_F(MusicFixture, WithoutDeviceATrackHasNoBufferAndIgnoresEveryCall) {
    AudioTakeDown();
    WriteTone("silent", 1);
    auto track = Track("silent");
    EXPECT_FALSE(track->HasBuffer());
    EXPECT_TRUE(test::LogHas("Audio OGG Error CreateSoundBuffer failed"));
    track->Start(true, 1);
    track->SetVolume(0.5f);
    track->Seek(0.5f);
    track->Refill(0.1f);
    track->Stop();
    EXPECT_EQ(track->Volume(), 1.0f);
}

TEST(MusicMemoryFile, SeeksClampAndReadsStopAtTheEnd) {
    auto* file = new MusicMemoryFile{std::vector<uint8_t>(100, 7), 0};
    EXPECT_EQ(MusicMemorySeek(file, -10, SEEK_END), 0);
    EXPECT_EQ(MusicMemoryTell(file), 90);
    EXPECT_EQ(MusicMemorySeek(file, 500, SEEK_CUR), 0);
    EXPECT_EQ(MusicMemoryTell(file), 100);
    EXPECT_EQ(MusicMemorySeek(file, -500, SEEK_SET), 0);
    EXPECT_EQ(MusicMemoryTell(file), 0);
    EXPECT_EQ(MusicMemorySeek(file, INT64_MIN, SEEK_END), 0);
    EXPECT_EQ(MusicMemoryTell(file), 0);
    EXPECT_EQ(MusicMemorySeek(file, 0, 7), -1);
    uint8_t bytes[64];
    EXPECT_EQ(MusicMemorySeek(file, 60, SEEK_SET), 0);
    // The result counts bytes, not items: 16 * 4 = 64 are asked for and 40 remain after position
    // 60.
    EXPECT_EQ(MusicMemoryRead(bytes, 16, 4, file), 40u);
    EXPECT_EQ(MusicMemoryRead(bytes, 16, 4, file), 0u);
    // The product of the two sizes wraps around in size_t; at the end of the data the answer must
    // still be 0.
    EXPECT_EQ(MusicMemoryRead(bytes, SIZE_MAX, SIZE_MAX, file), 0u);
    EXPECT_EQ(MusicMemoryClose(file), 0);
}

} // namespace
