// Each map's two scenes, made from the map's grids the first time the renderer needs them.
#include "render/gfx_map_scenes.h"

#include "map/g_ai_map.h"

GFXMapScenes::GFXMapScenes(const GAIMap& map) {
    const GFXSceneSource source = SceneSourceOf(map);
    for (auto& scene : scenes)
        scene = std::make_unique<GFXScene>(source);
}

GFXSceneSource SceneSourceOf(const GAIMap& map) {
    GFXSceneSource source;
    source.mapIndex = map.Index();
    source.sectionsAcross = map.BlocksAcross();
    source.sectionsDown = map.BlocksDown();
    source.elevation = map.Elevations().data();
    source.water = map.WaterRecords().data();
    source.sectionCornerGrid = map.BlockCornerHeights().data();
    source.pathMap = map.PathMap();
    for (const auto& fog : map.FogSections())
        source.fogSections.push_back(
            {fog->blockX, fog->blockY, fog->blocksAcross, fog->blocksDown, fog->texture});
    return source;
}

GFXScene& MapScene(GAIMap& map, uint32_t index) {
    if (!map.RenderScenes) map.RenderScenes = std::make_unique<GFXMapScenes>(map);
    return *static_cast<GFXMapScenes&>(*map.RenderScenes).scenes[index & 1];
}

GFXScene* FindMapScene(const GAIMap& map, uint32_t index) {
    if (!map.RenderScenes) return nullptr;
    return static_cast<GFXMapScenes&>(*map.RenderScenes).scenes[index & 1].get();
}
