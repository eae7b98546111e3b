// The pair of render scenes each map keeps, built from the map's own grids.
#pragma once

#include "map/g_map_render_scenes.h"
#include "render/gfx_scene.h"

#include <array>
#include <cstdint>
#include <memory>

class GAIMap;

class GFXMapScenes : public GMapRenderScenes {
public:
    explicit GFXMapScenes(const GAIMap& map);

    std::array<std::unique_ptr<GFXScene>, 2> scenes;
};

// What a scene of the map is built from.
GFXSceneSource SceneSourceOf(const GAIMap& map);
// The map's scene of that index, both made first when the map has none. Main thread, where no step
// worker runs.
GFXScene& MapScene(GAIMap& map, uint32_t index);
// The map's scene of that index, or null before MapScene made them.
GFXScene* FindMapScene(const GAIMap& map, uint32_t index);
