// The registry of sound effects by name, with use counts, deferred loading and per-name voice limits.
#pragma once

#include "audio/sound_effect.h"
#include "base/engine_global.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The registry's state; one engine-wide instance (engine_globals.h), used on the main thread only.
struct SoundEffectRegistry {
    IDirectSound8* device = nullptr;
    std::map<std::string, std::shared_ptr<GSoundEffect>> effects;
    bool deferred = false;
    // Percentages of the capability list by effect name; applied to an effect when it is registered,
    // since the list runs at set-up, before any effect exists.
    std::map<std::string, int32_t> capabilityPercents;
};

class GSoundEffectManager {
public:
    // Binds to the audio device, empties the registry and the capability list, clears deferred loading.
    static void Init();
    // Releases every effect and empties the registry; logs "Sfx's Destroyed".
    static void DestroyAll();
    // The effect of that name (a resource path without extension), registering it when its WAV file
    // exists; null otherwise.
    static GSoundEffect* Get(const std::string& name);
    // One more user; the first use opens the WAV file and loads it unless loading is deferred.
    static GSoundEffect* AddRef(GSoundEffect* effect);
    // One user fewer, never below 0; the buffer stays until the next Flush.
    static void Release(GSoundEffect* effect);
    // Ends deferred loading, unloads effects without users, loads those with users, gives back idle voices.
    static void Flush();
    static void SetDeferred(bool deferred);
    static bool Deferred();
    static size_t Count();
};

// Sets the voice limit of the named effect to ceil(MaxEffectPlay x percent / 100), now or when it registers.
void AddAudioCapability(const std::string& name, int32_t percent);

extern EngineGlobal<SoundEffectRegistry> sound_effect_registry;
