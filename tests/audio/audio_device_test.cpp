// Audio set-up and take-down, the capability file, and the listener with its caches.
#include "audio_fixture.h"

#include <cmath>
#include <limits>

namespace {

using test::AudioFixture;

// Runs audio set-up, the listener calls and take-down against a virtual DirectSound card, then
// reads the outcome from the shared Audio() state, the log files and the card's own listener
// record. Faults have to be chosen before SetUpAudio, because set-up is where they take effect.
// ListenerChangeCount, sampled before and after a call, tells whether a listener change reached
// the card or was held back by the cached placement.
TEST_F(AudioFixture, SetUpMakesDeviceListenerAndWritesTheCapabilityFile) {
    ASSERT_TRUE(SetUpAudio());
    EXPECT_NE(Audio().device, nullptr);
    EXPECT_NE(Audio().primaryBuffer, nullptr);
    EXPECT_NE(Audio().listener, nullptr);

    const std::vector<std::string> caps = test::LogLines("AudioCaps.txt");
    // An assertion, not an expectation: the indices below go up to 30 and would read past the end
    // of a shorter list.
    ASSERT_EQ(caps.size(), 31u);
    EXPECT_EQ(caps[0], "DSCAPS_CERTIFIED No");
    EXPECT_EQ(caps[1], "DSCAPS_CONTINUOUSRATE Yes");
    EXPECT_EQ(caps[10], "DSCAPS_SECONDARYSTEREO Yes");
    EXPECT_EQ(caps[11], "MinSecondarySampleRate 100");
    EXPECT_EQ(caps[12], "MaxSecondarySampleRate 200000");
    EXPECT_EQ(caps[13], "PrimaryBuffers 1");
    EXPECT_EQ(caps[30], "PlayCpuOverheadSwBuffers 0");

    // The listener record of set-up: front (0, 0, 1), top (0, 1, 0), the distance and roll-off factors.
    const DS3DLISTENER listener = dsound::CurrentListener();
    EXPECT_EQ(listener.vOrientFront.z, 1.0f);
    EXPECT_EQ(listener.vOrientTop.y, 1.0f);
    EXPECT_EQ(listener.flDistanceFactor, 32.0f);
    EXPECT_EQ(listener.flRolloffFactor, 1.0f);

    AudioTakeDown();
    EXPECT_EQ(Audio().device, nullptr);
    EXPECT_EQ(Audio().listener, nullptr);
    EXPECT_TRUE(test::LogHas("Sfx's Destroyed"));
}

TEST_F(AudioFixture, CapabilityFileIsWrittenAnewAtEverySetUp) {
    // Appending would show in the count: two old lines and two set-ups of 31 lines would give 64,
    // not 31.
    test::WriteFile("AudioCaps.txt", "old contents\nmore\n");
    ASSERT_TRUE(SetUpAudio());
    AudioTakeDown();
    ASSERT_TRUE(SetUpAudio());
    EXPECT_EQ(test::LogLines("AudioCaps.txt").size(), 31u);
}

struct SetUpFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*fault)(dsound::VirtualDeviceFaults&);
    const char* line;
    // What SetUpAudio returns, and also whether the device and the listener exist afterwards.
    bool result;
};

class AudioSetUpFailure : public AudioFixture, public ::testing::WithParamInterface<SetUpFailure> {};

TEST_P(AudioSetUpFailure, LogsItsLineAndTakesTheDeviceDownWhenItMust) {
    const SetUpFailure& failure = GetParam();
    SetFaults(failure.fault);
    EXPECT_EQ(SetUpAudio(), failure.result);
    EXPECT_TRUE(test::LogHas(failure.line));
    EXPECT_EQ(Audio().device != nullptr, failure.result);
    EXPECT_EQ(Audio().listener != nullptr, failure.result);
}

// CooperativeLevel is the one row that expects true: its failure is logged, yet set-up goes on and
// keeps device and listener. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, AudioSetUpFailure,
    ::testing::Values(SetUpFailure{"NoDevice", [](dsound::VirtualDeviceFaults& f) { f.noDevice = true; },
                                   "Audio Error DirectSoundCreate8 failed", false},
                      SetUpFailure{"CooperativeLevel",
                                   [](dsound::VirtualDeviceFaults& f) { f.cooperativeLevel = true; },
                                   "Audio Error SetCooperativeLevel failed", true},
                      SetUpFailure{"PrimaryBuffer",
                                   [](dsound::VirtualDeviceFaults& f) { f.primaryBuffer = true; },
                                   "Audio Error Could not get Primary Buffer", false},
                      SetUpFailure{"Listener", [](dsound::VirtualDeviceFaults& f) { f.listener = true; },
                                   "Audio Error Could not create 3D Listener", false}),
    [](const ::testing::TestParamInfo<SetUpFailure>& info) { return info.param.name; });

TEST_F(AudioFixture, WithoutDeviceEveryCallIsHarmless) {
    SetFaults([](dsound::VirtualDeviceFaults& f) { f.noDevice = true; });
    EXPECT_FALSE(SetUpAudio());
    AudioSetListenerPosition(1, 2, 3);
    AudioSetListenerOrientation(0, 0, 1, 0, 1, 0);
    // The cache takes the new position even though there is no listener to send it to.
    EXPECT_EQ(Audio().cachedPosition[0], 1.0f);
    AudioApplyListenerSettings(10, 100, 200, 2);
    AudioWriteCaps();
    AudioTakeDown();
    // A second take-down finds everything already released and must cope with that.
    AudioTakeDown();
    EXPECT_EQ(dsound::ListenerChangeCount(), 0u);
}

TEST_F(AudioFixture, StillCameraSendsNoListenerCallAfterTheFirstFrame) {
    ASSERT_TRUE(SetUpAudio());
    const uint64_t before = dsound::ListenerChangeCount();
    for (int frame = 0; frame < 5; ++frame) {
        AudioSetListenerPosition(100, 200, 300);
        AudioSetListenerOrientation(0, 0, 1, 0, 1, 0);
    }
    // Ten calls, two changes: the first frame sends one position and one orientation, and the
    // other four frames repeat the cached values.
    EXPECT_EQ(dsound::ListenerChangeCount(), before + 2);
    const DS3DLISTENER listener = dsound::CurrentListener();
    EXPECT_EQ(listener.vPosition.x, 100.0f);
    EXPECT_EQ(listener.vPosition.z, 300.0f);
}

TEST_F(AudioFixture, FirstOrientationEqualToTheSetUpCacheIsNotSent) {
    ASSERT_TRUE(SetUpAudio());
    const uint64_t before = dsound::ListenerChangeCount();
    // Set-up leaves front (1, 0, 0) and top (0, 0, 1) in the cache while the card holds front (0,
    // 0, 1). This call matches the cache, so the card keeps its own orientation, as the last check
    // shows.
    AudioSetListenerOrientation(1, 0, 0, 0, 0, 1);
    AudioSetListenerPosition(0, 0, 0);
    EXPECT_EQ(dsound::ListenerChangeCount(), before);
    EXPECT_EQ(dsound::CurrentListener().vOrientFront.z, 1.0f);
}

TEST_F(AudioFixture, NaNPositionAlwaysCountsAsAChange) {
    ASSERT_TRUE(SetUpAudio());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioSetListenerPosition(nan, 0, 0);
    EXPECT_TRUE(std::isnan(Audio().cachedPosition[0]));
    // Sampled after the NaN call, so the one change counted is the move to 5. A test such as |new
    // - old| > limit is false for NaN and would leave the listener stuck there.
    const uint64_t before = dsound::ListenerChangeCount();
    AudioSetListenerPosition(5, 0, 0);
    EXPECT_EQ(dsound::ListenerChangeCount(), before + 1);
}

// Applying the settings puts the listener back at the origin; the camera's next update must reach it.
TEST_F(AudioFixture, ApplyingSettingsForgetsTheCachedPlacement) {
    ASSERT_TRUE(SetUpAudio());
    AudioSetListenerPosition(100, 200, 300);
    AudioSetListenerOrientation(1, 0, 0, 0, 1, 0);
    AudioApplyListenerSettings(16, 800, 3200, 2);
    DS3DLISTENER listener = dsound::CurrentListener();
    EXPECT_EQ(listener.vPosition.x, 0.0f);
    EXPECT_EQ(listener.flRolloffFactor, 2.0f);
    EXPECT_EQ(Audio().minDistance, 800.0f);
    EXPECT_EQ(Audio().maxDistance, 3200.0f);

    // The same values as before the settings were applied. If the cache still held them, both
    // calls would be dropped and the listener would stay at the origin.
    AudioSetListenerPosition(100, 200, 300);
    AudioSetListenerOrientation(1, 0, 0, 0, 1, 0);
    listener = dsound::CurrentListener();
    EXPECT_EQ(listener.vPosition.x, 100.0f);
    EXPECT_EQ(listener.vOrientFront.x, 1.0f);
}

} // namespace
