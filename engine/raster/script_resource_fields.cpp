// Resource names from assigned script values, and the assignments on the engine's managers.
#include "raster/script_resource_fields.h"

#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "stx/paths.h"

// Turns script assignments into resource pointers: the third script argument becomes a resource
// name, a source looks it up, and LuaAssignResource stores the result in the field. Textures use a
// source built on the spot over the raster's texture manager; meshes and animations go through two
// slots, with a source that gives nothing standing in for an empty one. The release functions give
// counted uses back through the same slots.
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

template <class Resource> constinit NoResources<Resource> noResources;

// The slot's source, or one that gives nothing while the slot is empty.
template <class Resource>
ScriptResourceSource<Resource>& SourceIn(EngineService<ScriptResourceSource<Resource>>& slot) {
    // Read anew on each call, so putting a source in or taking it out takes effect at the next
    // assignment or release.
    ScriptResourceSource<Resource>* source = slot.get();
    return source ? *source : noResources<Resource>;
}

void AssignTexture(LuaState& state, GTexture*& field, ResourceUse use) {
    ManagerResourceSource<GTexture> source(Raster().textureManager);
    LuaAssignResource(state, source, field, use);
}

} // namespace

constinit EngineService<ScriptResourceSource<GMesh>> script_mesh_source;
constinit EngineService<ScriptResourceSource<GAnimation>> script_animation_source;

// With the slot empty the mesh is not touched at all, so a holder may go after the source was
// taken out and the meshes deleted.
void ReleaseScriptMesh(GMesh* mesh) {
    if (mesh) SourceIn(script_mesh_source).Release(mesh);
}

void ReleaseScriptAnimation(GAnimation* animation) {
    if (animation) SourceIn(script_animation_source).Release(animation);
}

void LuaAssignTexture(LuaState& state, GTexture*& field) {
    AssignTexture(state, field, ResourceUse::Counted);
}

void LuaAssignMesh(LuaState& state, GMesh*& field) {
    LuaAssignResource(state, SourceIn(script_mesh_source), field, ResourceUse::Counted);
}

void LuaAssignAnimation(LuaState& state, GAnimation*& field) {
    LuaAssignResource(state, SourceIn(script_animation_source), field, ResourceUse::Counted);
}

// A texture created here stays unloaded until some holder counts a use on it, because FindOrCreate
// adds none.
void LuaAssignTextureNoRef(LuaState& state, GTexture*& field) {
    AssignTexture(state, field, ResourceUse::Uncounted);
}

void LuaAssignMeshNoRef(LuaState& state, GMesh*& field) {
    LuaAssignResource(state, SourceIn(script_mesh_source), field, ResourceUse::Uncounted);
}

void LuaAssignAnimationNoRef(LuaState& state, GAnimation*& field) {
    LuaAssignResource(state, SourceIn(script_animation_source), field, ResourceUse::Uncounted);
}
