// The nine music channels of a scenario: commands queued by scripts and the engine, carried out in
// order at fixed points of the frame, and the streaming of every channel's track.
#pragma once

#include "base/engine_global.h"
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GMusicTrack;
class GMusicTrackPreload;

constexpr uint32_t MusicChannelCount = 9;

struct GMusicCommand {
    enum Code : uint32_t {
        Load = 0,
        Unload = 1,
        Play = 2,
        Pause = 3,
        Seek = 4,
        Volume = 5,
        Mute = 6,
        Unmute = 7
    };

    uint32_t channel = 0;
    uint32_t code = 0;
    std::shared_ptr<GMusicTrackPreload> source;
    float value = 0;
    bool loop = false;
    int32_t delay = 0;
};

// The command queue, the playing flags, the volumes and the lengths are guarded by the music lock,
// which every queueing operation and reader takes itself (it is recursive, so the script functions may
// hold it around their calls too). The tracks belong to one thread at a time: the main thread, or the
// music pump while a scenario loads (ProcessCommands then does not run).
class GMusicManager {
public:
    explicit GMusicManager(std::recursive_mutex& lock);
    ~GMusicManager();
    GMusicManager(const GMusicManager&) = delete;
    GMusicManager& operator=(const GMusicManager&) = delete;

    // Opens name (extension replaced by ".ogg") and queues its load; the length in seconds, 0 when the
    // file is missing (nothing queued) or cannot be decoded, or for a channel of 9 or more.
    float Load(uint32_t channel, const std::string& fileName);
    void Unload(uint32_t channel);
    void Play(uint32_t channel, bool loop, float delaySeconds, float fadeInSeconds);
    void Pause(uint32_t channel, float fadeOutSeconds);
    void Seek(uint32_t channel, float seconds);
    // The channel's previous volume (0 for a channel of 9 or more).
    float SetVolume(uint32_t channel, float volume);
    void PauseAll();
    void ResumeAll();
    void ProcessCommands();
    void UpdateStreams(float elapsedSeconds);
    void Silence();
    void ClearCommands();
    static float GetLength(const std::string& fileName);

    // Readers for the script functions; false, 0 and 0 for a channel of 9 or more.
    bool IsPlaying(uint32_t channel) const;
    float Volume(uint32_t channel) const;
    float Length(uint32_t channel) const;
    size_t QueuedCommands() const;
    // The channel's track, for the frame and for tests; main thread (or the pump while loading).
    GMusicTrack* Track(uint32_t channel) const;

private:
    void Queue(GMusicCommand command);
    void CarryOut(const GMusicCommand& command);

    std::recursive_mutex& lock_;
    std::vector<GMusicCommand> commands_;
    std::array<std::shared_ptr<GMusicTrack>, MusicChannelCount> tracks_;
    std::array<bool, MusicChannelCount> playing_{};
    std::array<float, MusicChannelCount> volumes_;
    std::array<float, MusicChannelCount> lengths_{};
    bool silenced_ = false;
};

// The music lock: guards the music channels' queue, flags and volumes. Recursive, because the script
// music functions hold it around their calls into a manager that takes it itself.
extern EngineGlobal<std::recursive_mutex> music_lock;
