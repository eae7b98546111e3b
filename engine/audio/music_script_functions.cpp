// The music script functions: argument checks, channel numbers checked in every function, and the
// music lock held around every call into the manager.
#include "audio/music_script_functions.h"

#include "audio/music_manager.h"
#include "core/engine_globals.h"
#include "script/state.h"

#include <atomic>
#include <cmath>
#include <string>

namespace {

std::atomic<CurrentMusicManagerSource> currentSource{nullptr};

GMusicManager* CurrentMusic() {
    const CurrentMusicManagerSource source = currentSource.load();
    return source ? source() : nullptr;
}

float NumberArgument(LuaState* state, int slot) {
    const LuaValue value = state->ValueAt(slot + 1);
    if (!value.IsNumber()) state->ArgTypeError(slot, slot + 1, "Number");
    return value.AsNumber();
}

std::string StringArgument(LuaState* state, int slot) {
    if (!state->IsString(slot + 1)) state->ArgTypeError(slot, slot + 1, "String");
    return state->ToString(slot + 1);
}

bool BooleanArgument(LuaState* state, int slot) {
    if (!state->IsBoolean(slot + 1)) state->ArgTypeError(slot, slot + 1, "Boolean");
    return state->ToBoolean(slot + 1);
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Calls call (manager, channel index) under the music lock when there is music and the script's
// channel number is 1 to 9.
template <class Call> void OnChannel(float number, Call&& call) {
    const std::optional<uint32_t> channel = MusicChannelFromScript(number);
    Guard guard(*music_lock);
    GMusicManager* music = CurrentMusic();
    if (music && channel) call(*music, *channel);
}

int LoadMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = NumberArgument(state, 0);
    const std::string name = StringArgument(state, 1);
    float length = 0;
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { length = music.Load(channel, name); });
    return state->PushNumber(length), 1;
}

int UnloadMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    OnChannel(NumberArgument(state, 0),
              [](GMusicManager& music, uint32_t channel) { music.Unload(channel); });
    return 0;
}

// A name asks the file; a number the channel's kept length, the number clamped to 1 .. 9.
int LengthMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    if (state->IsString(1)) return state->PushNumber(GMusicManager::GetLength(state->ToString(1))), 1;
    const float number = NumberArgument(state, 0);
    const float clamped = std::isnan(number) ? 1.0f : std::fmin(std::fmax(number, 1.0f), 9.0f);
    float length = 0;
    OnChannel(clamped, [&](GMusicManager& music, uint32_t channel) { length = music.Length(channel); });
    return state->PushNumber(length), 1;
}

int PlayMusic(LuaState* state) {
    state->CheckArgCount(3, 3);
    const float number = NumberArgument(state, 0);
    const bool loop = BooleanArgument(state, 1);
    const float start = NumberArgument(state, 2);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Play(channel, loop, 0, start); });
    return 0;
}

int IsPlayingMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    bool playing = false;
    OnChannel(NumberArgument(state, 0),
              [&](GMusicManager& music, uint32_t channel) { playing = music.IsPlaying(channel); });
    return state->PushBoolean(playing), 1;
}

int PauseMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = NumberArgument(state, 0);
    const float fade = NumberArgument(state, 1);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Pause(channel, fade); });
    return 0;
}

int SeekMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = NumberArgument(state, 0);
    const float position = NumberArgument(state, 1);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Seek(channel, position); });
    return 0;
}

// Without a scenario: nil; a channel outside 1 .. 9: 0.
template <class Call> int VolumeResult(LuaState* state, float number, Call&& call) {
    float volume = 0;
    bool scenario = false;
    {
        Guard guard(*music_lock);
        scenario = CurrentMusic() != nullptr;
        OnChannel(number, [&](GMusicManager& music, uint32_t channel) { volume = call(music, channel); });
    }
    if (!scenario) return state->PushNil(), 1;
    return state->PushNumber(volume), 1;
}

int GetMusicVolume(LuaState* state) {
    state->CheckArgCount(1, 1);
    return VolumeResult(state, NumberArgument(state, 0),
                        [](GMusicManager& music, uint32_t channel) { return music.Volume(channel); });
}

int SetMusicVolume(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = NumberArgument(state, 0);
    const float volume = NumberArgument(state, 1);
    return VolumeResult(state, number, [&](GMusicManager& music, uint32_t channel) {
        return music.SetVolume(channel, volume);
    });
}

} // namespace

std::optional<uint32_t> MusicChannelFromScript(float number) {
    if (!(number >= 1.0f && number < 10.0f)) return std::nullopt;
    return static_cast<uint32_t>(number) - 1;
}

void SetCurrentMusicManagerSource(CurrentMusicManagerSource source) {
    currentSource.store(source);
}

void RegisterMusicScriptFunctions(LuaState& state) {
    state.RegisterGlobalFunction("PlayMusic", &PlayMusic);
    state.RegisterGlobalFunction("LoadMusic", &LoadMusic);
    state.RegisterGlobalFunction("LengthMusic", &LengthMusic);
    state.RegisterGlobalFunction("UnloadMusic", &UnloadMusic);
    state.RegisterGlobalFunction("IsPlayingMusic", &IsPlayingMusic);
    state.RegisterGlobalFunction("PauseMusic", &PauseMusic);
    state.RegisterGlobalFunction("SeekMusic", &SeekMusic);
    state.RegisterGlobalFunction("GetMusicVolume", &GetMusicVolume);
    state.RegisterGlobalFunction("SetMusicVolume", &SetMusicVolume);
}
