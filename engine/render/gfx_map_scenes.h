// The pair of render scenes each map keeps, built from the map's own grids.
#pragma once

#include "map/g_map_render_scenes.h"
#include "render/gfx_scene.h"
#include "render/gfx_twin_pair.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

class GAIMap;

class GFXMapScenes : public GMapRenderScenes {
public:
    explicit GFXMapScenes(GAIMap& map);

    void FeedLight(uint32_t sceneIndex, const GLightTwinRecord& record) override;
    void FeedSphereIcon(uint32_t sceneIndex, const GSphereIconRecord& record) override;
    void FeedModeled(uint32_t sceneIndex, const GModeledTwinRecord& record) override;
    void FeedParticle(uint32_t sceneIndex, const GParticleTwinRecord& record) override;
    void FeedText(uint32_t sceneIndex, const GTextTwinRecord& record) override;
    void RetireObjectTwins(uint32_t objectId) override;

    std::array<std::unique_ptr<GFXScene>, 2> scenes;

private:
    // Each kind's pair of twins of one object, scene 0 and scene 1.
    struct ObjectTwins {
        GFXTwinPair light{}, icon{}, modeled{}, particle{}, text{};
    };
    // A child's twin is made under its parent's ID; it must not take the place of the parent's own
    // twin as the one that moving children follow, nor stand in for a parent that has none.
    void KeepParentTwin(uint32_t slot, uint32_t parentId);
    // Only looked up and erased, never walked, so its order reaches nothing. The step worker touches
    // only its own scene's half of each entry, and the main thread none while the worker runs.
    std::unordered_map<uint32_t, ObjectTwins> objectTwins_;
};

// What a scene of the map is built from.
GFXSceneSource SceneSourceOf(const GAIMap& map);
// The map's scene of that index, both made first when the map has none. Main thread, where no step
// worker runs.
GFXScene& MapScene(GAIMap& map, uint32_t index);
// The map's scene of that index, or null before MapScene made them.
GFXScene* FindMapScene(const GAIMap& map, uint32_t index);
