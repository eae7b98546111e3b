// The script classes ParticleEffectObjectTemplate and ParticleEffectObject, and the template
// constructor NewParticleEffectObjectTemplate (also named NewPFXObjectTemplate).
#pragma once

class LuaState;

void LuaSetUp_ParticleEffect(LuaState& state);
