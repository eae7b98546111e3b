// GAIMap::UpdatePathGridOverlay: the debug texture that shows which path cells of a level are open.
#include "map/g_ai_map.h"

#include "base/engine_settings.h"
#include "path/gpathmap.h"
#include "raster/g_texture.h"
#include "stx/number_cast.h"

#include <cstring>

namespace {

// The texture must be exactly this many texels on each side. The fill loops run from -OverlayHalf
// to OverlayHalf - 1, so the two constants have to change together.
constexpr uint32_t OverlaySide = 256;
constexpr int32_t OverlayHalf = 128;
// Texels are alpha, red, green, blue from the high byte down: half-transparent green for open,
// half-transparent red for blocked.
constexpr uint32_t OpenTexel = 0x8000FF00u;
constexpr uint32_t BlockedTexel = 0x80FF0000u;
constexpr float PathCellUnits = 8.0f;

// Without engine settings the level is -1, which the caller treats like any negative level: no
// overlay.
int32_t OverlayLevel() {
    return engine_settings.exists() ? engine_settings->collisionMapLevelToDraw : -1;
}

// The pitch test makes sure a row has room for 256 four-byte texels, 1024 bytes, before the caller
// writes through the raw pointer.
bool IsOverlayFormat(const GTexture& texture, const GTextureLock& lock) {
    const uint32_t format = texture.GetFormat();
    return lock.bits && lock.width == OverlaySide && lock.height == OverlaySide &&
           lock.pitch >= OverlaySide * 4 && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8);
}

} // namespace

// Centres the picture on the path cell holding (x, y), one texel per cell. With x = 1000 the
// centre cell is 125, the columns cover cells -3 to 252, and the corners come out as -24 and 2024.
// The corners are written only when a texture is returned.
GTexture* GAIMap::UpdatePathGridOverlay(std::array<float, 2>& minCorner, std::array<float, 2>& maxCorner,
                                        float x, float y) {
    const int32_t level = OverlayLevel();
    if (level < 0) {
        pathGridOverlay_.Reset();
        return nullptr;
    }
    if (!pathGridOverlay_) pathGridOverlay_.Take("Resource/Other/Dummy256x256");
    GTexture* texture = pathGridOverlay_.Get();
    if (!texture) return nullptr;
    const GTextureLock lock = texture->Lock();
    if (!IsOverlayFormat(*texture, lock)) {
        if (lock.bits) ReleaseTextureLock(lock);
        return nullptr;
    }

    const int32_t px = stx::saturate_cast<int32_t>(x / PathCellUnits);
    const int32_t py = stx::saturate_cast<int32_t>(y / PathCellUnits);
    // A level the path map does not have leaves the grid null, and everything inside the ring is
    // then drawn as blocked.
    const cpathmap_grid* grid =
        pathMap_ && level < pathMap_->level_count() ? &pathMap_->grid(level) : nullptr;
    for (int32_t v = -OverlayHalf; v < OverlayHalf; ++v) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lock.bits) +
                                                size_t(v + OverlayHalf) * lock.pitch);
        for (int32_t u = -OverlayHalf; u < OverlayHalf; ++u) {
            const bool ring =
                u == -OverlayHalf || v == -OverlayHalf || u == OverlayHalf - 1 || v == OverlayHalf - 1;
            // Cells off the grid (negative ones wrap to huge) read as blocked.
            const bool open = grid && grid->get(static_cast<uint32_t>(int64_t{px} + u),
                                                static_cast<uint32_t>(int64_t{py} + v)) != 0;
            row[u + OverlayHalf] = ring ? 0u : open ? OpenTexel : BlockedTexel;
        }
    }
    ReleaseTextureLock(lock);
    // The sums are done in 64 bits because px and py may be saturated to the ends of the int32_t
    // range.
    minCorner = {float(int64_t{px} - OverlayHalf) * PathCellUnits,
                 float(int64_t{py} - OverlayHalf) * PathCellUnits};
    maxCorner = {float(int64_t{px} + OverlayHalf) * PathCellUnits,
                 float(int64_t{py} + OverlayHalf) * PathCellUnits};
    return texture;
}
