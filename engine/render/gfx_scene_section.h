// GFXSceneSection: one 512 x 512-unit square of a render scene with its twin lists and bounds.
#pragma once

#include "render/gfx_twin_list.h"

#include <array>
#include <cstdint>

class GFXScene;
struct GFXCullContext;
struct GFXFogSectionView;

constexpr float GFXSectionSize = 512.0f;
constexpr uint32_t GFXTilesPerSection = 16;
constexpr float GFXNoWaterLevel = -999.0f;

struct GFXSceneSection {
    GFXScene* scene = nullptr;
    uint32_t x = 0, y = 0;
    uint32_t index = 0;
    // Terrain height range of the section.
    int32_t minElevation = 0, maxElevation = 0;
    // The section and everything linked into it.
    GFXBox box;
    GFXVec3 centre{};
    float radius = 0.0f;
    // Ground covered by the ground circles of its twins.
    GFXRect rect;
    const GFXFogSectionView* fogSection = nullptr;
    std::array<GFXTwinList, GFXTwinKindCount> twinLists{};
    uint8_t interpolatePending = 1;
    // The lists (a bit a kind) whose twins the main view's walks interpolated while it was pending.
    uint8_t interpolatedLists = 0;
    // The mean height of the water showing in the section's block, or GFXNoWaterLevel when none
    // shows (until filled from the neighbours).
    float waterLevel = -999.0f;

    GFXTwinList& List(GFXTwinKind kind) { return twinLists[static_cast<uint32_t>(kind)]; }
    // The box of the square itself, z over the terrain's height range.
    void SetGridBox();
    // Whether the ray's whole line (behind the eye too) meets a face of the box grown by the twins.
    bool IsCrossedByRay(const GFXVec3& eye, const GFXVec3& direction) const;

    // The frame's culling. Once per frame (while interpolatePending is set): the movement of every
    // twin not detached, but for the lists already in interpolatedLists.
    void InterpolateTwins(float stepFraction);
    // Files the section's terrain block and visible twins of the main view; true when anything was filed.
    bool GatherMainView(GFXCullContext& context);
    // A visible section's water: the scene's waterVisible and, with reflections on, a reflection piece.
    void NoteWater(GFXCullContext& context);
    void GatherReflectionView(GFXCullContext& context);
    bool GatherShadowView(GFXCullContext& context);
};
