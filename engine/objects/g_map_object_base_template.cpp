// The template base: names, instance bookkeeping and the script value it crosses as.
#include "objects/g_map_object_base_template.h"

#include "audio/sound_effect_manager.h"
#include "objects/g_template_registry.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/strings.h"

GMapObjectBaseTemplate::GMapObjectBaseTemplate(GObjectKind kind, const std::string& name)
    : Name(stx::capitalize_words(name)), kind_(kind) {}

GMapObjectBaseTemplate::~GMapObjectBaseTemplate() {
    // The script state may already be gone, and then there are no handles left to revoke.
    if (LuaEngineMainState && LuaEngineMainState->global) {
        LuaEngineMainState->global->engineHandles.Revoke(this);
        // SfxList values name the sound list itself.
        LuaEngineMainState->global->engineHandles.Revoke(&SoundEffects);
    }
}

void GMapObjectBaseTemplate::PushToScript(LuaState& state) {
    // Still pushes one value, so callers can count on the stack growing by one.
    state.PushNil();
}

void GMapObjectBaseTemplate::AddInstance() {
    for (auto& [slot, effect] : SoundEffects)
        effect = GSoundEffectManager::AddRef(effect);
    if (GTemplateRegistry* registry = ActiveTemplateRegistry())
        registry->LinkSearchAlias(Name, SearchCircleHackName);
}

// Undoes one AddInstance; the slots stay filled for the template's other objects.
void GMapObjectBaseTemplate::RemoveInstance() {
    for (auto& [slot, effect] : SoundEffects)
        if (effect) GSoundEffectManager::Release(effect);
}
