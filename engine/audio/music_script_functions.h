// The script functions of the music channels (LoadMusic .. SetMusicVolume), which number channels 1 to 9.
#pragma once

#include <cstdint>
#include <optional>

class GMusicManager;
class LuaState;

// The manager index of a script channel number: 1 to 9 give 0 to 8; anything else (0, 10, negative,
// fractions that truncate out of range, NaN) gives none.
std::optional<uint32_t> MusicChannelFromScript(float number);

// How the functions reach the current scenario's music channels: the scenario installs a source when
// it exists; without one (or while it returns null) there is no music.
using CurrentMusicManagerSource = GMusicManager* (*)();
void SetCurrentMusicManagerSource(CurrentMusicManagerSource source);

// Registers the nine functions as globals of a script state (the main state and the interface's).
void RegisterMusicScriptFunctions(LuaState& state);
