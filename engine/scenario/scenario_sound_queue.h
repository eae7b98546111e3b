// ScenarioSoundQueue: the sounds a step requests, played by the main thread after the step.
#pragma once

#include <cstddef>
#include <vector>

class GSoundEffect;

// A sound requested during a step, played after it; holds one use of its effect.
struct GQueuedSound {
    GSoundEffect* effect = nullptr;
    float position[3] = {0, 0, 0};
};

// Threads: the step worker appends to the queues while a step runs; the main thread plays and empties
// them after the join, and alone owns the current voice.
class ScenarioSoundQueue {
public:
    ScenarioSoundQueue() = default;
    ~ScenarioSoundQueue();
    ScenarioSoundQueue(const ScenarioSoundQueue&) = delete;
    ScenarioSoundQueue& operator=(const ScenarioSoundQueue&) = delete;

    // Each takes one use of the effect; a null effect is not queued.
    void QueueEffect(GSoundEffect* effect, float x, float y, float z);
    void QueueVoice(GSoundEffect* effect, float x, float y, float z);
    // Plays every queued effect and at most one voice, none while the current voice still plays; the
    // queues are empty afterwards and every use they held is given back.
    void PlayQueued();
    // Gives back the uses of the queued sounds and of the current voice.
    void Clear();

    size_t QueuedEffectCount() const { return effects_.size(); }
    size_t QueuedVoiceCount() const { return voices_.size(); }
    // The voice last started, or null; holds one use.
    GSoundEffect* CurrentVoice() const { return currentVoice_; }

private:
    std::vector<GQueuedSound> effects_;
    std::vector<GQueuedSound> voices_;
    GSoundEffect* currentVoice_ = nullptr;
};
