// The particle texture list and the particle texture names of scripts.
#include "objects/particle_textures.h"

#include "base/engine_log.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/script_resource_fields.h"
#include "stx/find_files.h"
#include "stx/pack_manager.h"
#include "stx/paths.h"

#include <mutex>
#include <ostream>
#include <vector>

namespace {

// Keeps one list of texture stems for the whole process and turns a texture name into a counted
// texture in a caller's field. BuildParticleTextureList clears and refills the list, and the count
// and name functions read it by index. Assigning a texture does not consult that list: the name
// passes the path check, gains its folder prefix and goes to the texture manager under its lock.
std::vector<std::string>& TextureList() {
    static std::vector<std::string> list;
    return list;
}

} // namespace

void BuildParticleTextureList() {
    std::vector<std::string>& list = TextureList();
    list.clear();
    stx::directory_entries found;
    CPackManager::FindFiles(found, "Resource/Other/Particle/*.dds");
    for (const stx::directory_entry& entry : found)
        if (!entry.is_folder) list.push_back(stx::path_stem(entry.name));
}

uint32_t ParticleTextureCount() {
    return static_cast<uint32_t>(TextureList().size());
}

std::string ParticleTextureName(uint32_t index) {
    const std::vector<std::string>& list = TextureList();
    return index < list.size() ? list[index] : std::string();
}

bool ParticleTextureResourceName(const std::string& name, std::string& resource) {
    bool inside = name.empty() || (!stx::is_path_separator(name[0]) && !stx::is_absolute_path(name));
    // start may equal the size, as after a trailing separator; that gives one empty last
    // component, and the loop ends before compare could get a position past the end.
    for (size_t start = 0; inside && start <= name.size();) {
        size_t end = start;
        while (end < name.size() && !stx::is_path_separator(name[end]))
            ++end;
        // The whole component is compared: "smoke..old" passes, "fx/../smoke" is refused.
        if (name.compare(start, end - start, "..") == 0) inside = false;
        start = end + 1;
    }
    if (!inside) {
        engine_log << "Particle texture name refused, it leaves the resource tree: " << name << std::endl;
        return false;
    }
    resource = "Resource\\Other\\Particle\\" + name;
    return true;
}

void LuaSetParticleTexture(LuaState& state, GTexture*& field) {
    SetParticleTexture(LuaAssignedResourceName(state), field);
}

void SetParticleTexture(const std::string& name, GTexture*& field) {
    std::string resource;
    if (!ParticleTextureResourceName(name, resource)) return;
    CTextureManager& manager = raster->textureManager;
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    // FindOrAdd: a texture that does not load is reported by the manager and kept.
    GTexture* texture = manager.FindOrAdd(resource);
    // Taking the new use before releasing the old keeps a texture assigned to its own field from
    // losing its last use in between.
    if (texture) manager.AddRef(texture);
    if (field) manager.Release(field);
    field = texture;
}
