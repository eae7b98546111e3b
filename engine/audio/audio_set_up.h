// The audio step of engine set-up: the device with the player's voice limit, then the per-effect
// voice limits of "Resource/AudioCapList.dat".
#pragma once

#include "dsound/dsound_types.h"

#include <string>

// The listener settings that set-up passes on to the device.
struct AudioListenerSettings {
    float distanceFactor = 32.0f;
    float minDistance = 1600.0f;
    float maxDistance = 6400.0f;
    float rollOffFactor = 1.0f;
};

// Reads the voice limit "MaxEffectPlay" from the local saved data (6, then stored, when missing),
// makes the device (the game runs silent when it cannot) and runs the capability list.
void SetUpAudio(HWND window, const AudioListenerSettings& listener);

// Runs a capability list's text under chunkName in a state whose only global is cap (effect name,
// percent); a failing script is reported like any other and leaves what it set before the failure.
void RunAudioCapabilityList(const std::string& text, const char* chunkName);
