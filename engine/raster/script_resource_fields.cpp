// Resource names from assigned script values, and the assignments on the engine's managers.
#include "raster/script_resource_fields.h"

#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "stx/paths.h"

#include <atomic>

std::string LuaAssignedResourceName(LuaState& state) {
    std::string name = state.ToString(3);
    stx::normalize_path(name);
    stx::replace_extension(name, "");
    return name;
}

namespace {

// Stands for a kind whose resources cannot be loaded yet.
template <class Resource> class NoResources : public ScriptResourceSource<Resource> {
public:
    Resource* Get(const std::string&) override { return nullptr; }
    Resource* FindOrCreate(const std::string&) override { return nullptr; }
    void Release(Resource*) override {}
};

template <class Resource> class InstalledSource {
public:
    ScriptResourceSource<Resource>& Get() {
        ScriptResourceSource<Resource>* source = installed_.load(std::memory_order_acquire);
        return source ? *source : none_;
    }
    void Set(ScriptResourceSource<Resource>* source) { installed_.store(source, std::memory_order_release); }

private:
    NoResources<Resource> none_;
    std::atomic<ScriptResourceSource<Resource>*> installed_{nullptr};
};

constinit InstalledSource<GMesh> meshSource;
constinit InstalledSource<GAnimation> animationSource;

void AssignTexture(LuaState& state, GTexture*& field, ResourceUse use) {
    ManagerResourceSource<GTexture> source(Raster().textureManager);
    LuaAssignResource(state, source, field, use);
}

} // namespace

void SetScriptMeshSource(ScriptResourceSource<GMesh>* source) {
    meshSource.Set(source);
}

void SetScriptAnimationSource(ScriptResourceSource<GAnimation>* source) {
    animationSource.Set(source);
}

void ReleaseScriptMesh(GMesh* mesh) {
    if (mesh) meshSource.Get().Release(mesh);
}

void ReleaseScriptAnimation(GAnimation* animation) {
    if (animation) animationSource.Get().Release(animation);
}

void LuaAssignTexture(LuaState& state, GTexture*& field) {
    AssignTexture(state, field, ResourceUse::Counted);
}

void LuaAssignMesh(LuaState& state, GMesh*& field) {
    LuaAssignResource(state, meshSource.Get(), field, ResourceUse::Counted);
}

void LuaAssignAnimation(LuaState& state, GAnimation*& field) {
    LuaAssignResource(state, animationSource.Get(), field, ResourceUse::Counted);
}

void LuaAssignTextureNoRef(LuaState& state, GTexture*& field) {
    AssignTexture(state, field, ResourceUse::Uncounted);
}

void LuaAssignMeshNoRef(LuaState& state, GMesh*& field) {
    LuaAssignResource(state, meshSource.Get(), field, ResourceUse::Uncounted);
}

void LuaAssignAnimationNoRef(LuaState& state, GAnimation*& field) {
    LuaAssignResource(state, animationSource.Get(), field, ResourceUse::Uncounted);
}
