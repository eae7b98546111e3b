// Each map's two scenes, made from the map's grids the first time the renderer needs them.
#include "render/gfx_map_scenes.h"

#include "map/g_ai_map.h"
#include "objects/g_twin_records.h"
#include "render/gfx_twin_feed.h"

// Builds a map's two render scenes and passes each fed record to the twin of its object in one of
// them. MapScene makes both scenes on first use, while FindMapScene only looks. The lowest bit of
// the scene index picks the scene and the matching half of the object's twin pair. Modeled and
// particle children also have their parent's twin registered again with the scene.
GFXMapScenes::GFXMapScenes(GAIMap& map) {
    GFXSceneSource source = SceneSourceOf(map);
    // A drawn map keeps its terrain vertices from here on.
    source.terrainVertices = &map.TerrainVertexBuffer();
    // Both scenes are built from the same source; only the terrain sections are replaced, before
    // each scene is made.
    for (uint32_t index = 0; index < scenes.size(); ++index) {
        source.terrainSections = &map.TerrainSections(index);
        scenes[index] = std::make_unique<GFXScene>(source);
    }
}

GFXSceneSource SceneSourceOf(const GAIMap& map) {
    GFXSceneSource source;
    source.mapIndex = map.Index();
    source.sectionsAcross = map.BlocksAcross();
    source.sectionsDown = map.BlocksDown();
    // The source receives plain pointers to the grid data and owns none of it.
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
    // The unchecked cast requires RenderScenes to hold a GFXMapScenes, as stored above. Masking
    // keeps the index in range: 2 gives scene 0 and 3 gives scene 1.
    return *static_cast<GFXMapScenes&>(*map.RenderScenes).scenes[index & 1];
}

GFXScene* FindMapScene(const GAIMap& map, uint32_t index) {
    if (!map.RenderScenes) return nullptr;
    return static_cast<GFXMapScenes&>(*map.RenderScenes).scenes[index & 1].get();
}

void GFXMapScenes::FeedLight(uint32_t sceneIndex, const GLightTwinRecord& record) {
    // Indexing adds an entry with empty pairs when the object is fed for the first time.
    FeedLightTwin(objectTwins_[record.objectId].light, sceneIndex & 1, *scenes[sceneIndex & 1], record);
}

void GFXMapScenes::FeedSphereIcon(uint32_t sceneIndex, const GSphereIconRecord& record) {
    FeedSphereIconTwin(objectTwins_[record.objectId].icon, sceneIndex & 1, *scenes[sceneIndex & 1], record);
}

void GFXMapScenes::FeedModeled(uint32_t sceneIndex, const GModeledTwinRecord& record) {
    const uint32_t slot = sceneIndex & 1;
    GFXScene& scene = *scenes[slot];
    if (record.childId == 0) {
        FeedModeledTwin(objectTwins_[record.objectId].modeled, slot, scene, record);
        return;
    }
    // A child's twin is kept under the child's own ID.
    FeedModeledTwin(objectTwins_[record.childId].modeled, slot, scene, record);
    // This has to follow the feed, which can make the child's twin under the parent's ID; the
    // parent's own twin, or null, is then put back.
    KeepParentTwin(slot, record.objectId);
}

void GFXMapScenes::FeedParticle(uint32_t sceneIndex, const GParticleTwinRecord& record) {
    const uint32_t slot = sceneIndex & 1;
    FeedParticleTwin(objectTwins_[record.child ? record.childId : record.objectId].particle, slot,
                     *scenes[slot], record);
    if (record.child) KeepParentTwin(slot, record.objectId);
}

void GFXMapScenes::KeepParentTwin(uint32_t slot, uint32_t parentId) {
    // The parent's modeled twin, or the emitter twin of a particle effect that carries children.
    GFXMapObjectBase* parentTwin = nullptr;
    // A lookup with find avoids adding an empty entry for an unknown parent, which is passed on as
    // null.
    const auto parent = objectTwins_.find(parentId);
    if (parent != objectTwins_.end())
        parentTwin =
            parent->second.modeled[slot] ? parent->second.modeled[slot] : parent->second.particle[slot];
    scenes[slot]->KeepParentTwin(parentId, parentTwin);
}

void GFXMapScenes::FeedText(uint32_t sceneIndex, const GTextTwinRecord& record) {
    // Text twins are kept under childId, so retiring them takes that ID.
    FeedTextTwin(objectTwins_[record.childId].text, sceneIndex & 1, *scenes[sceneIndex & 1], record);
}

void GFXMapScenes::RetireObjectTwins(uint32_t objectId) {
    const auto found = objectTwins_.find(objectId);
    if (found == objectTwins_.end()) return;
    RetireTwins(found->second.light);
    RetireTwins(found->second.icon);
    RetireTwins(found->second.modeled);
    RetireTwins(found->second.particle);
    RetireTwins(found->second.text);
    // The entry goes last because the pairs above are read through it; a second call for the same
    // ID then finds nothing and returns.
    objectTwins_.erase(found);
}
