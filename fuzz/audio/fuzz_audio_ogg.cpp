// Fuzzes opening and streaming a music file: arbitrary bytes as an Ogg Vorbis file, made into a track
// that loops, seeks and refills under the virtual clock.
#include "audio/music_track.h"
#include "audio/music_track_preload.h"
#include "dsound/dsound_virtual_device.h"
#include "fuzz_audio_setup.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUpAudioForFuzzing();
    if (!ready) return 0;
    if (FILE* file = std::fopen("fuzz.ogg", "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    auto track = MakeMusicTrack(std::make_shared<GMusicTrackPreload>("fuzz.ogg"));
    track->Start(true, 0.5f);
    for (int update = 0; update < 8; ++update) {
        dsound::AdvanceClockSeconds(2.0);
        track->Refill(2.0f);
        if (update == 3) track->Seek(1.0f);
    }
    return 0;
}
