// The set side of mesh, texture and animation properties: the assigned value names a resource of
// the resource tree, which the field then holds.
#pragma once

#include "base/engine_service.h"
#include "raster/resource_kind_manager.h"

#include <string>

class LuaState;
class GTexture;
class GMesh;
class GAnimation;

// The lookups a resource field needs of its kind's manager.
template <class Resource> class ScriptResourceSource {
public:
    virtual ~ScriptResourceSource() = default;
    // The checked find-or-create: null when neither the manager nor the resource tree has the name.
    // Get also counts one use on the resource it gives.
    virtual Resource* Get(const std::string& name) = 0;
    virtual Resource* FindOrCreate(const std::string& name) = 0;
    // One use less, never below 0; unloading is the manager's business at its next flush.
    virtual void Release(Resource* resource) = 0;
};

// The source over a resource manager of the raster back end.
template <class Resource> class ManagerResourceSource : public ScriptResourceSource<Resource> {
public:
    explicit ManagerResourceSource(CResourceKindManager<Resource>& manager) : manager_(manager) {}
    Resource* Get(const std::string& name) override { return manager_.Get(name); }
    Resource* FindOrCreate(const std::string& name) override { return manager_.FindOrCreate(name); }
    void Release(Resource* resource) override { manager_.Release(resource); }

private:
    CResourceKindManager<Resource>& manager_;
};

// The resource name of the assigned value (the set handler's third argument): its text (a number
// as "%.5g", any other value ""), normalised as a path and without extension.
std::string LuaAssignedResourceName(LuaState& state);

enum class ResourceUse { Counted, Uncounted };

// Points the field at the named resource. The counted form counts one use on the new resource and
// one less on the field's previous one. The uncounted form touches no count: its fields may hold
// resources whose use was counted elsewhere, and counting those down would take a use that another
// holder relies on.
template <class Resource>
void LuaAssignResource(LuaState& state, ScriptResourceSource<Resource>& source, Resource*& field,
                       ResourceUse use) {
    const std::string name = LuaAssignedResourceName(state);
    if (use == ResourceUse::Uncounted) {
        field = source.FindOrCreate(name);
        return;
    }
    // The new use is counted first, so assigning the same resource again never lets it drop to 0.
    Resource* resource = source.Get(name);
    if (field) source.Release(field);
    field = resource;
}

// Meshes and animations come from the sources the engine puts in these slots over its managers while
// the raster back end is up; while a slot is empty every name gives no resource. A source must be
// taken out before its manager deletes its resources.
extern EngineService<ScriptResourceSource<GMesh>> script_mesh_source;
extern EngineService<ScriptResourceSource<GAnimation>> script_animation_source;
// One use given back through the slot's source (nothing without one, or for null): the holders of
// counted fields call these when they go.
void ReleaseScriptMesh(GMesh* mesh);
void ReleaseScriptAnimation(GAnimation* animation);

// The assignments on the engine's managers; the NoRef forms are the uncounted ones.
void LuaAssignTexture(LuaState& state, GTexture*& field);
void LuaAssignMesh(LuaState& state, GMesh*& field);
void LuaAssignAnimation(LuaState& state, GAnimation*& field);
void LuaAssignTextureNoRef(LuaState& state, GTexture*& field);
void LuaAssignMeshNoRef(LuaState& state, GMesh*& field);
void LuaAssignAnimationNoRef(LuaState& state, GAnimation*& field);
