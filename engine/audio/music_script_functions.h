// The script functions of the music channels (LoadMusic .. SetMusicVolume), which number channels 1 to 9.
#pragma once

#include "base/engine_service.h"
#include "script/library_registry.h"

#include <cstdint>
#include <optional>
#include <span>

class GMusicManager;
class LuaState;

// The manager index of a script channel number: 1 to 9 give 0 to 8; anything else (0, 10, negative,
// fractions that truncate out of range, NaN) gives none.
std::optional<uint32_t> MusicChannelFromScript(float number);

// Where the functions find the current scenario's music channels; the scenario provides it.
class MusicChannelSource {
public:
    virtual ~MusicChannelSource() = default;
    // Null when there is no music.
    virtual GMusicManager* CurrentMusic() = 0;
};

// Empty (no music) while nothing provides the source.
extern EngineService<MusicChannelSource> music_channel_source;

// Registers the nine functions as globals of a script state (the main state and the interface's).
void RegisterMusicScriptFunctions(LuaState& state);
// The nine functions in their order: PlayMusic, LoadMusic, LengthMusic, UnloadMusic, IsPlayingMusic,
// PauseMusic, SeekMusic, GetMusicVolume, SetMusicVolume.
std::span<const LuaLibraryFunction> MusicScriptFunctions();
