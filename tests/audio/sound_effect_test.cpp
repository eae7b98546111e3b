// Sound effects: the WAV checks, voices and their limits, the registry's use counts and flushes, the
// capability list, and the level of the mix at a known volume and distance.
#include "audio/sound_effect_manager.h"
#include "audio_fixture.h"
#include "support/memory_reader.h"

#include <cmath>

namespace {

using test::AudioFixture;
using test::WavFields;

// Loads bytes as the effect "Sound/test" and returns whether a master buffer came of it.
bool LoadEffect(const std::string& bytes) {
    // The effect is local, so its buffers go with it on return. Callers can then count live
    // buffers to see whether a load left one behind.
    GSoundEffect effect(Audio().device, "Sound/test", 6);
    test::MemoryReader reader(bytes);
    return effect.Load(reader);
}

struct BadWav {
    const char* name;
    std::string bytes;
    std::string line;
};

// Starts from the default fields, which make a valid file, and applies one change, so that a case
// fails for the reason it names.
WavFields With(void (*change)(WavFields&)) {
    WavFields fields;
    change(fields);
    return fields;
}

std::vector<BadWav> BadWavs() {
    const std::string prefix = "Audio Wav Error \"Sound/test\" ";
    std::string truncated = test::MakeWav({});
    // The header still announces 4410 bytes of data while only 4310 are left, which is the
    // mismatch the log line reports.
    truncated.resize(truncated.size() - 100);
    // Some cases also pin the order of the checks. OversizedData announces 4294967280 bytes, which
    // is beyond both the limit and the file, and the limit is what gets reported. In the messages
    // the expected tags read backwards, 'FFIR' for RIFF, while the tag found is printed in file
    // order.
    return {
        {"Stereo3D", test::MakeWav(With([](WavFields& s) { s.channels = 2; })),
         prefix + "3d sounds can not be stereo"},
        {"ListChunkBeforeData", test::MakeWav(With([](WavFields& s) { s.listChunk = true; })),
         prefix + "FileHeader.data.header=LIST not 'atad'"},
        {"Riff", test::MakeWav(With([](WavFields& s) { s.riff = "RIFX"; })),
         prefix + "FileHeader.header=RIFX not 'FFIR'"},
        {"Wave", test::MakeWav(With([](WavFields& s) { s.wave = "AVI "; })),
         prefix + "FileHeader.format=AVI  not 'EVAW'"},
        {"Fmt", test::MakeWav(With([](WavFields& s) { s.fmt = "junk"; })),
         prefix + "FileHeader.fmt.header=junk not ' tmf'"},
        {"Compressed", test::MakeWav(With([](WavFields& s) { s.format = 2; })),
         prefix + "compression not supported format=2"},
        {"BlockAlign", test::MakeWav(With([](WavFields& s) { s.blockAlign = 4; })),
         prefix + "file integrity check possible causes not PCM data channels*bitsPerSample/8!=blockAlign"},
        {"TruncatedData", truncated, prefix + "data size=4410 beyond the 4310 bytes left in the file"},
        {"OversizedData", test::MakeWav(With([](WavFields& s) { s.dataSize = 0xFFFFFFF0; })),
         prefix + "data size=4294967280 above the limit of 67108864"},
        {"NoData", test::MakeWav(With([](WavFields& s) { s.samples.clear(); })),
         prefix + "data size=0 holds no sample"},
        {"Bits24", test::MakeWav(With([](WavFields& s) {
             // The file has no data either, yet the log must name the depth: the format is checked
             // before the data size.
             s.bits = 24;
             s.samples.clear();
             s.dataSize = 0;
         })),
         prefix + "unsupported bitsPerSample=24"},
        {"ChannelsZero", test::MakeWav(With([](WavFields& s) { s.channels = 0; })),
         prefix + "unsupported channels=0"},
        {"RateZero", test::MakeWav(With([](WavFields& s) { s.rate = 0; })),
         prefix + "unsupported sampleRate=0"},
        {"ShortHeader", std::string("RIFF\x10\0\0\0WAVE", 12),
         prefix + "file is shorter than its 44-byte header"},
        {"EmptyFile", "", prefix + "file is shorter than its 44-byte header"},
    };
}

class BadWavFile : public AudioFixture, public ::testing::WithParamInterface<BadWav> {};

TEST_P(BadWavFile, IsRefusedWithItsLogLine) {
    ASSERT_TRUE(SetUpAudio());
    EXPECT_FALSE(LoadEffect(GetParam().bytes));
    EXPECT_TRUE(test::LogHas(GetParam().line)) << "expected: " << GetParam().line;
    // A refused file must leave no buffer behind.
    EXPECT_EQ(dsound::LiveBufferCount(), 0u);
}

// The list is built while the tests are registered, before a fixture has run, so BadWavs may use
// neither the device nor files on disk.
INSTANTIATE_TEST_SUITE_P(Headers, BadWavFile, ::testing::ValuesIn(BadWavs()),
                         [](const ::testing::TestParamInfo<BadWav>& info) { return info.param.name; });

TEST_F(AudioFixture, GoodWavFilesOfEachDepthLoad) {
    ASSERT_TRUE(SetUpAudio());
    EXPECT_TRUE(LoadEffect(test::MakeWav({})));
    EXPECT_TRUE(LoadEffect(test::MakeWav(With([](WavFields& s) { s.bits = 8; }))));
}

TEST_F(AudioFixture, WithoutDeviceLoadingFailsAtBufferCreation) {
    // The fault must be set before SetUpAudio, which then finds no device. The WAV itself is good,
    // so loading gets through the header checks and fails only when it asks for a buffer.
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.noDevice = true; });
    EXPECT_FALSE(SetUpAudio());
    EXPECT_FALSE(LoadEffect(test::MakeWav({})));
    EXPECT_TRUE(test::LogHas("Audio Wav Error \"Sound/test\" CreateSoundBuffer failed"));
}

TEST_F(AudioFixture, LockAndUnlockFailuresAreLogged) {
    ASSERT_TRUE(SetUpAudio());
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.lock = true; });
    EXPECT_FALSE(LoadEffect(test::MakeWav({})));
    EXPECT_TRUE(test::LogHas("Audio Wav Error \"Sound/test\" Lock failed"));
    EXPECT_EQ(dsound::LiveBufferCount(), 0u);
    // SetFaults starts from a device without faults, so the lock fault set above is gone;
    // otherwise loading would never reach Unlock.
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.unlock = true; });
    EXPECT_FALSE(LoadEffect(test::MakeWav({})));
    EXPECT_TRUE(test::LogHas("Audio Wav Error \"Sound/test\" Unlock failed"));
}

class EffectFixture : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        // A tenth of a second at half of full scale.
        test::WriteResource("Sound/boom.wav", test::MakeWav({}));
        ASSERT_TRUE(SetUpAudio());
    }
    // Get registers the effect but neither counts a use nor reads the samples. AddRef does both,
    // so a test that needs the master buffer passes this result through AddRef.
    GSoundEffect* Boom() { return GSoundEffectManager::Get("Sound/boom"); }
};

TEST_F(EffectFixture, VoicesStartWithTheMasterAndStopAtMaxPlays) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->HasMaster());
    effect->Play(0, 0, 0);
    ASSERT_EQ(effect->VoiceCount(), 1u);
    // The first voice plays the master buffer itself; later voices get duplicates of it.
    EXPECT_EQ(effect->Voices()[0].buffer, effect->Master());
    effect->Play(0, 0, 0);
    ASSERT_EQ(effect->VoiceCount(), 2u);
    EXPECT_NE(effect->Voices()[1].buffer, effect->Master());
    // Two voices and five more plays make seven requests against a limit of six, so the last one
    // is dropped.
    for (int i = 0; i < 5; ++i)
        effect->Play(0, 0, 0);
    EXPECT_EQ(effect->VoiceCount(), 6u);
    EXPECT_EQ(dsound::PlayingBufferCount(), 6u);
    EXPECT_TRUE(effect->IsPlaying());

    // The sounds end after a tenth of a second; the next play reuses the first voice.
    dsound::AdvanceClockSeconds(0.2);
    EXPECT_FALSE(effect->IsPlaying());
    effect->Play(0, 0, 0);
    // Ended voices stay in the list and are used again, so the count does not grow.
    EXPECT_EQ(effect->VoiceCount(), 6u);
    EXPECT_TRUE(effect->Voices()[0].IsPlaying());
    EXPECT_FALSE(effect->Voices()[1].IsPlaying());
}

TEST_F(EffectFixture, FailedDuplicateIsLoggedAndPlaysNothing) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    effect->Play(0, 0, 0);
    // The first play needs no duplicate, as it uses the master, so the fault takes effect only
    // from the second one.
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.duplicate = true; });
    effect->Play(0, 0, 0);
    EXPECT_EQ(effect->VoiceCount(), 1u);
    EXPECT_TRUE(test::LogHas("Audio Wav Error \"Sound/boom\" DuplicateSoundBuffer failed"));
}

TEST_F(EffectFixture, MissingFileIsNeverRegistered) {
    EXPECT_EQ(GSoundEffectManager::Get("Sound/missing"), nullptr);
    // Asked twice to show that the first failure left no entry for the second call to find.
    EXPECT_EQ(GSoundEffectManager::Get("Sound/missing"), nullptr);
    EXPECT_EQ(GSoundEffectManager::Count(), 0u);
    // Null passes through, so the result of a failed Get can be handed straight to AddRef.
    EXPECT_EQ(GSoundEffectManager::AddRef(nullptr), nullptr);
    EXPECT_EQ(Boom(), Boom());
    EXPECT_EQ(GSoundEffectManager::Count(), 1u);
}

TEST_F(EffectFixture, UnusedEffectKeepsItsBufferUntilFlushAndReloadsOnNextUse) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    GSoundEffectManager::AddRef(effect);
    EXPECT_EQ(effect->useCount, 2u);
    GSoundEffectManager::Release(effect);
    GSoundEffectManager::Release(effect);
    // One release more than there were uses: the unsigned count must stay at 0 and not wrap
    // around.
    GSoundEffectManager::Release(effect);
    EXPECT_EQ(effect->useCount, 0u);
    EXPECT_TRUE(effect->HasMaster());
    GSoundEffectManager::Flush();
    EXPECT_FALSE(effect->HasMaster());
    // Flush freed the buffer but kept the registered effect, so the old pointer is still valid and
    // a new first use loads the file again.
    GSoundEffectManager::AddRef(effect);
    EXPECT_TRUE(effect->HasMaster());
}

TEST_F(EffectFixture, DeferredLoadingWaitsForTheFlush) {
    GSoundEffectManager::SetDeferred(true);
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    // The use is counted but nothing is loaded. Flush then loads the effects in use that lack a
    // master and switches deferral off.
    EXPECT_FALSE(effect->HasMaster());
    GSoundEffectManager::Flush();
    EXPECT_FALSE(GSoundEffectManager::Deferred());
    EXPECT_TRUE(effect->HasMaster());
}

TEST_F(EffectFixture, FileGoneAtFirstUseIsLoggedAndRetriedAtFlush) {
    GSoundEffect* effect = Boom();
    std::filesystem::remove("Sound/boom.wav");
    GSoundEffectManager::AddRef(effect);
    // The use counts although loading failed; that count is what makes the flush try the file
    // again.
    EXPECT_EQ(effect->useCount, 1u);
    EXPECT_TRUE(test::LogHas("SoundEffect File Load Error \"Sound/boom\""));
    test::WriteResource("Sound/boom.wav", test::MakeWav({}));
    GSoundEffectManager::Flush();
    EXPECT_TRUE(effect->HasMaster());
}

TEST_F(EffectFixture, FlushGivesBackOneIdleVoiceAtATime) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    for (int i = 0; i < 3; ++i)
        effect->Play(0, 0, 0);
    // The sounds last a tenth of a second, so all three voices are idle by now and could be given
    // back.
    dsound::AdvanceClockSeconds(0.2);
    GSoundEffectManager::Flush();
    EXPECT_EQ(effect->VoiceCount(), 2u);
    GSoundEffectManager::Flush();
    EXPECT_EQ(effect->VoiceCount(), 1u);
}

TEST_F(EffectFixture, CapabilityPercentsSetMaxPlaysBeforeOrAfterRegistration) {
    // The list runs at set-up, before any effect exists; its percentages wait for the effect.
    AddAudioCapability("Sound/boom", 50);
    AddAudioCapability("Sound/other", 10);
    // The percentage applies to the full limit of 6: 50 percent gives 3.
    EXPECT_EQ(Boom()->maxPlays, 3);
    test::WriteResource("Sound/other.wav", test::MakeWav({}));
    // 10 percent of 6 is 0.6, which becomes 1 so that the effect can still be heard.
    EXPECT_EQ(GSoundEffectManager::Get("Sound/other")->maxPlays, 1);
    AddAudioCapability("Sound/boom", 100);
    EXPECT_EQ(Boom()->maxPlays, 6);
}

// A mono tone at half of full scale, heard from straight ahead at twice the minimum distance:
// inverse-distance attenuation with roll-off 1 halves it, and both ears hear the same.
TEST_F(EffectFixture, MixLevelFollowsDistanceAndPosition) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    effect->Play(0, 0, 3200);
    dsound::AdvanceClock(1000);
    std::vector<float> out = dsound::OutputTail(1000);
    EXPECT_NEAR(out[0], 0.25f, 1e-5f);
    EXPECT_NEAR(out[1], 0.25f, 1e-5f);
    // Samples are interleaved left and right, so index 1998 is the left sample of the last of the
    // 1000 frames.
    EXPECT_NEAR(out[1998], 0.25f, 1e-5f);

    // Inside the minimum distance: full level; off to the right: only the right ear.
    dsound::AdvanceClockSeconds(0.2);
    effect->Play(0, 0, 800);
    dsound::AdvanceClock(100);
    out = dsound::OutputTail(1);
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);
    // The earlier voice has to end first, or its level would add to the mix measured next.
    dsound::AdvanceClockSeconds(0.2);
    // At exactly the minimum distance of 1600 there is no attenuation yet, so the right ear gets
    // the full 0.5.
    effect->Play(1600, 0, 0);
    dsound::AdvanceClock(100);
    out = dsound::OutputTail(1);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.5f, 1e-5f);

    // Beyond the maximum distance the voice is muted.
    dsound::AdvanceClockSeconds(0.2);
    effect->Play(0, 0, 7000);
    dsound::AdvanceClock(100);
    out = dsound::OutputTail(1);
    // Exactly zero, because attenuation alone would still leave 0.5 * 1600 / 7000, about 0.11.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
}

TEST_F(EffectFixture, ListenerMovesTheHeardLevel) {
    GSoundEffect* effect = GSoundEffectManager::AddRef(Boom());
    // The distance counts from the listener: 3200 - (-3200) = 6400. That is a gain of 0.25 on a
    // tone of 0.5, half of what is heard from the origin.
    AudioSetListenerPosition(0, 0, -3200);
    effect->Play(0, 0, 3200);
    dsound::AdvanceClock(10);
    // 6400 away: 1600 / (1600 + 4800).
    EXPECT_NEAR(dsound::OutputTail(1)[0], 0.125f, 1e-5f);
}

} // namespace
