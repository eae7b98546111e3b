// The picture record's texture use and size.
#include "gui/texture_info.h"

#include "raster/gfx_resource_ref.h"
#include "stx/number_cast.h"

#include <cmath>

// Keeps the texture's use count in step with the records that hold it. Construction, copying,
// assignment and destruction all go through SetTexture, which relies on texture_ starting as null
// so that a new record gives nothing back. AdoptTexture is the exception, for a use that is
// already counted.
TextureInfo::TextureInfo(GTexture* texture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         bool filter)
    : corners{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}}, filtering(filter) {
    SetTexture(texture);
}

TextureInfo::TextureInfo(const TextureInfo& other) : corners(other.corners), filtering(other.filtering) {
    SetTexture(other.texture_);
}

TextureInfo& TextureInfo::operator=(const TextureInfo& other) {
    if (this == &other) return *this;
    SetTexture(other.texture_);
    corners = other.corners;
    filtering = other.filtering;
    return *this;
}

TextureInfo::~TextureInfo() {
    SetTexture(nullptr);
}

void TextureInfo::SetTexture(GTexture* texture) {
    if (texture == texture_) return;
    if (texture) GFXAddUse(texture);
    if (texture_) GFXDropUse(texture_);
    texture_ = texture;
}

void TextureInfo::AdoptTexture(GTexture* texture) {
    // There is no test for the same texture here: adopting the one already held gives back the old
    // use and keeps the caller's, which leaves exactly one.
    if (texture_) GFXDropUse(texture_);
    texture_ = texture;
}

namespace {

int32_t RoundedDistance(const GUIPoint& a, const GUIPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Corners (0, 0) and (10, 10) are about 14.14 apart, which gives 14.
    return stx::saturate_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
}

} // namespace

GUISize TextureInfo::GetSize() const {
    return {RoundedDistance(corners[0], corners[1]), RoundedDistance(corners[0], corners[3])};
}
