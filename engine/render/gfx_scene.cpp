// The scene's construction and destruction, its height queries and its deferred deletion of twins.
#include "render/gfx_scene.h"

#include "map/g_water_record.h"
#include "path/gpathmap.h"
#include "render/gfx_map_object_base.h"
#include "render/gfx_twin_mutex.h"

#include <algorithm>
#include <cmath>

namespace {

// Any world position brought into a range where integer conversion is defined and where every point
// beyond the grid still reads the flat ground past the edge.
constexpr float FarLimit = 1.0e7f;

float SaneCoordinate(float value) {
    // Infinities go to 0 as well, not to the far limit.
    if (!std::isfinite(value)) return 0.0f;
    return std::clamp(value, -FarLimit, FarLimit);
}

int32_t SectionIndexClamped(float value, uint32_t count) {
    if (!std::isfinite(value) || value < 0.0f) return 0;
    // The upper limit comes before the conversion, which would be undefined for a huge value. The
    // count must be at least 1, or the result would be -1.
    const float cell = std::floor(std::min(value, FarLimit) / GFXSectionSize);
    return std::min(static_cast<int32_t>(cell), static_cast<int32_t>(count) - 1);
}

} // namespace

// Reads the section's grid position and elevation range, so those must be set first.
void GFXSceneSection::SetGridBox() {
    box.min = {x * GFXSectionSize, y * GFXSectionSize, static_cast<float>(minElevation)};
    box.max = {(x + 1) * GFXSectionSize, (y + 1) * GFXSectionSize, static_cast<float>(maxElevation)};
}

// Members are initialised in the order of their declaration, so tilesAcross must be declared
// before elevationStride and the section counts before the world sizes. The stride is one more
// than the tiles because heights sit on tile corners.
GFXScene::GFXScene(const GFXSceneSource& source)
    : mapIndex(source.mapIndex), sectionsAcross(source.sectionsAcross), sectionsDown(source.sectionsDown),
      tilesAcross(source.sectionsAcross * GFXTilesPerSection),
      tilesDown(source.sectionsDown * GFXTilesPerSection), elevationStride(tilesAcross + 1),
      worldWidth(static_cast<float>(sectionsAcross) * GFXSectionSize),
      worldHeight(static_cast<float>(sectionsDown) * GFXSectionSize), water(source.water),
      sectionCornerGrid(source.sectionCornerGrid), terrainVertices(source.terrainVertices),
      terrainSections(source.terrainSections), elevation_(source.elevation), pathMap_(source.pathMap) {
    // The sections below keep pointers into this vector, so it must be filled first and not
    // resized afterwards.
    BuildFogSections(source.fogSections);
    sections_.resize(static_cast<std::size_t>(sectionsAcross) * sectionsDown);
    // A grid whose size is not a multiple of 16 sections has narrower fog sections at its far edges.
    const uint32_t fogAcross = (sectionsAcross + 15) / 16;
    for (uint32_t y = 0; y < sectionsDown; ++y)
        for (uint32_t x = 0; x < sectionsAcross; ++x) {
            GFXSceneSection& section = Section(x, y);
            section.scene = this;
            section.x = x;
            section.y = y;
            section.index = y * sectionsAcross + x;
            // With 40 sections across there are (40 + 15) / 16 = 3 fog columns, and section (35,
            // 20) falls in 2 + 1 * 3 = 5.
            const std::size_t fog = x / 16 + (y / 16) * fogAcross;
            // Null when the source brought fewer fog sections than the grid asks for.
            section.fogSection = fog < fogSections_.size() ? &fogSections_[fog] : nullptr;
        }
}

// The source order must be row by row, because the constructor computes positions in this vector
// from it.
void GFXScene::BuildFogSections(const std::vector<GFXSceneSource::FogSection>& source) {
    fogSections_.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        GFXFogSectionView& view = fogSections_[i];
        view.texture = source[i].texture;
        view.x = source[i].x;
        view.y = source[i].y;
        view.width = source[i].width;
        view.height = source[i].height;
        view.index = static_cast<uint32_t>(i);
    }
}

GFXScene::~GFXScene() {
    // Retired twins first: they may be linked, and a twin retired before it was placed is in no list.
    DeleteRetiredTwins();
    for (GFXSceneSection& section : sections_)
        for (GFXTwinList& list : section.twinLists)
            while (GFXMapObjectBase* twin = list.head) {
                // Unlinking moves the list's head on, which is what ends the loop, and it must
                // happen while the twin still exists.
                twin->Unlink();
                twin->Destroy();
            }
}

void GFXScene::Adopt(GFXMapObjectBase& twin, std::size_t size) {
    twin.scene_ = this;
    twin.poolSize_ = size;
    // Only a twin with a stored matrix can be found as a parent; a later one with the same id
    // replaces the earlier.
    if (twin.StoredMatrix()) parentTwins_[twin.objectId] = &twin;
}

void GFXScene::Forget(const GFXMapObjectBase& twin) {
    const auto found = parentTwins_.find(twin.objectId);
    // The pointer is compared as well as the id, so an old twin that leaves does not remove a
    // newer one registered under the same id.
    if (found != parentTwins_.end() && found->second == &twin) parentTwins_.erase(found);
}

void GFXScene::KeepParentTwin(uint32_t parentId, GFXMapObjectBase* twin) {
    // Anything unfit as a parent, including null or a twin of another scene, clears the entry
    // instead of leaving an outdated one.
    if (twin && twin->scene_ == this && twin->StoredMatrix())
        parentTwins_[parentId] = twin;
    else
        parentTwins_.erase(parentId);
}

const GFXMapObjectBase* GFXScene::FindParentTwin(uint32_t objectId) const {
    const auto found = parentTwins_.find(objectId);
    return found == parentTwins_.end() ? nullptr : found->second;
}

int16_t GFXScene::GetElevation(int32_t tileX, int32_t tileY) const {
    // Negative values are caught before the unsigned conversion, which would turn -1 into a huge
    // number and pick the far edge. The tile count itself is a valid index because of the extra
    // column of corners.
    const uint32_t x = tileX < 0 ? 0 : std::min(static_cast<uint32_t>(tileX), tilesAcross);
    const uint32_t y = tileY < 0 ? 0 : std::min(static_cast<uint32_t>(tileY), tilesDown);
    return elevation_[static_cast<std::size_t>(y) * elevationStride + x];
}

float GFXScene::GetTerrainHeight(float x, float y) const {
    x = SaneCoordinate(x);
    y = SaneCoordinate(y);
    // Cell and offset within it: x = 100 gives cell 3 and offset 4. The shift by 5 divides by 32.
    const int32_t cx = static_cast<int32_t>(x) >> 5;
    const int32_t cy = static_cast<int32_t>(y) >> 5;
    const float fx = std::fmod(x, 32.0f);
    const float fy = std::fmod(y, 32.0f);
    const float h00 = GetElevation(cx, cy);
    const float h11 = GetElevation(cx + 1, cy + 1);
    // Each cell is two triangles split along the diagonal from h00 to h11, and this one uses
    // corner h10. With h00 = 0, h10 = 32, h11 = 64 and offsets 16 and 8, the height is 0 + 16 + 8
    // = 24. On the diagonal both formulas agree, so there is no step.
    if (fx > fy) {
        const float h10 = GetElevation(cx + 1, cy);
        return h00 + (h10 - h00) * fx / 32.0f + (h11 - h10) * fy / 32.0f;
    }
    const float h01 = GetElevation(cx, cy + 1);
    return h00 + (h01 - h00) * fy / 32.0f + (h11 - h01) * fx / 32.0f;
}

const GWaterRecord& GFXScene::WaterAt(float x, float y) const {
    // Water is read from a single record without blending. The records share the elevation grid's
    // layout, stride included.
    const int32_t tileX = static_cast<int32_t>(SaneCoordinate(x)) / 32;
    const int32_t tileY = static_cast<int32_t>(SaneCoordinate(y)) / 32;
    const uint32_t column = tileX < 0 ? 0 : std::min(static_cast<uint32_t>(tileX), tilesAcross);
    const uint32_t row = tileY < 0 ? 0 : std::min(static_cast<uint32_t>(tileY), tilesDown);
    return water[static_cast<std::size_t>(row) * elevationStride + column];
}

int16_t GFXScene::GetWaterHeight(float x, float y) const {
    return WaterAt(x, y).surface;
}

float GFXScene::GetGroundHeight(float x, float y, int32_t walkLevel) const {
    const float terrain = GetTerrainHeight(x, y);
    // The path map receives the raw coordinates, so positions that are not finite stop here with
    // the terrain height.
    if (!pathMap_ || !std::isfinite(x) || !std::isfinite(y)) return terrain;
    const float walk = pathMap_->get_ground_level(x, y, walkLevel);
    if (std::isnan(walk)) return terrain;
    // The higher surface wins, so a walkable level below the terrain does not lower the result.
    return std::max(terrain, walk);
}

GFXSceneSection& GFXScene::SectionAtClamped(float x, float y) {
    return Section(static_cast<uint32_t>(SectionIndexClamped(x, sectionsAcross)),
                   static_cast<uint32_t>(SectionIndexClamped(y, sectionsDown)));
}

void GFXScene::AddRetiredTwin(GFXMapObjectBase& twin) {
    std::lock_guard lock(TwinMutex());
    // A twin listed twice would be destroyed twice. The flag is tested and set under the lock, so
    // two threads retiring the same twin add it once.
    if (twin.retired_) return;
    twin.retired_ = true;
    retiredTwins_.push_back(&twin);
}

// Takes no lock itself, so the caller must make sure that nothing is retired meanwhile and that
// these twins are no longer in use.
void GFXScene::DeleteRetiredTwins() {
    for (GFXMapObjectBase* twin : retiredTwins_) {
        // A retired twin may still be linked in a section, so it leaves its list before it is
        // destroyed.
        twin->Unlink();
        twin->Destroy();
    }
    retiredTwins_.clear();
}
