// The sound effect registry: lookup and registration, use counts, flushing and the capability list.
#include "audio/sound_effect_manager.h"

#include "audio/audio_device.h"
#include "base/engine_log.h"
#include "stx/pack_manager.h"

#include <cmath>
#include <limits>

// Keeps one shared effect object per name and decides when its sound data is in memory. Get
// registers an effect without loading it; the first AddRef loads it, or leaves that to Flush while
// loading is deferred. Release only lowers the count, so buffers are given up in Flush, not in the
// middle of play. The raw pointers handed out belong to the registry, and here only Init and
// DestroyAll drop them.
constinit EngineGlobal<SoundEffectRegistry> sound_effect_registry;

namespace {

SoundEffectRegistry& Registry() {
    return *sound_effect_registry;
}

// Rounds up, so a small positive share still gives a voice: with 5 plays, 50 percent is 250 / 100
// = 2.5, hence 3.
int32_t MaxPlaysFor(int32_t percent) {
    // Computed in single precision from the integer product, as the limit has always been.
    const int64_t product = static_cast<int64_t>(Audio().maxEffectPlays) * percent;
    const float plays = std::ceil(static_cast<float>(product) / 100.0f);
    // As a float the bound rounds up to 2^31, so whatever passes fits an int32_t; casting a larger
    // value would be undefined.
    if (!(plays < 2147483647.0f)) return std::numeric_limits<int32_t>::max();
    if (!(plays > -2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(plays);
}

void LogFileLoadError(const std::string& name) {
    engine_log << "SoundEffect File Load Error \"" << name << "\"" << std::endl;
}

// Opens the effect's WAV file and loads it; logged when the file cannot be opened or loaded.
void LoadFromFile(GSoundEffect& effect) {
    const std::shared_ptr<stx::abstract_reader> file = CPackManager::OpenFileExt("wav", effect.Name());
    if (!file || !effect.Load(*file)) LogFileLoadError(effect.Name());
}

} // namespace

void GSoundEffectManager::Init() {
    SoundEffectRegistry& registry = Registry();
    // Get passes this pointer to each effect it creates, so Audio().device must be set before Init
    // runs.
    registry.device = Audio().device;
    registry.effects.clear();
    registry.capabilityPercents.clear();
    registry.deferred = false;
}

void GSoundEffectManager::DestroyAll() {
    SoundEffectRegistry& registry = Registry();
    registry.effects.clear();
    registry.capabilityPercents.clear();
    engine_log << "Sfx's Destroyed" << std::endl;
}

GSoundEffect* GSoundEffectManager::Get(const std::string& name) {
    SoundEffectRegistry& registry = Registry();
    const auto found = registry.effects.find(name);
    if (found != registry.effects.end()) return found->second.get();
    // A miss is not remembered: the packs are asked again on the next call.
    if (!CPackManager::FileExtExists("wav", name)) return nullptr;
    auto effect = std::make_shared<GSoundEffect>(registry.device, name, Audio().maxEffectPlays);
    const auto percent = registry.capabilityPercents.find(name);
    if (percent != registry.capabilityPercents.end()) effect->maxPlays = MaxPlaysFor(percent->second);
    return registry.effects.emplace(name, std::move(effect)).first->second.get();
}

GSoundEffect* GSoundEffectManager::AddRef(GSoundEffect* effect) {
    if (!effect) return nullptr;
    if (effect->useCount != 0) {
        ++effect->useCount;
        return effect;
    }
    // Opened even while loading is deferred, so a missing file is logged at first use.
    const std::shared_ptr<stx::abstract_reader> file = CPackManager::OpenFileExt("wav", effect->Name());
    if (!file)
        LogFileLoadError(effect->Name());
    else if (!Registry().deferred)
        effect->Load(*file);
    // Counted even when nothing was loaded; Flush finds a used effect without a master buffer and
    // tries again.
    effect->useCount = 1;
    return effect;
}

void GSoundEffectManager::Release(GSoundEffect* effect) {
    if (effect && effect->useCount > 0) --effect->useCount;
}

void GSoundEffectManager::Flush() {
    SoundEffectRegistry& registry = Registry();
    registry.deferred = false;
    // Unloading comes first, so unused buffers are gone before new ones are made.
    for (auto& [name, effect] : registry.effects)
        if (effect->useCount == 0 && effect->HasMaster()) effect->Unload();
    for (auto& [name, effect] : registry.effects) {
        if (effect->useCount == 0) continue;
        if (!effect->HasMaster())
            LoadFromFile(*effect);
        else
            effect->ReleaseIdleVoice();
    }
}

void GSoundEffectManager::SetDeferred(bool deferred) {
    Registry().deferred = deferred;
}

bool GSoundEffectManager::Deferred() {
    return Registry().deferred;
}

size_t GSoundEffectManager::Count() {
    return Registry().effects.size();
}

void AddAudioCapability(const std::string& name, int32_t percent) {
    SoundEffectRegistry& registry = Registry();
    // A repeated name overwrites its percentage, so the last call wins.
    registry.capabilityPercents[name] = percent;
    const auto found = registry.effects.find(name);
    if (found != registry.effects.end()) found->second->maxPlays = MaxPlaysFor(percent);
}
