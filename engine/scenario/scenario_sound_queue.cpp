// The sounds a step requests, played by the main thread after the step.
#include "scenario/scenario_sound_queue.h"

#include "audio/sound_effect.h"
#include "audio/sound_effect_manager.h"
#include "scenario/scenario_host.h"

namespace {

// Keeps requested sounds until PlayQueued runs. Each queued entry holds one use of its effect,
// which PlayQueued or Clear gives back, and the current voice holds another of its own. An
// inactive application, or a missing host, silences the Play calls but the queues are still
// emptied.
bool ApplicationActive() {
    ScenarioHost* host = scenario_host.get();
    return host && host->ApplicationActive();
}

// Entries before from must already have been released by the caller; the whole queue is cleared
// either way.
void ReleaseAll(std::vector<GQueuedSound>& queue, size_t from) {
    for (size_t i = from; i < queue.size(); ++i)
        GSoundEffectManager::Release(queue[i].effect);
    queue.clear();
}

} // namespace

ScenarioSoundQueue::~ScenarioSoundQueue() {
    Clear();
}

void ScenarioSoundQueue::QueueEffect(GSoundEffect* effect, float x, float y, float z) {
    if (!effect) return;
    effects_.push_back({GSoundEffectManager::AddRef(effect), {x, y, z}});
}

void ScenarioSoundQueue::QueueVoice(GSoundEffect* effect, float x, float y, float z) {
    if (!effect) return;
    voices_.push_back({GSoundEffectManager::AddRef(effect), {x, y, z}});
}

void ScenarioSoundQueue::PlayQueued() {
    const bool active = ApplicationActive();
    for (const GQueuedSound& sound : effects_) {
        if (active) sound.effect->Play(sound.position[0], sound.position[1], sound.position[2]);
        GSoundEffectManager::Release(sound.effect);
    }
    effects_.clear();
    if (!voices_.empty()) {
        if (currentVoice_ && currentVoice_->IsPlaying()) {
            // Voices that arrive while one is playing are dropped, not kept for later.
            ReleaseAll(voices_, 0);
        } else {
            // If the same effect is queued again, the queue entry's use still holds it through
            // this release.
            if (currentVoice_) GSoundEffectManager::Release(currentVoice_);
            const GQueuedSound& first = voices_.front();
            // The slot takes its own use before the entry's is given back below. An inactive
            // application still fills the slot, without playing.
            currentVoice_ = GSoundEffectManager::AddRef(first.effect);
            if (active) currentVoice_->Play(first.position[0], first.position[1], first.position[2]);
            GSoundEffectManager::Release(first.effect);
            ReleaseAll(voices_, 1);
        }
    }
    GSoundEffectManager::Flush();
}

void ScenarioSoundQueue::Clear() {
    ReleaseAll(effects_, 0);
    ReleaseAll(voices_, 0);
    if (currentVoice_) GSoundEffectManager::Release(currentVoice_);
    // Without this, a second Clear, such as the destructor's, would release the voice twice.
    currentVoice_ = nullptr;
}
