// The script resource sources over the raster managers, with the resource-tree check in front.
#include "core/script_resource_sources.h"

#include "raster/animation_manager.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/mesh_manager.h"
#include "raster/script_resource_fields.h"
#include "units/resource_name.h"

#include <memory>
#include <string>

namespace {

// A name that leaves the resource tree reaches no file, so the manager never sees it.
template <class Resource> class ResourceTreeSource : public ScriptResourceSource<Resource> {
public:
    explicit ResourceTreeSource(CResourceKindManager<Resource>& manager) : manager_(manager) {}
    Resource* Get(const std::string& name) override { return Inside(name) ? manager_.Get(name) : nullptr; }
    Resource* FindOrCreate(const std::string& name) override {
        return Inside(name) ? manager_.FindOrCreate(name) : nullptr;
    }
    void Release(Resource* resource) override { manager_.Release(resource); }

private:
    // An empty name is refused without a log line.
    bool Inside(const std::string& name) const {
        return IsResourceTreeName(name, manager_.KindName().c_str());
    }
    CResourceKindManager<Resource>& manager_;
};

} // namespace

void InstallScriptResourceSources(CMeshManager& meshes, CAnimationManager& animations) {
    if (script_mesh_source.exists())
        script_mesh_source.exchange(std::make_shared<ResourceTreeSource<GMesh>>(meshes));
    if (script_animation_source.exists())
        script_animation_source.exchange(std::make_shared<ResourceTreeSource<GAnimation>>(animations));
}

void RemoveScriptResourceSources() {
    if (script_mesh_source.exists()) script_mesh_source.exchange(nullptr);
    if (script_animation_source.exists()) script_animation_source.exchange(nullptr);
}
