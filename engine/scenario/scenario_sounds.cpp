// The sounds a step requests, played by the main thread after the step.
#include "scenario/g_scenario.h"

#include "audio/sound_effect.h"
#include "audio/sound_effect_manager.h"
#include "scenario/scenario_host.h"

namespace {

// Each queued sound holds one reference from QueueEffect or QueueVoice until PlayQueuedSounds
// drains both queues. A drain plays all effects but at most one voice, and drops the waiting
// voices while currentVoice still plays. Without a host or an active application nothing sounds,
// yet the queues are emptied and their references released.
bool ApplicationActive() {
    ScenarioHost* host = scenario_host.get();
    return host && host->ApplicationActive();
}

// Entries before from must have been released by the caller, since the clear drops them too.
void ReleaseAll(std::vector<GQueuedSound>& queue, size_t from) {
    for (size_t i = from; i < queue.size(); ++i)
        GSoundEffectManager::Release(queue[i].effect);
    queue.clear();
}

} // namespace

void GScenario::QueueEffect(GSoundEffect* effect, float x, float y, float z) {
    if (!effect) return;
    effectQueue.push_back({GSoundEffectManager::AddRef(effect), {x, y, z}});
}

void GScenario::QueueVoice(GSoundEffect* effect, float x, float y, float z) {
    if (!effect) return;
    voiceQueue.push_back({GSoundEffectManager::AddRef(effect), {x, y, z}});
}

void GScenario::PlayQueuedSounds() {
    const bool active = ApplicationActive();
    for (const GQueuedSound& sound : effectQueue) {
        if (active) sound.effect->Play(sound.position[0], sound.position[1], sound.position[2]);
        GSoundEffectManager::Release(sound.effect);
    }
    effectQueue.clear();
    if (!voiceQueue.empty()) {
        if (currentVoice && currentVoice->IsPlaying()) {
            ReleaseAll(voiceQueue, 0);
        } else {
            // The queue's reference is still held, so this is fine even if the next voice is the
            // same effect.
            if (currentVoice) GSoundEffectManager::Release(currentVoice);
            const GQueuedSound& first = voiceQueue.front();
            currentVoice = GSoundEffectManager::AddRef(first.effect);
            if (active) currentVoice->Play(first.position[0], first.position[1], first.position[2]);
            GSoundEffectManager::Release(first.effect);
            ReleaseAll(voiceQueue, 1);
        }
    }
    GSoundEffectManager::Flush();
}
