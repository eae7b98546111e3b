// The frame's twin records and the filing marks that find a twin's record again.
#include "render/gfx_orm_twin_record.h"

#include "raster/g_animation.h"
#include "render/gfx_modeled_object.h"

#include <atomic>

// Copies twins into pooled records and hands out the numbers that tell one filing from another. A
// twin carries the number and address of its last record; when the number matches the store's,
// that record is reused, otherwise a new one is filled. Numbers start at 1, which leaves 0 for a
// store that has none yet.
uint64_t GFXORMNewFiling() {
    static std::atomic<uint64_t> filings{0};
    return ++filings;
}

GFXORMTwinRecord GFXORMTwinRecord::Of(const GFXModeledObject& twin) {
    GFXORMTwinRecord r;
    r.Fill(twin);
    return r;
}

void GFXORMTwinRecord::Fill(const GFXModeledObject& twin) {
    GFXORMTwinRecord& r = *this;
    r.matrix = twin.matrix;
    r.twin = &twin;
    r.mesh = twin.Mesh();
    r.texture = twin.texture.Get();
    r.fogSection = twin.fogSection;
    r.objectTemplate = twin.objectTemplate;
    r.opacity = twin.opacity;
    r.fadeSlope = twin.fadeSlope;
    r.objectId = twin.objectId;
    r.playerIndex = twin.playerIndex;
    if (twin.IsAnimated()) {
        const auto& animated = static_cast<const GFXModeledObject_Ani&>(twin);
        r.animation = animated.Animation();
        r.animationPosition = animated.animationPosition;
        r.animationEnd = animated.animationEnd;
        r.bones = r.animation ? r.animation->boneCount : 0;
    } else {
        // Pooled records keep their old contents, so a static twin must clear what an animated one
        // may have left.
        r.animation = nullptr;
        r.animationPosition = 0.0f;
        r.animationEnd = 0.0f;
        r.bones = 0;
    }
}

void GFXORMTwinRecords::Clear() {
    used_ = 0;
    filing_ = GFXORMNewFiling();
}

const GFXORMTwinRecord& GFXORMTwinRecords::Of(const GFXModeledObject& twin) {
    if (filing_ == 0) filing_ = GFXORMNewFiling();
    if (twin.recordFiling == filing_) return *twin.record;
    // Record 1024 goes to block 1, slot 0. Growing the vector moves the block pointers, not the
    // records, so references handed out stay valid.
    const uint32_t block = used_ / BlockSize;
    if (block == blocks_.size()) blocks_.push_back(std::make_unique<GFXORMTwinRecord[]>(BlockSize));
    GFXORMTwinRecord& record = blocks_[block][used_ % BlockSize];
    ++used_;
    record.Fill(twin);
    twin.recordFiling = filing_;
    twin.record = &record;
    return record;
}
