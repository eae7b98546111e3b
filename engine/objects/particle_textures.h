// Particle textures: the list of "Resource/Other/Particle" stems the editor offers, and the
// resource a script's texture name gives.
#pragma once

#include <cstdint>
#include <string>

class GTexture;
class LuaState;

// Fills the engine-wide list with the stem of every "Resource/Other/Particle/*.dds" file, in the
// search's name order.
void BuildParticleTextureList();
uint32_t ParticleTextureCount();
// The name at the index; empty past the end.
std::string ParticleTextureName(uint32_t index);

// The resource name of a script's texture name (already normalised and without extension):
// "Resource\Other\Particle\" followed by it. False, with a log line, for a name that would leave the
// resource tree (absolute, or with a ".." component).
bool ParticleTextureResourceName(const std::string& name, std::string& resource);
// The set side of the particle Texture members: the assigned value (stack index 3) names the texture,
// the field takes one use of it and gives its old one back. A refused name changes nothing.
void LuaSetParticleTexture(LuaState& state, GTexture*& field);
// The same for a name given by other means (the editor's property block).
void SetParticleTexture(const std::string& name, GTexture*& field);
