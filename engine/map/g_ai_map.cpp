// GAIMap: building a new map, the grid build both constructors share, and taking a map down.
#include "map/g_ai_map.h"

#include "map/g_unit_services.h"
#include "path/gpathmap.h"
#include "raster/g_vertex_buffer.h"
#include "stx/exceptions.h"

#include <algorithm>

GAIMap::GAIMap(const GMapContext& context, uint32_t index, std::string name, uint32_t width, uint32_t height,
               GridsOnly)
    : name_(std::move(name)), index_(index), owner_(context.owner), objectIndex_(context.objectIndex),
      viewSettings_(context.view), objectQueues_(context.objectIndex) {
    BuildGrids(width, height);
}

GAIMap::GAIMap(const GMapContext& context, uint32_t index, std::string name, uint32_t width, uint32_t height)
    : GAIMap(context, index, std::move(name), width, height, GridsOnly{}) {
    RebuildTerrainBlocks(0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_));
    Sky.SkyColorTexture.Take("Resource\\Gaia\\SkyDome\\SkyColorSetA");
    Sky.SkyCloudTexture.Take("Resource\\Gaia\\SkyDome\\CloudPatternB");
}

GAIMap::~GAIMap() {
    DeleteObjectsOnTakeDown();
    RenderScenes.reset();
    // The vertex buffer goes first: with a device buffer it must be released while the device lives.
    terrainVertices_.reset();
    minimapMarks_.ClearMinimapFlares();
}

void GAIMap::BuildGrids(uint32_t width, uint32_t height) {
    // Checked before anything is sized: a script or editor asking for a huge map must not allocate
    // without bound, and corners beyond 1008 cells do not fit the 16-bit vertex positions.
    if (width / BlockCells * BlockCells > MaxMapCells || height / BlockCells * BlockCells > MaxMapCells)
        throw stx::critical_exception()
            << "Map \"" << name_ << "\": " << width << " x " << height << " cells is larger than 1008 x 1008";
    blocksAcross_ = width / BlockCells;
    blocksDown_ = height / BlockCells;
    width_ = blocksAcross_ * BlockCells;
    height_ = blocksDown_ * BlockCells;
    worldWidth_ = static_cast<float>(TerrainCellSize) * static_cast<float>(width_);
    worldHeight_ = static_cast<float>(TerrainCellSize) * static_cast<float>(height_);
    MaxFarPlane = viewSettings_.zoomedOutFarPlane;
    MaxShadowDistance = viewSettings_.zoomedOutFarPlane;
    PlacementTransform = GPlacementTransform();
    ViewState.boundsMinX = 0.0f;
    ViewState.boundsMinY = 0.0f;
    ViewState.boundsMaxX = worldWidth_;
    ViewState.boundsMaxY = worldHeight_;
    vertexCount_ = (width_ + 1) * (height_ + 1);
    blockCount_ = blocksAcross_ * blocksDown_;
    blockCornerHeights_.assign(size_t{blocksAcross_ + 1} * (blocksDown_ + 1), 0.0f);
    elevation_.resize(vertexCount_);
    splatter_.resize(size_t{vertexCount_} * SplatterLayerCount);
    water_.resize(vertexCount_);

    cells_ = std::vector<GMapCell>(blockCount_);
    ViewState.ResetFromSettings(viewSettings_);
    ViewState.CentreOn(worldWidth_ / 2.0f, worldHeight_ / 2.0f);
    ShadowIntensity = 0.5f;
    // Teleporters owned by units let creatures through only while the unit's garrison has room.
    pathMap_ = std::make_shared<gpathmap>(worldWidth_, worldHeight_, &GarrisonHasRoom);
    DirtyTerrainRect = {0, 0, 1, 1};

    for (uint32_t y = 0; y < blocksDown_; y += FogSectionBlocks)
        for (uint32_t x = 0; x < blocksAcross_; x += FogSectionBlocks) {
            fogSections_.push_back(
                std::make_shared<GFogofWarSection>(x, y, std::min(FogSectionBlocks, blocksAcross_ - x),
                                                   std::min(FogSectionBlocks, blocksDown_ - y)));
            fogSections_.back()->CreateTexture();
        }
    const uint32_t sectionsAcross = (blocksAcross_ + FogSectionBlocks - 1) / FogSectionBlocks;
    for (uint32_t row = 0; row < blocksDown_; ++row)
        for (uint32_t column = 0; column < blocksAcross_; ++column)
            cells_[size_t{row} * blocksAcross_ + column].fogSectionIndex =
                row / FogSectionBlocks * sectionsAcross + column / FogSectionBlocks;

    SceneRefreshPending = 1;
    for (GFXTerrainSectionGrid& sections : terrainSections_)
        sections.Resize(blocksAcross_, blocksDown_);
}
