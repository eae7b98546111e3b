// Quellmar_GetParticleTextureCount and Quellmar_GetParticleTextureName: the editor's view of the
// particle texture list.
#include "base/export_guard.h"
#include "objects/particle_textures.h"
#include "quellmar_api.h"

#include <string>

int32_t Quellmar_GetParticleTextureCount() {
    return static_cast<int32_t>(ParticleTextureCount());
}

const char* Quellmar_GetParticleTextureName(int32_t index) {
    // Exports run on the main thread only; the characters live until the next call.
    static std::string name;
    GuardExport("Quellmar_GetParticleTextureName", [&] {
        name = index < 0 ? std::string() : ParticleTextureName(static_cast<uint32_t>(index));
    });
    return name.c_str();
}
