// Fuzzes a sound effect's WAV loading with arbitrary bytes, then plays what loaded and mixes it.
#include "audio/sound_effect.h"
#include "dsound/dsound_virtual_device.h"
#include "fuzz_audio_setup.h"
#include "stx/memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = SetUpAudioForFuzzing();
    if (!ready || size > (1u << 24)) return 0;
    stx::memfile::reader reader(data, static_cast<uint32_t>(size));
    GSoundEffect effect(Audio().device, "Sound/fuzz", 2);
    if (effect.Load(reader)) {
        effect.Play(10, 0, 10);
        effect.Play(-10, 0, 0);
        dsound::AdvanceClock(512);
    }
    return 0;
}
