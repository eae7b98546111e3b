// GAIMap: one map of a scenario: its terrain grids, lighting, sky and view settings, terrain render
// blocks and splatter palette, over its object grid (GMapObjectGrid). Its searches are GMapSearches
// (Searches()), its object bookkeeping GMapObjectQueues (ObjectQueues()), the minimap flares and
// timed revealers its scripts set GMapMinimapMarks (MinimapMarks()); its script class and methods
// are map/g_ai_map_script.h.
//
// Design: the grids are sized once, when the map is built (new, or from its MapBin member), and only
// change in content afterwards, so the render copies and the path map may keep pointers into them.
// Terrain is written between steps (scripts, editor exports); writing does not rebuild anything:
// whoever writes asks for the blocks to be rebuilt, or grows the dirty rectangle that the end of the
// step rebuilds. The queries only read, and may run on several threads at once.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_cinematic_state.h"
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_of_war_section.h"
#include "map/g_hover_modifier.h"
#include "map/g_map_minimap_marks.h"
#include "map/g_map_object_grid.h"
#include "map/g_map_object_queues.h"
#include "map/g_map_render_scenes.h"
#include "map/g_map_searches.h"
#include "map/g_map_view_state.h"
#include "map/g_sky_settings.h"
#include "map/g_splatter_palette.h"
#include "map/g_water_record.h"
#include "map/gfx_terrain_sections.h"
#include "map/map_units.h"
#include "objects/g_twin_records.h"
#include "path/path_types.h"
#include "raster/g_texture_handle.h"
#include "stx/big_allocation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GFogWorkerPool;
class GScenario;
class GBattalion;
class GObjectIDIndex;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class LuaState;
class GVertexBuffer;
class GTexture;
class gpathmap;
namespace stx {
class abstract_reader;
class abstract_writer;
} // namespace stx

// What a scenario hands each map it builds. The view values are the engine settings' view keys at
// that moment.
struct GMapContext {
    GScenario* owner = nullptr;
    GObjectIDIndex* objectIndex = nullptr;
    GMapViewSettings view;
};

// A rectangle of terrain cells; empty unless max > min on both axes.
struct GTerrainRect {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool IsEmpty() const { return !(maxX > minX && maxY > minY); }
};

// The 2-D affine transform a map copy places objects with: rows (a, b, tx) and (c, d, ty).
struct GPlacementTransform {
    uint8_t active = 0;
    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;
    // The transform applied to a point, and its linear part to a direction.
    std::array<float, 2> Point(float x, float y) const { return {a * x + b * y + tx, c * x + d * y + ty}; }
    std::array<float, 2> Direction(float x, float y) const { return {a * x + b * y, c * x + d * y}; }
};

// The terrain render vertex: 17 x 17 per block in the map's vertex buffer.
struct GTerrainVertex {
    int16_t x, y;
    int16_t height;
    // The water surface, or the terrain height - 8 where there is none.
    int16_t water;
    float normal[3];
    float inverseValueB;
    float inverseValueA;
    uint32_t waterColour;
    // 255 minus each splatter layer's weight.
    uint8_t splatter[SplatterLayerCount];
};
static_assert(sizeof(GTerrainVertex) == 48, "the renderer's vertex declaration expects 48 bytes");

class GAIMap : public GMapObjectGrid {
public:
    // A new, flat, dry map. The size is rounded down to whole blocks; one above 1008 cells either way
    // throws critical_exception (vertex positions are 16-bit).
    GAIMap(const GMapContext& context, uint32_t index, std::string name, uint32_t width, uint32_t height);
    // A map read from its MapBin member ("MapBin" + index + ".map"). Every size is checked against the
    // member's bytes before anything is allocated: a truncated member, a side below 16 cells, not a
    // multiple of 16 or above 1008, and bytes after the water records throw critical_exception naming
    // the member. Logs `Map "<name>" Loaded`.
    static std::shared_ptr<GAIMap> CreateFromStream(const GMapContext& context, uint32_t index,
                                                    std::shared_ptr<stx::abstract_reader> reader);
    ~GAIMap();
    GAIMap(const GAIMap&) = delete;
    GAIMap& operator=(const GAIMap&) = delete;

    // Terrain queries. Grid coordinates are clamped into the map, so the ground continues flat past
    // the edge; positions are world units.
    int16_t GetElevation(int32_t x, int32_t y) const;
    float GetGroundLevel(float x, float y) const;
    // The walk-mesh level where one lies above the ground at a level-1 location, else the ground.
    float GetStandingLevel(const GMapLocation& location) const;
    void GetWater(int32_t x, int32_t y, GWaterRecord& out) const;
    // False while every weight of layer 0-15 is 0 (nothing painted or loaded into it): such a layer is
    // answered without reading its grid, so its pages stay untouched.
    bool LayerPainted(uint32_t layer) const { return (paintedLayers_ >> layer & 1) != 0; }
    // Splatter weight of layer 0-15; 0 for any other layer.
    uint8_t GetSplatter(int32_t x, int32_t y, uint32_t layer) const;

    // Terrain writers: nothing happens off the grid (or for a layer above 15); nothing is rebuilt (the
    // first write makes the vertex buffer, from the grids before it).
    void SetElevation(int32_t x, int32_t y, int16_t elevation);
    void SetWater(int32_t x, int32_t y, const GWaterRecord& record);
    void SetSplatter(int32_t x, int32_t y, uint32_t layer, uint8_t weight);

    // The MapBin member: name, size, elevation, the 16 splatter layers, the water records.
    void WriteBinary(std::shared_ptr<stx::abstract_writer> writer) const;
    // The MapProperties member: lighting, HDR, sky, view bounds and palette as script lines.
    void WriteSettingsScript(uint32_t mapIndex, std::ostream& out);
    // The MapObject member of one object cell: six header lines, then each list's objects (those
    // flagged NoSave left out) as a creation line and the lines of their kind.
    void WriteObjectScriptHeader(uint32_t column, uint32_t row, std::ostream& out, bool gameSave);

    // Rebuilds every block the rectangle of terrain cells touches (ends inclusive, clamped to the map).
    void RebuildTerrainBlocks(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Rebuilds a non-empty DirtyTerrainRect and empties it; the scenario calls this after each step.
    void RebuildDirtyTerrainBlocks();
    // Fills one block's section record in the first render copy, and its vertices when the vertex
    // buffer exists; true when the block has water. Dries out water that lies below all its
    // neighbours' ground.
    bool BuildTerrainBlock(uint32_t column, uint32_t row);
    void ComputeBlockCornerHeights();
    // Where the line through the origin along the direction meets the coarse terrain (two triangles
    // per block over the corner heights): the point nearest along the direction, even behind the
    // origin; the origin when the line meets none.
    std::array<float, 3> RayHitCoarseTerrain(float originX, float originY, float originZ, float directionX,
                                             float directionY, float directionZ) const;

    // The minimap flares and timed revealers that scripts set.
    GMapMinimapMarks& MinimapMarks() { return minimapMarks_; }
    const GMapMinimapMarks& MinimapMarks() const { return minimapMarks_; }

    // Recomputes the elevation of the objects in the rectangle that stand on the walk mesh of the
    // unit with that ID (lists whose box misses the rectangle are skipped); a creature raised by more
    // than 10 units goes idle.
    void ResettleObjectsInRect(uint32_t unitId, float x0, float y0, float x1, float y1);
    // Moves each creature without path lock in the rectangle (edges included) for which the path map
    // has no room to the nearest free place within 512 units; one that is not moving goes idle.
    void RelocateStuckCreatures(float x0, float y0, float x1, float y1);

    // The circle, rectangle, creature and drop-off searches, the area tests and place finding.
    GMapSearches& Searches() { return searches_; }
    const GMapSearches& Searches() const { return searches_; }

    // Creation and deletion of objects. NewObject returns null for a null template; an object made
    // while the creation switch is off waits in the pending creations for its OnCreated.
    GMapObjectBase* NewObject(LuaState& state, GMapObjectBaseTemplate* objectTemplate, uint32_t id,
                              GMapLocation location, float hover, std::array<float, 3> forward,
                              std::array<float, 3> up, int32_t player);
    // A corpse restored from a save: only its position follows the placement transform; it gets no
    // OnCreated. Null for a null template or while no dead-object maker is installed.
    GMapObjectBase* NewDeadObject(GMapObjectBaseTemplate* objectTemplate, uint32_t id, GMapLocation location,
                                  float hover, std::array<float, 3> forward, std::array<float, 3> up,
                                  int32_t player);
    // A battalion with its creatures on the template's formation slots, facing the direction (not
    // normalised). Null for a template that is null or no battalion's, or without unit services. The
    // members own the battalion; the pointer returned keeps one that got no member alive for the
    // caller.
    std::shared_ptr<GBattalion> NewBattalion(LuaState& state, GMapObjectBaseTemplate* battalionTemplate,
                                             GMapLocation location, int32_t player, float directionX,
                                             float directionY);
    // A battalion under a saved ID around an existing creature; null unless the template is a
    // battalion's and the object a creature.
    std::shared_ptr<GBattalion> NewBattalionFromCreature(GMapObjectBaseTemplate* battalionTemplate,
                                                         uint32_t battalionId, GMapObjectBase* creature);
    // Unlinks, raises OnRemoved, takes the object out of the index, Objects, the garrison exits and
    // the pending creations, then deletes it.
    void DeleteObject(GMapObjectBase* object);
    // Re-filing, hover changes, garrison entries and exits, and the creations waiting for OnCreated.
    GMapObjectQueues& ObjectQueues() { return objectQueues_; }
    const GMapObjectQueues& ObjectQueues() const { return objectQueues_; }

    // Fog of war. Off the map (negative, at or past the far edge) counts as fogged.
    bool IsFogged(float x, float y) const;
    // The per-step pass: clears every section, reveals the local player's markers and timed
    // revealers, counts the revealers down, then reveals around the units of the local player and of
    // the players whose view it shares on eight threads, joined before it returns. The bits do not
    // depend on how the threads are scheduled.
    void UpdateFogofWar();

    // The per-step update: hover modifiers, fog of war, re-filing of moved objects, cell bounds, garrison
    // entries, garrison exits.
    void Update(uint32_t writeSceneIndex = 0);
    void RefreshAllCells();
    // The camera track becomes one key at the map's current view, looking at the terrain the view's
    // target shows, with the default field of view; its trigger name and the fade stay.
    void BeginCinematic();
    // Applies up to the setting PathMapUpdatePerStepLimit of the path map's queued changes: each
    // region is reset, the terrain stamped in, the walk meshes and then the collision footprints of
    // the objects of the cells around it stamped again, and the region rebuilt; with moveUnits the
    // creatures of the rebuilt region that no longer fit where they stand then move to the nearest
    // free place (RelocateStuckCreatures). The step worker calls it with true every step, scenario
    // start-up with false.
    void UpdatePathMap(bool moveUnits);
    // Blocks the ground-level path cells of the region that lie across the line 10 units under the
    // water surface or on a slope too steep to walk.
    void StampTerrainIntoPathMap(gpathmap& pathMap, const path_world_rect& region) const;
    // The passability overlay for the setting DrawCollisionMapLevel: below 0 the texture is let go and
    // null returned; otherwise the 256 x 256 texels of "Resource/Other/Dummy256x256" show the path
    // cells of that level around (trunc(x / 8), trunc(y / 8)): 0x8000FF00 where a cell exists and is
    // not blocked, 0x80FF0000 elsewhere (a level the path map lacks is all red), the outer ring 0.
    // The world rectangle covered goes to the corners. Null, nothing written, when the texture is not
    // a 256 x 256 32-bit one.
    GTexture* UpdatePathGridOverlay(std::array<float, 2>& minCorner, std::array<float, 2>& maxCorner, float x,
                                    float y);
    // The map's part of the out-of-sync dump.
    void DumpObjects(std::ostream& out);
    void DumpCells(std::ostream& out) const;

    const std::string& Name() const { return name_; }
    uint32_t Index() const { return index_; }
    // The scenario renumbers its maps when one is removed from its list.
    void SetIndex(uint32_t index) { index_ = index; }
    GScenario* Owner() const { return owner_; }
    GObjectIDIndex* ObjectIndex() const { return objectIndex_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t BlocksAcross() const { return blocksAcross_; }
    uint32_t BlocksDown() const { return blocksDown_; }
    uint32_t BlockCount() const { return blockCount_; }
    const stx::big_vector<int16_t>& Elevations() const { return elevation_; }
    const stx::big_vector<GWaterRecord>& WaterRecords() const { return water_; }
    const std::vector<float>& BlockCornerHeights() const { return blockCornerHeights_; }
    const std::vector<std::shared_ptr<GFogofWarSection>>& FogSections() const { return fogSections_; }
    const std::shared_ptr<gpathmap>& PathMap() const { return pathMap_; }
    // Made and filled from the grids on the first call or the first terrain write, whichever comes
    // first, and kept up by every block build after it: a map nobody draws or edits never holds its
    // 48-byte vertices. Until then no grid has changed since the blocks were built, so the vertices
    // are those the blocks' builds would have written. Between steps, not while blocks are rebuilt.
    GVertexBuffer& TerrainVertexBuffer();
    bool HasTerrainVertexBuffer() const { return terrainVertices_ != nullptr; }
    // Render copy 0 is written by the block builds, copy 1 receives a copy after each rebuild.
    const GFXTerrainSectionGrid& TerrainSections(uint32_t copy) const { return terrainSections_[copy & 1]; }

    // Lighting, sky and view: read and written by scripts, the editor and the render copies.
    GMapViewState ViewState;
    std::array<float, 3> Ambient{0.75f, 0.75f, 0.75f};
    std::array<float, 3> SunColor{0.75f, 0.75f, 0.75f};
    float SunAngle = 0.0f;
    float SunPitch = 90.0f;
    float ShadowIntensity = 0.5f;
    float MaxShadowDistance = 0.0f;
    GSplatterPalette SplatterPalette;
    // The camera track and the screen fade that scripts set for cinematics.
    GCinematicState Cinematic;
    GSkySettings Sky;
    bool HDREnableToneMaping = true;
    float HDRMinExposure = 2.0f;
    float HDRMiddleGray = 1.0f;
    float HDRBrightCorrection = 0.5f;
    float HDRBloomScale = 0.25f;
    float HDRBrightPassThreshold = 0.3f;
    float MaxFarPlane = 0.0f;
    uint8_t SceneRefreshPending = 0;
    uint8_t MapCopyActive = 0;
    GPlacementTransform PlacementTransform;
    GTerrainRect DirtyTerrainRect;
    // The two render scenes, made by the renderer on the main thread before the first step writes one;
    // they go with the map, after its objects (whose twins they hold).
    std::unique_ptr<GMapRenderScenes> RenderScenes;
    // Per scene copy: the markers without a twin, appended by their updates; the scenario empties
    // the copy being written at the start of each step.
    std::array<std::vector<GMarkerEntry>, 2> MarkerEntries;

private:
    struct GridsOnly {};
    // Sizes every grid (flat, unpainted, no water) and builds what depends on the size, without
    // building the terrain blocks.
    GAIMap(const GMapContext& context, uint32_t index, std::string name, uint32_t width, uint32_t height,
           GridsOnly);
    void BuildGrids(uint32_t width, uint32_t height);
    // Reads the member's grids into the grids BuildGrids made (elevation and splatter still all zero).
    void ReadGrids(stx::abstract_reader& reader);
    // Deletes the creatures waiting to leave a garrison (linked in no cell), then every object of
    // the grid, and revokes script values of the map.
    void DeleteObjectsOnTakeDown();

    size_t VertexIndex(int32_t x, int32_t y) const { return size_t(y) * (width_ + 1) + size_t(x); }
    bool OnGrid(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && uint32_t(x) <= width_ && uint32_t(y) <= height_;
    }
    // The vertex of (x, y) clamped into the grid.
    size_t ClampedVertexIndex(int32_t x, int32_t y) const;
    const uint8_t* SplatterLayer(uint32_t layer) const {
        return splatter_.data() + size_t{layer} * vertexCount_;
    }

    std::string name_;
    uint32_t index_ = 0;
    GScenario* owner_ = nullptr;
    GObjectIDIndex* objectIndex_ = nullptr;
    GMapViewSettings viewSettings_;
    std::unique_ptr<GVertexBuffer> terrainVertices_;
    stx::big_vector<int16_t> elevation_;
    // The 16 layers one after the other, each one byte per vertex, as the MapBin member stores them.
    stx::big_vector<uint8_t> splatter_;
    // Bit k: layer k may hold a non-zero weight.
    uint32_t paintedLayers_ = 0;
    stx::big_vector<GWaterRecord> water_;
    std::shared_ptr<gpathmap> pathMap_;
    std::vector<std::shared_ptr<GFogofWarSection>> fogSections_;
    // The fog pass's work (kept for the capacity of its lists) and its threads, taken on the first pass.
    GFogPassWork fogPass_;
    std::shared_ptr<GFogWorkerPool> fogWorkers_;
    std::array<GFXTerrainSectionGrid, 2> terrainSections_;

    uint32_t width_ = 0, height_ = 0;
    uint32_t vertexCount_ = 0;
    uint32_t blockCount_ = 0;
    std::vector<float> blockCornerHeights_;

    GMapObjectQueues objectQueues_;
    GMapSearches searches_{*this};

    // Each map holds its use of the one overlay texture, so none outlives the texture manager.
    GTextureHandle pathGridOverlay_;
    GMapMinimapMarks minimapMarks_;
};
