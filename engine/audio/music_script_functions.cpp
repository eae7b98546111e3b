// The music script functions: argument checks, channel numbers checked in every function, and the
// music lock held around every call into the manager.
#include "audio/music_script_functions.h"

#include "audio/music_manager.h"
#include "bindings/script_binding_helpers.h"
#include "script/state.h"

#include <cmath>
#include <string>

// Gives scripts control of nine music channels through global functions. Each function reads its
// arguments first and then hands the channel number and a lambda to OnChannel, which converts the
// number, takes the lock, finds the current manager and runs the lambda. Results come back through
// captured locals, so their starting values (0 or false) are what a script gets when nothing ran.
// The volume functions go through VolumeResult, which also tells a missing manager apart from a
// bad channel.
constinit EngineService<MusicChannelSource> music_channel_source;

namespace {

// Null both when no source is provided and when the source has no music, so callers need only one
// test.
GMusicManager* CurrentMusic() {
    MusicChannelSource* source = music_channel_source.get();
    return source ? source->CurrentMusic() : nullptr;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Calls call (manager, channel index) under the music lock when there is music and the script's
// channel number is 1 to 9.
template <class Call> void OnChannel(float number, Call&& call) {
    // The manager is looked up under the same lock that covers the call, so holders of the lock
    // cannot swap it in between. A bad number or missing music skips the call silently, with no
    // script error.
    const std::optional<uint32_t> channel = MusicChannelFromScript(number);
    Guard guard(*music_lock);
    GMusicManager* music = CurrentMusic();
    if (music && channel) call(*music, *channel);
}

int LoadMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = LuaCheckNumber(*state, 0, 1);
    const std::string name = LuaCheckString(*state, 1, 2);
    float length = 0;
    // length stays 0 when the channel is out of range or there is no music.
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { length = music.Load(channel, name); });
    return state->PushNumber(length), 1;
}

int UnloadMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    OnChannel(LuaCheckNumber(*state, 0, 1),
              [](GMusicManager& music, uint32_t channel) { music.Unload(channel); });
    return 0;
}

// A name asks the file; a number the channel's kept length, the number clamped to 1 .. 9.
int LengthMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    // GetLength is static, so asking by name needs neither a channel nor a current manager.
    if (state->IsString(1)) return state->PushNumber(GMusicManager::GetLength(state->ToString(1))), 1;
    const float number = LuaCheckNumber(*state, 0, 1);
    // Unlike the other functions, an out-of-range number still reaches a channel here: 0 becomes 1
    // (index 0) and 12 becomes 9 (index 8). 2.5 stays as it is and is truncated later to channel
    // 2.
    const float clamped = std::isnan(number) ? 1.0f : std::fmin(std::fmax(number, 1.0f), 9.0f);
    float length = 0;
    OnChannel(clamped, [&](GMusicManager& music, uint32_t channel) { length = music.Length(channel); });
    return state->PushNumber(length), 1;
}

int PlayMusic(LuaState* state) {
    state->CheckArgCount(3, 3);
    const float number = LuaCheckNumber(*state, 0, 1);
    const bool loop = LuaCheckBoolean(*state, 1, 2);
    const float start = LuaCheckNumber(*state, 2, 3);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Play(channel, loop, 0, start); });
    return 0;
}

int IsPlayingMusic(LuaState* state) {
    state->CheckArgCount(1, 1);
    bool playing = false;
    OnChannel(LuaCheckNumber(*state, 0, 1),
              [&](GMusicManager& music, uint32_t channel) { playing = music.IsPlaying(channel); });
    return state->PushBoolean(playing), 1;
}

int PauseMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = LuaCheckNumber(*state, 0, 1);
    const float fade = LuaCheckNumber(*state, 1, 2);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Pause(channel, fade); });
    return 0;
}

int SeekMusic(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = LuaCheckNumber(*state, 0, 1);
    const float position = LuaCheckNumber(*state, 1, 2);
    OnChannel(number, [&](GMusicManager& music, uint32_t channel) { music.Seek(channel, position); });
    return 0;
}

// Without a scenario: nil; a channel outside 1 .. 9: 0.
template <class Call> int VolumeResult(LuaState* state, float number, Call&& call) {
    float volume = 0;
    bool scenario = false;
    {
        // OnChannel locks again inside this scope, which works because the mutex is recursive. The
        // outer guard makes the scenario flag and the call see the same manager.
        Guard guard(*music_lock);
        scenario = CurrentMusic() != nullptr;
        OnChannel(number, [&](GMusicManager& music, uint32_t channel) { volume = call(music, channel); });
    }
    // The result is pushed after the lock is released.
    if (!scenario) return state->PushNil(), 1;
    return state->PushNumber(volume), 1;
}

int GetMusicVolume(LuaState* state) {
    state->CheckArgCount(1, 1);
    return VolumeResult(state, LuaCheckNumber(*state, 0, 1),
                        [](GMusicManager& music, uint32_t channel) { return music.Volume(channel); });
}

int SetMusicVolume(LuaState* state) {
    state->CheckArgCount(2, 2);
    const float number = LuaCheckNumber(*state, 0, 1);
    const float volume = LuaCheckNumber(*state, 1, 2);
    return VolumeResult(state, number, [&](GMusicManager& music, uint32_t channel) {
        return music.SetVolume(channel, volume);
    });
}

// Registration and MusicScriptFunctions both read this table, so an entry added here reaches both.
constexpr LuaLibraryFunction MusicFunctions[] = {
    {"PlayMusic", &PlayMusic},     {"LoadMusic", &LoadMusic},           {"LengthMusic", &LengthMusic},
    {"UnloadMusic", &UnloadMusic}, {"IsPlayingMusic", &IsPlayingMusic}, {"PauseMusic", &PauseMusic},
    {"SeekMusic", &SeekMusic},     {"GetMusicVolume", &GetMusicVolume}, {"SetMusicVolume", &SetMusicVolume},
};

} // namespace

std::optional<uint32_t> MusicChannelFromScript(float number) {
    // Written as a negated range so that NaN, which fails every comparison, is refused. The test
    // must precede the cast, since converting an out-of-range float to an integer is undefined.
    // 9.9 passes and gives index 8; 0.5 is refused.
    if (!(number >= 1.0f && number < 10.0f)) return std::nullopt;
    return static_cast<uint32_t>(number) - 1;
}

std::span<const LuaLibraryFunction> MusicScriptFunctions() {
    // The table has static storage, so the returned span stays valid.
    return MusicFunctions;
}

void RegisterMusicScriptFunctions(LuaState& state) {
    for (const LuaLibraryFunction& function : MusicFunctions)
        state.RegisterGlobalFunction(function.name, function.function);
}
