// Music tests: tone files written into the test folder, a clock that runs the track as frames would,
// and what the virtual card played, as 16-bit samples.
#pragma once

#include "audio/music_track.h"
#include "audio/music_track_preload.h"
#include "audio_fixture.h"
#include "support/ogg_tone.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace test {

constexpr long MusicRate = 22050;
constexpr uint32_t FramesPerUpdate = 2205; // a tenth of a second

// Runs the clock a tenth of a second at a time, calls update after each step and keeps what was
// heard on the left (music is mono here, so both sides are alike).
class Listening {
public:
    void Run(int updates, const std::function<void()>& update) {
        for (int i = 0; i < updates; ++i) {
            dsound::AdvanceClock(FramesPerUpdate);
            const std::vector<float> heard = dsound::OutputTail(FramesPerUpdate);
            for (size_t f = 0; f < heard.size(); f += 2)
                played.push_back(static_cast<int16_t>(std::lround(heard[f] * 32768.0f)));
            update();
        }
    }
    std::vector<int16_t> played;
};

// The index of the first sample where played and expected differ over count samples, or -1.
inline long FirstDifference(const std::vector<int16_t>& played, size_t at,
                            const std::vector<int16_t>& expected, size_t from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (at + i >= played.size() || from + i >= expected.size()) return static_cast<long>(i);
        if (played[at + i] != expected[from + i]) return static_cast<long>(i);
    }
    return -1;
}

// Where expected[from, from + count) starts again in played at or after at, after at most maxGap silent
// samples; -1 when it does not.
inline long FindAfterGap(const std::vector<int16_t>& played, size_t at, const std::vector<int16_t>& expected,
                         size_t from, size_t count, size_t maxGap) {
    for (size_t gap = 0; gap <= maxGap && at + gap < played.size(); ++gap) {
        if (FirstDifference(played, at + gap, expected, from, count) < 0) return static_cast<long>(at + gap);
        if (played[at + gap] != 0) return -1;
    }
    return -1;
}

class MusicFixture : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        ASSERT_TRUE(SetUpAudio());
    }
    // Writes Music/<name>.ogg, a mono tone of the given seconds, and returns its bytes.
    std::string WriteTone(const std::string& name, double seconds) {
        const std::string bytes = EncodeToneOgg(seconds, 1, MusicRate);
        WriteResource("Music/" + name + ".ogg", bytes);
        return bytes;
    }
    std::shared_ptr<GMusicTrack> Track(const std::string& name) {
        return MakeMusicTrack(MakeMusicTrackPreload("Music/" + name));
    }
    static LONG BufferVolume(const GMusicTrack& track) {
        LONG volume = 1;
        track.Buffer()->GetVolume(&volume);
        return volume;
    }
};

} // namespace test
