// GFogofWarSection: its bit array, its texture and the fog member of a saved game.
#include "map/g_fog_of_war_section.h"

#include "raster/g_texture.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"
#include "stx/abstract_stream.h"

#include <mutex>

// The bit array is sized by BitCount(), which reads blocksAcross and blocksDown, so both must stay
// declared before bits in the struct. A section of 16 x 16 blocks has 262144 bits, thus 32768
// bytes, all starting unrevealed.
GFogofWarSection::GFogofWarSection(uint32_t blockX, uint32_t blockY, uint32_t blocksAcross,
                                   uint32_t blocksDown)
    : blockX(blockX), blockY(blockY), blocksAcross(blocksAcross), blocksDown(blocksDown),
      bits((BitCount() + 7) / 8, 0) {}

void GFogofWarSection::CreateTexture() {
    if (!raster.exists()) return;
    CTextureManager& manager = Raster().textureManager;
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    const std::string name = "FogofWarSection" + std::to_string(blockX) + " " + std::to_string(blockY);
    const GTexture* existing = manager.Find(name);
    // Read before GetRenderTarget adds its own use, which would hide whether anybody held the
    // texture already.
    const bool unused = !existing || existing->useCount == 0;
    GTexture* target = manager.GetRenderTarget(name, blocksAcross * FogCellsPerBlock,
                                               blocksDown * FogCellsPerBlock, D3DFMT_R5G6B5);
    if (!target) return;
    texture.Take(name);
    // The render target counted a use of its own for a texture nobody used: the handle's is enough.
    if (unused) manager.Release(target);
}

uint64_t GFogofWarSection::TextureBytes() const {
    const GTexture* target = texture.Get();
    if (!target || !target->base) return 0;
    const uint64_t texels = uint64_t{target->GetWidth()} * target->GetHeight();
    // A format not listed gives 0, which makes ReadFromStream refuse any texture part. A full
    // section in R5G6B5 gives 512 x 512 x 2 = 524288 bytes.
    switch (target->base->Format()) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return texels * 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
        return texels * 2;
    default:
        return 0;
    }
}

bool GFogofWarSection::ReadFromStream(stx::abstract_reader& member, std::string& fault) {
    const int64_t position = member.position(), size = member.size();
    // A position outside the member counts as nothing left, so the unsigned difference cannot wrap
    // to a huge size.
    const uint64_t left = position >= 0 && position < size ? static_cast<uint64_t>(size - position) : 0;
    if (left < bits.size()) {
        fault = "holds " + std::to_string(left) + " bytes, the fog bits need " + std::to_string(bits.size());
        return false;
    }
    member.read(bits.data(), static_cast<uint32_t>(bits.size()));
    // From here the bits are replaced, and they stay so even when the texture part is refused
    // below.
    fresh = 0;
    const uint64_t rest = left - bits.size();
    if (rest == 0) return true;
    // Only a texture part of exactly the texture's size is read: a longer one would be uploaded
    // whole, and its size is whatever the member claims.
    const uint64_t expected = TextureBytes();
    // Without a texture the expected size is 0, so any rest is refused and the upload below has a
    // texture to fill.
    if (rest != expected) {
        fault =
            "has " + std::to_string(rest) + " texture bytes, the texture holds " + std::to_string(expected);
        return false;
    }
    std::vector<uint8_t> texels(rest);
    member.read(texels.data(), static_cast<uint32_t>(rest));
    // When the upload fails, changed keeps its value.
    if (RasterUploadTextureData(texture.Get(), texels.data(), texels.size())) changed = false;
    return true;
}

void GFogofWarSection::WriteToStream(stx::abstract_writer& member) {
    member.write(bits.data(), static_cast<uint32_t>(bits.size()));
    GTexture* target = texture.Get();
    if (!target) return;
    RasterCheckRenderThread();
    std::vector<uint8_t> texels;
    // A failed or empty read-back leaves the bits alone in the member, which ReadFromStream
    // accepts as complete.
    if (target->ReadSurfaceData(texels) && !texels.empty())
        member.write(texels.data(), static_cast<uint32_t>(texels.size()));
}
