// GFXORMTwinRecord: what the object passes read of a filed twin, copied once per frame when a set first
// files it, so that the passes walk two cache lines per twin instead of the twin itself. The records
// live in pooled blocks that never move while a frame fills them.
#pragma once

#include "render/gfx_matrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class GAnimation;
class GFXModeledObject;
class GMapObjectBaseTemplate;
class GMesh;
class GTexture;
struct GFXFogSectionView;

// A number no filing had before: set marks and record marks left by earlier filings never match it.
uint64_t GFXORMNewFiling();

struct alignas(64) GFXORMTwinRecord {
    GFXMatrix34 matrix;
    // The twin itself, for what only rare passes read (lights, water, the mirror's level).
    const GFXModeledObject* twin = nullptr;
    GMesh* mesh = nullptr;
    GTexture* texture = nullptr;
    const GFXFogSectionView* fogSection = nullptr;
    // Null for the static kinds.
    GAnimation* animation = nullptr;
    const GMapObjectBaseTemplate* objectTemplate = nullptr;
    float opacity = 1.0f;
    float fadeSlope = 0.0f;
    float animationPosition = 0.0f;
    float animationEnd = 0.0f;
    // Bones of the animation (0 for a static twin or none).
    uint32_t bones = 0;
    uint32_t objectId = 0;
    uint32_t playerIndex = 0;

    // The twin as it is now.
    static GFXORMTwinRecord Of(const GFXModeledObject& twin);
    // Every field from the twin as it is now, written in place.
    void Fill(const GFXModeledObject& twin);
};

// Asks for the record's two cache lines ahead of their use: the passes meet records out of filing order.
inline void GFXORMPrefetch(const GFXORMTwinRecord* record) {
    __builtin_prefetch(record);
    __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
}

// How many records ahead a pass's walk asks for.
constexpr size_t GFXORMPrefetchAhead = 4;

class GFXORMTwinRecords {
public:
    // A new frame: earlier records are forgotten (their blocks kept), and every twin gets a new one.
    void Clear();
    // The twin's record of this frame, written the first time the twin is met.
    const GFXORMTwinRecord& Of(const GFXModeledObject& twin);

private:
    static constexpr uint32_t BlockSize = 1024;
    using Block = std::unique_ptr<GFXORMTwinRecord[]>;

    std::vector<Block> blocks_;
    uint32_t used_ = 0;
    uint64_t filing_ = 0;
};
