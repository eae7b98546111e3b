// The music channel manager: queueing, carrying out the queue, streaming and silencing.
#include "audio/music_manager.h"

#include "audio/music_track.h"
#include "audio/music_track_preload.h"
#include "stx/paths.h"

#include <cmath>

// Turns calls on the music channels into commands in one queue, which ProcessCommands later
// carries out on the tracks. The queueing calls may update volumes, lengths or playing flags at
// once under the lock, so readers get an answer before the track itself has changed;
// ProcessCommands then sets the flags again from the tracks. Commands run outside the lock, so the
// tracks depend on being used by one thread at a time. UpdateStreams and Silence bypass the queue
// and act on the tracks directly.
constinit EngineGlobal<std::recursive_mutex> music_lock;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The path is normalised and its extension dropped before the preload is made, so "a.wav" and
// "a.ogg" lead to the same name.
std::shared_ptr<GMusicTrackPreload> OpenMusic(const std::string& fileName) {
    std::string name = fileName;
    stx::normalize_path(name);
    stx::replace_extension(name, "");
    return MakeMusicTrackPreload(name);
}

// One count per simulation step of a quarter second.
int32_t DelaySteps(float seconds) {
    // Adding a half rounds to the nearest step: 1 second gives 4.5 and so 4 steps, 0.1 seconds
    // gives 0.9 and so none.
    const float steps = seconds * 4 + 0.5f;
    // Written as a negated test so that NaN, like a negative delay, gives 0.
    if (!(steps > 0)) return 0;
    // Converting a float beyond the int32_t range is undefined, so large delays are capped before
    // the cast.
    return steps < 2147483647.0f ? static_cast<int32_t>(steps) : 2147483647;
}

} // namespace

GMusicManager::GMusicManager(std::recursive_mutex& lock) : lock_(lock) {
    volumes_.fill(1.0f);
}

GMusicManager::~GMusicManager() = default;

void GMusicManager::Queue(GMusicCommand command) {
    commands_.push_back(std::move(command));
}

float GMusicManager::Load(uint32_t channel, const std::string& fileName) {
    if (channel >= MusicChannelCount) return 0;
    // Reading and opening the whole file happens here, on the caller's thread, outside the lock.
    std::shared_ptr<GMusicTrackPreload> source = OpenMusic(fileName);
    if (!source) return 0;
    const float length = source->Length();
    Guard guard(lock_);
    // The command carries the channel's volume as it is now; a SetVolume queued later follows in
    // the queue and still wins.
    Queue({channel, GMusicCommand::Load, std::move(source), volumes_[channel], false, 0});
    lengths_[channel] = length;
    return length;
}

void GMusicManager::Unload(uint32_t channel) {
    if (channel >= MusicChannelCount) return;
    Guard guard(lock_);
    Queue({channel, GMusicCommand::Unload, nullptr, 0, false, 0});
    playing_[channel] = false;
}

void GMusicManager::Play(uint32_t channel, bool loop, float delaySeconds, float fadeInSeconds) {
    if (channel >= MusicChannelCount) return;
    Guard guard(lock_);
    Queue({channel, GMusicCommand::Play, nullptr, fadeInSeconds, loop, DelaySteps(delaySeconds)});
    playing_[channel] = true;
}

void GMusicManager::Pause(uint32_t channel, float fadeOutSeconds) {
    if (channel >= MusicChannelCount) return;
    Guard guard(lock_);
    Queue({channel, GMusicCommand::Pause, nullptr, fadeOutSeconds, false, 0});
    // With a fade the channel still counts as playing until ProcessCommands finds its track
    // stopped.
    if (fadeOutSeconds == 0) playing_[channel] = false;
}

void GMusicManager::Seek(uint32_t channel, float seconds) {
    if (channel >= MusicChannelCount) return;
    Guard guard(lock_);
    Queue({channel, GMusicCommand::Seek, nullptr, seconds, false, 0});
}

float GMusicManager::SetVolume(uint32_t channel, float volume) {
    if (channel >= MusicChannelCount) return 0;
    Guard guard(lock_);
    Queue({channel, GMusicCommand::Volume, nullptr, volume, false, 0});
    const float previous = volumes_[channel];
    volumes_[channel] = volume;
    return previous;
}

// Mute commands leave volumes_ untouched, so Volume still reports the set level while everything
// is muted.
void GMusicManager::PauseAll() {
    Guard guard(lock_);
    for (uint32_t channel = 0; channel < MusicChannelCount; ++channel)
        Queue({channel, GMusicCommand::Mute, nullptr, 0, false, 0});
}

void GMusicManager::ResumeAll() {
    Guard guard(lock_);
    for (uint32_t channel = 0; channel < MusicChannelCount; ++channel)
        Queue({channel, GMusicCommand::Unmute, nullptr, 0, false, 0});
}

void GMusicManager::ClearCommands() {
    // Declared before the guard and so destroyed after it: the dropped commands and their sources
    // are freed once the lock is released.
    std::vector<GMusicCommand> released;
    Guard guard(lock_);
    released.swap(commands_);
}

void GMusicManager::CarryOut(const GMusicCommand& command) {
    std::shared_ptr<GMusicTrack>& track = tracks_[command.channel];
    if (command.code == GMusicCommand::Load) {
        // The new track decodes its first 12 seconds; the old one is released (and stopped) after.
        std::shared_ptr<GMusicTrack> loaded = MakeMusicTrack(command.source);
        loaded->SetVolume(command.value);
        track = std::move(loaded);
        return;
    }
    if (command.code == GMusicCommand::Unload) {
        track.reset();
        return;
    }
    // Commands for a channel with no track, or whose track has no buffer, are dropped without a
    // report.
    if (!track || !track->HasBuffer()) return;
    switch (command.code) {
    case GMusicCommand::Play:
        track->Start(command.loop, command.value);
        break;
    case GMusicCommand::Pause:
        if (command.value > 0)
            track->FadeOut(command.value);
        else
            track->Stop();
        break;
    case GMusicCommand::Seek:
        track->Seek(command.value);
        break;
    case GMusicCommand::Volume:
        track->SetVolume(command.value);
        break;
    case GMusicCommand::Mute:
        track->Mute();
        break;
    case GMusicCommand::Unmute:
        track->ApplyVolume();
        break;
    default:
        break;
    }
}

// A command with delay 4 is kept for four calls, counting down to 0, and carried out on the fifth.
// Commands queued after it with no delay overtake it; those due in the same call keep their queue
// order.
void GMusicManager::ProcessCommands() {
    std::vector<GMusicCommand> due;
    std::vector<GMusicCommand> kept;
    {
        Guard guard(lock_);
        for (GMusicCommand& command : commands_) {
            if (command.delay > 0) {
                --command.delay;
                kept.push_back(std::move(command));
            } else {
                due.push_back(std::move(command));
            }
        }
        commands_.swap(kept);
    }
    // Carried out without the lock: a load decodes seconds of music, and scripts must not wait for it.
    for (const GMusicCommand& command : due)
        CarryOut(command);
    // Lets go of the load sources before the lock is taken again.
    due.clear();
    Guard guard(lock_);
    for (uint32_t channel = 0; channel < MusicChannelCount; ++channel)
        playing_[channel] = tracks_[channel] && !tracks_[channel]->IsStopped();
}

void GMusicManager::UpdateStreams(float elapsedSeconds) {
    if (silenced_) {
        // Brings back the volume that Silence took away, once, before the first refill that
        // follows.
        for (const std::shared_ptr<GMusicTrack>& track : tracks_)
            if (track) track->ApplyVolume();
        silenced_ = false;
    }
    for (const std::shared_ptr<GMusicTrack>& track : tracks_)
        if (track) track->Refill(elapsedSeconds);
}

// Takes effect immediately rather than through the queue, so it must be called on the thread that
// currently owns the tracks.
void GMusicManager::Silence() {
    silenced_ = true;
    for (const std::shared_ptr<GMusicTrack>& track : tracks_)
        if (track) track->Mute();
}

// Opens the music just to read its length; no channel is touched, so no lock is needed.
float GMusicManager::GetLength(const std::string& fileName) {
    const std::shared_ptr<GMusicTrackPreload> source = OpenMusic(fileName);
    return source ? source->Length() : 0;
}

bool GMusicManager::IsPlaying(uint32_t channel) const {
    if (channel >= MusicChannelCount) return false;
    Guard guard(lock_);
    return playing_[channel];
}

float GMusicManager::Volume(uint32_t channel) const {
    if (channel >= MusicChannelCount) return 0;
    Guard guard(lock_);
    return volumes_[channel];
}

float GMusicManager::Length(uint32_t channel) const {
    if (channel >= MusicChannelCount) return 0;
    Guard guard(lock_);
    return lengths_[channel];
}

size_t GMusicManager::QueuedCommands() const {
    Guard guard(lock_);
    return commands_.size();
}

// The pointer is not owning: a Load or Unload carried out later on this channel can destroy the
// track.
GMusicTrack* GMusicManager::Track(uint32_t channel) const {
    return channel < MusicChannelCount ? tracks_[channel].get() : nullptr;
}
