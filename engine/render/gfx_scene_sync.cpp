// The scene's synchronisation from its map after every step, and the local player's selection
// published into the scene just written.
#include "render/gfx_scene_sync.h"

#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "scenario/g_scenario.h"

#include <algorithm>
#include <map>

// Fills a render scene with the state of a finished step. The scenario is first boiled down to a
// plain source record, and SyncSceneFromMap then combines that record with the map and with the
// scene drawn before. PublishSceneSelection is a separate path that replaces the selected objects
// and the flags from the local player's highlights. Within the synchronisation the camera state
// has to be in place before the path grid overlay, which is placed around the camera's target.
GFXSceneSyncSource GFXSceneSyncSource::From(const GScenario* scenario) {
    GFXSceneSyncSource source;
    if (!scenario) return source;
    source.stepCount = scenario->StepCount();
    // Waiting for other peers counts as a pause, so the scene sees one flag for both cases.
    source.paused = scenario->Step().Paused() || scenario->waitingForPeers;
    source.fogOfWar = scenario->View().fogOfWar;
    source.cinematic = scenario->IsCinematic();
    source.flyMode = scenario->View().flyingCamera;
    const GPlayer* local = scenario->LocalGPlayer();
    if (local) {
        source.localPlayer = static_cast<int32_t>(local->index);
        source.selection = local->GetSelectionSummary();
    }
    const auto& players = scenario->Players();
    // Bounded on both sides: players beyond GFXPlayerSlots are left out, and slots beyond the
    // scenario's players keep their white colours and stay unseen.
    for (uint32_t p = 0; p < GFXPlayerSlots && p < players.size(); ++p) {
        Player& slot = source.players[p];
        // Worked out before the empty slot is skipped, because it depends only on the local
        // player. With local player 2 whose shareView is set for 5, slots 2 and 5 are seen.
        slot.seen = local && (local->index == p || local->shareView[p]);
        if (!players[p]) continue;
        const GPlayer& player = *players[p];
        slot.colour = {player.colour.red, player.colour.green, player.colour.blue};
        slot.minimapColour = {player.minimapColour.red, player.minimapColour.green,
                              player.minimapColour.blue};
        slot.showOnMinimap = player.showOnMinimap;
    }
    return source;
}

namespace {

void CopyPlayers(GFXScene& scene, const GFXSceneSyncSource& source) {
    // Every slot is written, including those without a player, so nothing from an earlier
    // synchronisation of this scene lingers.
    for (uint32_t p = 0; p < GFXPlayerSlots; ++p) {
        const GFXSceneSyncSource::Player& player = source.players[p];
        scene.playerVision[p] = player.seen;
        scene.playerColours[p] = {player.colour[0], player.colour[1], player.colour[2], 1.0f};
        scene.playerMinimapColours[p] = {player.minimapColour[0], player.minimapColour[1],
                                         player.minimapColour[2], 1.0f};
        scene.playerShowOnMinimap[p] = player.showOnMinimap;
    }
}

void CopyLights(GFXScene& scene, const GAIMap& map) {
    // The loop runs over the scene's texture slots, so the map's SplatterPalette must have at
    // least as many entries.
    for (size_t i = 0; i < scene.splatterTextures.size(); ++i) {
        const GSplatterPaletteEntry& entry = map.SplatterPalette[i];
        scene.splatterTextures[i].texture.Set(entry.Texture.Get());
        scene.splatterTextures[i].scale = entry.Stretch;
    }
    scene.ambientColour = map.Ambient;
    scene.sunColour = map.SunColor;
    scene.sunAngle = map.SunAngle;
    scene.sunPitch = map.SunPitch;
    // Derived from the same angle and pitch that SetSun receives later, so lighting and shadows
    // follow one sun.
    scene.sunDirection = SunDirection(map.SunAngle, map.SunPitch);
    scene.sky = map.Sky;
    scene.hdrSettings.enabled = map.HDREnableToneMaping;
    scene.hdrSettings.values = {map.HDRMinExposure, map.HDRMiddleGray, map.HDRBrightCorrection,
                                map.HDRBloomScale, map.HDRBrightPassThreshold};
}

// The local player's flares, one list per texture in the order each texture is first met.
void CollectFlares(GFXScene& scene, const GMapMinimapMarks& marks, int32_t localPlayer) {
    scene.minimapFlares.clear();
    for (const auto& entry : marks.MinimapFlares()) {
        const auto& flare = entry.second;
        if (flare.player != localPlayer) continue;
        // Flares are grouped by texture pointer. Three flares with textures A, B, A give two
        // lists, the first holding the first and third flare.
        auto list =
            std::find_if(scene.minimapFlares.begin(), scene.minimapFlares.end(),
                         [&](const GFXFlareList& each) { return each.texture.Get() == flare.texture.Get(); });
        if (list == scene.minimapFlares.end()) {
            scene.minimapFlares.emplace_back().texture.Set(flare.texture.Get());
            // The search left the iterator at the end, and appending may invalidate it, so it is
            // taken again to point at the new last list.
            list = std::prev(scene.minimapFlares.end());
        }
        list->flares.push_back(
            {flare.player, flare.x, flare.y, {flare.red, flare.green, flare.blue}, flare.size});
    }
}

GFXCameraVec3 CameraVec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// The cinematic camera's two step views and fade levels: fully covered while the map is blacked out.
void CopyCameraTrack(GFXScene& scene, const GAIMap& map) {
    GFXCameraTrackState& track = scene.trackState;
    track.farPlane = map.MaxFarPlane;
    GCameraView view0, view1;
    map.Cinematic.track.GetStepView(view0, view1);
    track.position0 = CameraVec(view0.position);
    track.position1 = CameraVec(view1.position);
    track.direction0 = CameraVec(view0.direction);
    track.direction1 = CameraVec(view1.direction);
    track.fov0 = view0.fieldOfView;
    track.fov1 = view1.fieldOfView;
    track.fadeColour = CameraVec(map.Cinematic.fadeColour);
    // With both levels at 1 the cover is the same at either end of the step, so blending between
    // them cannot let the picture through.
    if (map.Cinematic.faded)
        track.fade0 = track.fade1 = 1.0f;
    else
        map.Cinematic.GetFadeLevels(track.fade0, track.fade1);
}

// The running hover changes: each one's height change spread over its steps.
void RebuildSinks(GFXScene& scene, const GAIMap& map) {
    std::map<uint32_t, GFXSinkRecord> records;
    // The records start empty, so a modifier that has ended leaves none behind. A step count that
    // is not positive is passed as 0, because casting -1 straight to uint32_t would give
    // 4294967295.
    for (const auto& [objectId, modifier] : map.ObjectQueues().HoverModifiers())
        records[objectId] = {0, modifier.hoverDelta, static_cast<uint32_t>(modifier.counter),
                             modifier.steps > 0 ? static_cast<uint32_t>(modifier.steps) : 0u};
    scene.RebuildSinkOffsets(records);
}

// The passability overlay around the view's target, or none.
void UpdateOverlay(GFXScene& scene, GAIMap& map) {
    std::array<float, 2> minCorner{}, maxCorner{};
    // The call fills both corners and reads the target from this scene's camera state, which must
    // already be synchronised.
    GTexture* texture = map.UpdatePathGridOverlay(minCorner, maxCorner, scene.cameraState.target.x,
                                                  scene.cameraState.target.y);
    scene.overlayTexture.Set(texture);
    // Without a texture the old placement stays in the scene, so it means something only while the
    // overlay texture is set.
    if (texture) scene.overlayPlacement = {minCorner[0], minCorner[1], maxCorner[0], maxCorner[1]};
}

} // namespace

// The map is not const because its refresh request is cleared here and its overlay is updated.
void SyncSceneFromMap(GFXScene& scene, const GFXScene& other, GAIMap& map, const GFXSceneSyncSource& source) {
    scene.camera = other.camera;
    scene.stepCount = source.stepCount;
    scene.paused = source.paused;
    scene.minimapRedraw = 1;
    scene.minimapBasePending = 0;
    // The map asks for a fresh HDR adaptation once, when its grids were built.
    scene.hdrReset = map.SceneRefreshPending;
    // Cleared straight after being copied, so the request reaches one scene and the next
    // synchronisation does not reset the adaptation again.
    map.SceneRefreshPending = 0;
    // A cinematic shows the map without fog, whatever the view's own setting is.
    scene.fogOfWarOn = source.fogOfWar && !source.cinematic;
    CopyPlayers(scene, source);
    CopyLights(scene, map);
    scene.shadowProjector.SetSun(map.SunAngle, map.SunPitch, map.ShadowIntensity, map.MaxShadowDistance);
    // Takes both the map's view state and the previous scene's camera state, and has to run before
    // UpdateOverlay below.
    scene.cameraState.SyncFrom(map.ViewState, other.cameraState);
    scene.cinematic = source.cinematic;
    scene.flyMode = source.flyMode;
    CopyCameraTrack(scene, map);
    scene.CopyHighlights(other);
    RebuildSinks(scene, map);
    scene.selectionSummary = source.selection;
    scene.cursorObject.CopyFrom(other.cursorObject, ActiveTemplateRegistry());
    UpdateOverlay(scene, map);
    CollectFlares(scene, map.MinimapMarks(), source.localPlayer);
    CollectTimedRevealers(scene.revealers, map.MinimapMarks().TimedRevealers(), source.localPlayer);
}

void PublishSceneSelection(GFXScene& scene, const GSelectionHighlights& highlights) {
    // The scene keeps object IDs and not pointers, so its selection does not depend on how long
    // the objects live. Null entries are skipped.
    scene.selectedObjects.clear();
    for (const GMapObjectBase* object : highlights.selected)
        if (object) scene.selectedObjects.insert(object->ID);
    // A negative owner becomes player 0, as a plain cast of -1 would give 4294967295, far outside
    // the player slots.
    const uint32_t owner = highlights.owner < 0 ? 0u : static_cast<uint32_t>(highlights.owner);
    scene.rallyFlags.entries.clear();
    scene.rallyFlags.ownerPlayer = owner;
    // Entries are keyed by the building's ID, so a second flag for the same building replaces the
    // first.
    for (const GSelectionHighlights::RallyFlag& rally : highlights.rallyFlags)
        if (rally.building)
            scene.rallyFlags.entries[rally.building->ID] = {rally.point[0], rally.point[1], rally.point[2],
                                                            0};
    scene.orderFlags.entries.clear();
    scene.orderFlags.ownerPlayer = owner;
    // Several samples may carry the same formationID. Each one is added to that formation's flag,
    // and a single moving sample is enough to mark it.
    for (const GSelectionHighlights::OrderFlagSample& sample : highlights.orderFlags) {
        AddOrderFlagSample(scene.orderFlags, sample.formationID, sample.x, sample.y, sample.walkLevel);
        if (sample.moving) MarkOrderFlag(scene.orderFlags, sample.formationID);
    }
}
