// GFXScene: the render-side copy of one map, split into 512-unit sections whose lists hold the twins;
// each map has two, one written by the step while the other is drawn.
#pragma once

#include "map/g_sky_settings.h"
#include "map/g_timed_revealer.h"
#include "raster/gfx_resource_ref.h"
#include "render/g_cursor_object.h"
#include "render/gfx_bounds.h"
#include "render/gfx_camera_state.h"
#include "render/gfx_flag_set.h"
#include "render/gfx_fog_section_view.h"
#include "render/gfx_hdr_settings.h"
#include "render/gfx_scene_section.h"
#include "render/gfx_shadow_projector.h"
#include "render/gfx_twin_pool.h"
#include "scenario/g_player.h"
#include "stx/camera.h"

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class GFXMapObjectBase;
class GFXModeledObject_Ani_Mask;
class GFXTerrainSectionGrid;
class GVertexBuffer;
class GMapObjectBaseTemplate;
class gpathmap;
struct GFXPickRay;
struct GInputEvent;
struct GFXPickRecord;
struct GFXTerrainHit;
struct GWaterRecord;

// A marker object not shown this step, for the interface's circle search.
struct GFXHiddenMarker {
    uint32_t objectId = 0;
    const GMapObjectBaseTemplate* objectTemplate = nullptr;
    float x = 0.0f, y = 0.0f;
};

// What a scene is built from: the map's grids, which outlive it and do not move.
struct GFXSceneSource {
    struct FogSection {
        uint32_t x = 0, y = 0, width = 0, height = 0;
        GTextureHandle texture;
    };
    uint32_t mapIndex = 0;
    uint32_t sectionsAcross = 0, sectionsDown = 0;
    // (sectionsAcross x 16 + 1) x (sectionsDown x 16 + 1) heights and water records, row-major.
    const int16_t* elevation = nullptr;
    const GWaterRecord* water = nullptr;
    // (sectionsAcross + 1) x (sectionsDown + 1) values for the terrain code.
    const float* sectionCornerGrid = nullptr;
    std::vector<FogSection> fogSections;
    std::shared_ptr<gpathmap> pathMap;
    // The map's terrain blocks: their vertices and the per-section summaries the map's block builds
    // write; none for a scene without terrain to draw.
    GVertexBuffer* terrainVertices = nullptr;
    const GFXTerrainSectionGrid* terrainSections = nullptr;
};

constexpr uint32_t GFXPlayerSlots = 9;
using GFXVec4 = std::array<float, 4>;

struct GFXSplatterTexture {
    GFXResourceRef<GTexture> texture;
    float scale = 1.0f;
};

// A minimap flare of the local player as the scene keeps it.
struct GFXFlare {
    int32_t player = 0;
    float x = 0.0f, y = 0.0f;
    std::array<float, 3> colour{};
    float size = 0.0f;
};

// The flares drawn with one texture, in the map's order; the texture holds one use while kept.
struct GFXFlareList {
    GFXResourceRef<GTexture> texture;
    std::vector<GFXFlare> flares;
};

class GFXScene {
public:
    explicit GFXScene(const GFXSceneSource& source);
    ~GFXScene();
    GFXScene(const GFXScene&) = delete;
    GFXScene& operator=(const GFXScene&) = delete;

    // Makes a twin in the scene's pool; it belongs to this scene until Destroy. The scene deletes the
    // twins linked into its sections and those retired, so a new twin is placed or retired at once.
    template <class Twin, class... Args> Twin* NewTwin(Args&&... args) {
        void* memory = pool_.Allocate(sizeof(Twin));
        Twin* twin;
        try {
            twin = new (memory) Twin(std::forward<Args>(args)...);
        } catch (...) {
            pool_.Free(memory, sizeof(Twin));
            throw;
        }
        Adopt(*twin, sizeof(Twin));
        return twin;
    }

    // Grid heights, indices clamped into 0 ... tilesAcross and 0 ... tilesDown.
    int16_t GetElevation(int32_t tileX, int32_t tileY) const;
    // Height of the terrain triangles at a world point. A position that is not a finite number counts
    // as 0; one far outside is brought near the grid first, where the ground is flat past the edge.
    float GetTerrainHeight(float x, float y) const;
    // Terrain height, or the walk mesh of that level where it lies higher.
    float GetGroundHeight(float x, float y, int32_t walkLevel) const;
    // The water surface height of the terrain tile under a world point (tile indices rounded toward
    // zero and clamped as for GetElevation; a position that is not finite counts as 0).
    int16_t GetWaterHeight(float x, float y) const;
    // The water record of that tile, found as for GetWaterHeight.
    const GWaterRecord& WaterAt(float x, float y) const;
    // The section under a world point; NaN, infinite and negative coordinates count as 0, far ones
    // pick the last section of their axis.
    GFXSceneSection& SectionAtClamped(float x, float y);
    GFXSceneSection& Section(uint32_t x, uint32_t y) { return sections_[y * sectionsAcross + x]; }
    const std::vector<GFXSceneSection>& Sections() const { return sections_; }
    // Twins of the kind linked into the sections' lists.
    uint32_t LinkedTwins(GFXTwinKind kind) const { return linkedTwins_[static_cast<uint32_t>(kind)]; }

    // Gives every section without a water level the mean of its neighbours' levels, pass after pass,
    // each filled level seen at once by the sections after it; ends when a pass fills nothing, also
    // on a grid with no level at all.
    void FillMissingSectionLevels();

    // Step worker, on the written scene, around the objects' update.
    void ResetSectionBounds();
    void FinishSectionBounds();
    // Main thread, where no step worker runs: unlinks and deletes the retired twins in retirement order.
    void DeleteRetiredTwins();
    // Under the twin mutex: the twin joins the deletion set once.
    void AddRetiredTwin(GFXMapObjectBase& twin);
    const std::vector<GFXMapObjectBase*>& RetiredTwins() const { return retiredTwins_; }

    // The newest twin with a stored matrix made in this scene for the object id and not yet deleted;
    // what child movements follow.
    const GFXMapObjectBase* FindParentTwin(uint32_t objectId) const;
    // Makes the parent's own twin the one found for its object id again, after an attachment twin made
    // under the same id took its place; with no parent twin, the id finds nothing.
    void KeepParentTwin(uint32_t parentId, GFXMapObjectBase* twin);

    const std::vector<GFXFogSectionView>& FogSections() const { return fogSections_; }
    // The camera's view-projection: its x, y, z and w rows.
    std::span<const float, 16> ViewProjection() const {
        static_assert(sizeof(GCamera::plane) == 4 * sizeof(float));
        return std::span<const float, 16>(reinterpret_cast<const float*>(camera.ViewProjection()), 16);
    }
    // The fog-section view under a world point, the point held inside the map (a coordinate that is not
    // a number counts as 0); null for a scene without fog sections.
    const GFXFogSectionView* FindFogSection(float x, float y) const;
    // The map's path map; null for scenes built without one.
    const gpathmap* PathMap() const { return pathMap_.get(); }

    // The frame's camera from the view camera (projecting the target only after it moved, then
    // clamping it into the bounds), from the cinematic track at fraction t, or as fly mode left it;
    // the first two move the audio listener with it.
    void UpdateCamera(uint32_t screenWidth, uint32_t screenHeight);
    void InterpolateCamera(float t, uint32_t screenWidth, uint32_t screenHeight);
    void UpdateFlyCamera(uint32_t screenWidth, uint32_t screenHeight);
    // The target carried along direction onto the surface of section-corner levels (the nearest hit
    // along direction, the first found on a tie), or the target itself when the line meets none.
    GFXCameraVec3 ProjectViewTarget(const GFXCameraVec3& target, const GFXCameraVec3& direction) const;
    // Turns the camera's forward vector about the axis (not normalised here) by angle radians.
    void FlyModeRotate(float angle, const GFXCameraVec3& axis);

    // Picking on the drawn scene, screen points in clip coordinates. The ground location under the
    // point; nothing hit within reach gives the ray's point on z = 0 (the camera target for a level
    // ray), clamped one unit inside the map.
    void GetLocationUnderMouse(bool includeWater, GFXTerrainHit& out, float clipX, float clipY) const;
    // Terrain (water surfaces with includeWater) then walk meshes, nearer than best, which is lowered.
    void IntersectTerrain(const GFXPickRay& ray, bool includeWater, GFXTerrainHit& out, float& best) const;
    // The nearest twin in front of the ground under the point: any modeled twin or sphere icon; a
    // selectable modeled twin; a targetable one the local selection may act on (the ground location
    // too). The record's twin stays null when none is.
    void GetObjectUnderMouse(GFXPickRecord& out, float clipX, float clipY);
    void GetSelectionUnderMouse(GFXPickRecord& out, float clipX, float clipY);
    void GetTaskTargetUnderMouse(GFXTerrainHit& location, GFXPickRecord& out, float clipX, float clipY);

    // Scene commands on the drawn scene; the events they build go to the interface's pending list.
    // The twin an object reference text names: searched in the 3 x 3 sections around the named one,
    // never an attachment twin; null for a malformed or stale text.
    GFXMapObjectBase* FindObjectByRef(std::string_view text);
    // Outlines the twin's object as selected, unless the twin is an attachment.
    void AddToSelection(const GFXMapObjectBase& twin);
    // With a local selection: a task on the targetable twin under the release point (and a yellow
    // flash on it), else a task to the ground from the press point towards the release point when
    // that lies inside the map. Clip coordinates.
    void CommandTask(bool flag, std::vector<GInputEvent>& events, float pressX, float pressY, float releaseX,
                     float releaseY);
    // With a local selection: a task to the point at those fractions of the camera bounds, when it lies
    // strictly inside the map.
    void CommandTaskToPercentOfMap(bool flag, std::vector<GInputEvent>& events, float fx, float fy);
    // The player's selectable twins inside the screen rectangle (clip corners in any order), of the
    // filter template when given, creatures or not as the filter is; of those, the group of one mass
    // selection priority that scores best (size over 1, 3, 9, ... from the highest priority down).
    void SelectFrustum(uint32_t player, float ax, float ay, float bx, float by,
                       const GMapObjectBaseTemplate* filter, std::vector<GFXPickRecord>& out);
    // Modeled twins of the player (any with -1) and of one of the templates standing within radius of
    // (x, y) on the ground, appended in section and list order.
    void CollectTwinsInCircle(int32_t player, const std::set<const GMapObjectBaseTemplate*>& templates,
                              std::vector<GFXMapObjectBase*>& out, float x, float y, float radius);

    // Main thread, every frame on the drawn scene: one flag twin per entry shown (rally flags: every
    // entry; order flags: those being walked to, at the mean of their samples on the ground), facing
    // the camera and animated by the step clock; the pool's twins beyond are retired. Hidden (during
    // a cinematic) or without a flag template, every flag twin is retired.
    void DrawRallyFlags(const GFXFlagLook& look, bool hide, uint32_t clock);
    void DrawOrderFlags(const GFXFlagLook& look, bool hide, uint32_t clock);
    // Counts every timer down by the frame's seconds; an entry at -1.0 or below goes.
    void UpdateHighlights(float seconds);
    // The object's entry, made with colour (0, 0, 0, 1) and timer 0 when missing.
    GFXHighlight& GetHighlight(uint32_t objectId);
    void SetHighlight(const GFXMapObjectBase& twin, const std::array<float, 4>& colour, float timer);
    void CopyHighlights(const GFXScene& source);
    // Scale back to 0 and each record's amount spread over its steps.
    void RebuildSinkOffsets(const std::map<uint32_t, GFXSinkRecord>& records);

    const uint32_t mapIndex;
    const uint32_t sectionsAcross, sectionsDown;
    const uint32_t tilesAcross, tilesDown;
    const uint32_t elevationStride;
    const float worldWidth, worldHeight;
    const GWaterRecord* const water;
    const float* const sectionCornerGrid;
    GVertexBuffer* const terrainVertices;
    const GFXTerrainSectionGrid* const terrainSections;

    // Every section's cull bounds by section index, written by the main view's walk each frame and
    // read by the reflection and shadow walks; kept for its capacity.
    std::vector<GFXSectionCullBounds> sectionCullBounds;

    uint8_t borderVisible = 1;
    uint8_t minimapRedraw = 1;
    uint8_t minimapBasePending = 0;
    uint8_t waterVisible = 0;
    uint8_t fogOfWarOn = 1;
    uint8_t cinematic = 0;
    uint8_t hdrReset = 0;
    uint8_t paused = 0;
    uint32_t stepCount = 0;
    uint8_t flyMode = 0;

    // Per player slot; written by the per-step synchronisation from the map and the players.
    std::array<uint8_t, GFXPlayerSlots> playerVision{};
    std::array<GFXVec4, GFXPlayerSlots> playerColours = FilledSlots(GFXVec4{1.0f, 0.0f, 0.0f, 0.0f});
    std::array<GFXVec4, GFXPlayerSlots> playerMinimapColours = FilledSlots(GFXVec4{1.0f, 0.0f, 0.0f, 0.0f});
    std::array<uint8_t, GFXPlayerSlots> playerShowOnMinimap{};
    // The map's splatter palette; each texture holds one use while the scene keeps it.
    std::array<GFXSplatterTexture, 16> splatterTextures;
    GCamera camera{};
    GFXCameraState cameraState;
    GFXCameraTrackState trackState;
    GFXRallyFlagSet rallyFlags;
    GFXOrderFlagSet orderFlags;
    GFXHighlights highlights;
    GFXSinkOffsets sinkOffsets;
    // The local player's selected objects, outlined by the renderer, and its selection summary.
    std::set<uint32_t> selectedObjects;
    GSelectionSummary selectionSummary;
    GSkySettings sky;
    // A deque, as the texture uses stay put.
    std::deque<GFXFlareList> minimapFlares;
    std::vector<GTimedRevealer> revealers;
    GFXVec3 sunDirection{1.0f, 0.0f, 0.0f};
    GFXVec3 ambientColour{0.75f, 0.75f, 0.75f};
    GFXVec3 sunColour{0.75f, 0.75f, 0.75f};
    // Degrees.
    float sunAngle = 0.0f, sunPitch = 90.0f;
    GFXShadowProjector shadowProjector;
    GFXHdrSettings hdrSettings;
    // The path-grid overlay and the two corners it is drawn between.
    GFXResourceRef<GTexture> overlayTexture;
    std::array<float, 4> overlayPlacement{};
    // Emptied before each step's objects' update, filled during it.
    std::vector<GFXHiddenMarker> hiddenMarkers;
    // The placement ghost; copied into the next scene at every step and updated every frame.
    GCursorObject cursorObject;

private:
    template <class T> static std::array<T, GFXPlayerSlots> FilledSlots(const T& value) {
        std::array<T, GFXPlayerSlots> slots;
        slots.fill(value);
        return slots;
    }

    friend class GFXMapObjectBase;
    void Adopt(GFXMapObjectBase& twin, std::size_t size);
    // Drops a twin about to be deleted from the parent lookup.
    void Forget(const GFXMapObjectBase& twin);
    GFXModeledObject_Ani_Mask& FlagTwin(std::vector<GFXModeledObject_Ani_Mask*>& pool, size_t used,
                                        const GFXFlagLook& look);
    void ShowFlag(GFXModeledObject_Ani_Mask& twin, const GFXFlagLook& look,
                  const std::array<float, 2>& facing, float x, float y, float z, uint32_t owner,
                  uint32_t clock);
    static void RetireFlagsFrom(std::vector<GFXModeledObject_Ani_Mask*>& pool, size_t used);
    // The picking walk shared by the object queries: the ground under the point, then every list of
    // the given kinds in every section the ray crosses, asking pickTwin(twin, ray, ground, best).
    template <class PickTwin>
    void PickTwins(GFXPickRecord& out, GFXTerrainHit& ground, float clipX, float clipY,
                   std::initializer_list<GFXTwinKind> kinds, PickTwin pickTwin);
    void BuildFogSections(const std::vector<GFXSceneSource::FogSection>& source);
    GFXTwinPool& Pool() { return pool_; }

    const int16_t* elevation_;
    std::shared_ptr<gpathmap> pathMap_;
    std::vector<GFXFogSectionView> fogSections_;
    // Declared before the sections, so the twins' memory outlives the sections that delete them.
    GFXTwinPool pool_;
    std::vector<GFXSceneSection> sections_;
    std::array<uint32_t, GFXTwinKindCount> linkedTwins_{};
    std::vector<GFXMapObjectBase*> retiredTwins_;
    // Only looked up, never walked, so its order reaches nothing.
    std::unordered_map<uint32_t, GFXMapObjectBase*> parentTwins_;
};
