// The engine-wide audio state: the DirectSound device, its primary buffer and the 3-D listener.
#pragma once

#include "base/engine_global.h"
#include "dsound/dsound.h"

#include <array>
#include <cstdint>

// Used on the main thread only (set-up, take-down, the camera, the interface's settings).
struct AudioState {
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* primaryBuffer = nullptr;
    IDirectSound3DListener* listener = nullptr;
    float distanceFactor = 32.0f;
    float minDistance = 1600.0f;
    float maxDistance = 6400.0f;
    std::array<float, 3> cachedPosition{0, 0, 0};
    std::array<float, 6> cachedOrientation{1, 0, 0, 0, 0, 1};
    DS3DLISTENER listenerRecord{};
    int32_t maxEffectPlays = 6;
    DSCAPS capabilities{};

    AudioState() = default;
    AudioState(const AudioState&) = delete;
    AudioState& operator=(const AudioState&) = delete;
    // Releases what a missing take-down left behind.
    ~AudioState();
};

// Built and destroyed with the other engine globals (engine_globals.h).
AudioState& Audio();

// False when the device, the primary buffer or the listener cannot be made; the engine then runs silent.
bool AudioSetUp(HWND window, int32_t maxEffectPlays, float distanceFactor, float minDistance,
                float maxDistance, float rollOffFactor);
void AudioTakeDown();
// Writes "AudioCaps.txt" in the working folder from the device's capabilities; a file that cannot be
// written is logged and skipped.
void AudioWriteCaps();
// Also forgets the cached listener placement, so the next camera update is sent again.
void AudioApplyListenerSettings(float distanceFactor, float minDistance, float maxDistance,
                                float rollOffFactor);
void AudioSetListenerPosition(float x, float y, float z);
void AudioSetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                 float topZ);

extern EngineGlobal<AudioState> audio_state;
