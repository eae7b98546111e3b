// The HDR module: its shaders, quad layout and targets, the pass constants and the screen quad.
#include "render/gfx_hdr.h"

#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"

#include <cmath>
#include <numbers>

namespace {

// Supplies what the HDR passes run on: render targets with their names, sizes and formats, the
// offsets and weights handed to the pixel shaders, and the screen quad. The functions that compute
// sizes and constants depend on their arguments alone, while GFXHDR holds the device objects.
// SetUp loads shaders and layout, CreateTargets adds the targets from the current back buffer
// size, and ResizeTargets acts only between creation and release. Both name tables are indexed by
// their enum, so a new entry must go in the same place in each.
constexpr const char* targetNames[HDRTargetCount] = {
    "HDR_Scene",       "HDR_DownScale4x4", "HDR_LumSample0", "HDR_LumSample1", "HDR_LumSample2",
    "HDR_LumSample3",  "HDR_LumAcum0",     "HDR_LumAcum1",   "HDR_HighPass",   "HDR_StarPass",
    "HDR_BloomSource", "HDR_BloomStep0",   "HDR_BloomStep1", "HDR_BloomStep2"};

constexpr const char* shaderNames[HDRShaderCount] = {
    "hdr_downscale4x4",     "hdr_exposure_initial",   "hdr_exposure_final", "hdr_blend_exposure",
    "hdr_high_pass",        "hdr_gauss13_pass",       "hdr_gauss15_pass",   "hdr_combine_pass",
    "hdr_high_pass_notone", "hdr_combine_pass_notone"};

constexpr D3DCOLOR OpaqueBlack = 0xFF000000u;

// Relies on the enum order: targets before HDRHighPass get half-float channels, which can hold
// values above 1, and the rest get 8 bits per channel.
D3DFORMAT TargetFormat(size_t target) {
    return target < HDRHighPass ? D3DFMT_A16B16G16R16F : D3DFMT_A8R8G8B8;
}

} // namespace

const char* GFXHDRTargetName(GFXHDRTarget target) {
    return target < HDRTargetCount ? targetNames[target] : "?";
}

const char* GFXHDRShaderName(GFXHDRShader shader) {
    return shader < HDRShaderCount ? shaderNames[shader] : "?";
}

// Sides are first rounded down to a multiple of 8 so that quarters and eighths come out whole. For
// 1366 x 768, w8 is 1360: the downscaled scene is 340 x 192, the high pass 342 x 194 and the bloom
// targets 172 x 98.
GFXHDRSize GFXHDRTargetSize(GFXHDRTarget target, uint32_t width, uint32_t height) {
    const uint32_t w8 = width / 8 * 8, h8 = height / 8 * 8;
    switch (target) {
    case HDRScene:
        return {width, height};
    case HDRDownScale4x4:
        return {w8 / 4, h8 / 4};
    case HDRLumSample0:
        return {64, 64};
    case HDRLumSample1:
        return {16, 16};
    case HDRLumSample2:
        return {4, 4};
    case HDRHighPass:
    case HDRStarPass:
        // The extra 2 gives a one-pixel border on each side, which the bright pass leaves undrawn.
        return {w8 / 4 + 2, h8 / 4 + 2};
    case HDRBloomSource:
    case HDRBloomStep0:
    case HDRBloomStep1:
    case HDRBloomStep2:
        return {w8 / 8 + 2, h8 / 8 + 2};
    // The last luminance sample and the two adaptation targets hold a single value for the whole
    // screen.
    default:
        return {1, 1};
    }
}

// The size is that of the source, not the target. The offsets reach the centres of a 4 x 4 block
// of source texels around the sample point: for a width of 64 they run from -1.5/64 to 1.5/64.
std::array<GFXVector4, 16> GFXDownscaleOffsets(uint32_t width, uint32_t height) {
    std::array<GFXVector4, 16> offsets{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            offsets[y * 4 + x] = {(static_cast<float>(x) - 1.5f) / static_cast<float>(width),
                                  (static_cast<float>(y) - 1.5f) / static_cast<float>(height), 0.0f, 0.0f};
    return offsets;
}

std::array<GFXVector4, 9> GFXExposureInitialOffsets() {
    // A third of a texel of the 64 x 64 target, so the nine samples spread evenly over the area of
    // each of its pixels.
    constexpr float d = 1.0f / 192.0f;
    std::array<GFXVector4, 9> offsets{};
    size_t n = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            offsets[n++] = {static_cast<float>(i) * d, static_cast<float>(j) * d, 0.0f, 0.0f};
    return offsets;
}

std::array<GFXVector4, 16> GFXExposureFinalOffsets() {
    // Measured from the middle of a 4 x 4 texture, these are its texel centres: 0.5 - 0.375 =
    // 0.125 is the first. One pixel thus reads all sixteen texels.
    constexpr float steps[4] = {-0.375f, -0.125f, 0.125f, 0.375f};
    std::array<GFXVector4, 16> offsets{};
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 4; ++u)
            offsets[v * 4 + u] = {steps[u], steps[v], 0.0f, 0.0f};
    return offsets;
}

std::array<GFXVector4, 26> GFXGauss13Constants(uint32_t width, uint32_t height) {
    std::array<GFXVector4, 26> constants{};
    const float norm = 1.0f / std::sqrt(2.0f * std::numbers::pi_v<float>);
    float sum = 0.0f;
    size_t n = 0;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) {
            // Keeps a diamond out of the 5 x 5 grid: (2, 0) stays, (2, 1) goes, which leaves 1 + 4
            // + 8 = 13 taps, exactly filling the offset half of the array.
            if (std::abs(x) + std::abs(y) > 2) continue;
            constants[n] = {static_cast<float>(x) / static_cast<float>(width),
                            static_cast<float>(y) / static_cast<float>(height), 0.0f, 0.0f};
            const float weight = norm * std::exp(-static_cast<float>(x * x + y * y) / 2.0f);
            constants[13 + n].fill(weight);
            sum += weight;
            ++n;
        }
    // The total is known only after every tap is weighed. Dividing by it makes the weights add up
    // to 1, so norm cancels out.
    for (size_t i = 13; i < 26; ++i)
        for (float& component : constants[i])
            component /= sum;
    return constants;
}

// Entry 0 stays zero as the centre tap; 1-7 step along the direction and 8-14 mirror them. Weights
// follow in the same order 15 entries later. They are not normalised: with the multiplier they add
// up to a little under 2.
std::array<GFXVector4, 30> GFXGauss15Constants(uint32_t width, uint32_t height, float dx, float dy) {
    constexpr float deviation = 3.0f, multiplier = 2.0f;
    std::array<GFXVector4, 30> constants{};
    const auto weight = [&](int i) {
        const float w = std::exp(-static_cast<float>(i * i) / (2.0f * deviation * deviation)) /
                        std::sqrt(2.0f * std::numbers::pi_v<float> * deviation * deviation) * multiplier;
        return GFXVector4{w, w, w, 1.0f};
    };
    constants[15] = weight(0);
    for (int i = 1; i <= 7; ++i) {
        const float u = dx * static_cast<float>(i) / static_cast<float>(width);
        const float v = dy * static_cast<float>(i) / static_cast<float>(height);
        constants[i] = {u, v, 0.0f, 0.0f};
        constants[7 + i] = {-u, -v, 0.0f, 0.0f};
        constants[15 + i] = weight(i);
        constants[22 + i] = weight(i);
    }
    return constants;
}

void GFXHDR::SetUp() {
    for (size_t i = 0; i < HDRShaderCount; ++i)
        shaders_[i] = RasterLoadPixelShader(shaderNames[i]);
    // POSITIONT marks positions as already transformed to pixels. The 16 + 8 bytes match the six
    // floats per vertex that DrawHDRQuad writes.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    quadDeclaration_ = RasterCreateVertexDeclaration(elements);
}

void GFXHDR::TakeDown() {
    for (GPixelShader*& shader : shaders_) {
        if (shader) RasterReleasePixelShader(shader);
        delete shader;
        shader = nullptr;
    }
    delete quadDeclaration_;
    quadDeclaration_ = nullptr;
    ReleaseTargets();
}

void GFXHDR::CreateTargets() {
    if (created_) return;
    const D3DPRESENT_PARAMETERS& backBuffer = Raster().presentParameters;
    for (size_t i = 0; i < HDRTargetCount; ++i) {
        const GFXHDRSize size = GFXHDRTargetSize(static_cast<GFXHDRTarget>(i), backBuffer.BackBufferWidth,
                                                 backBuffer.BackBufferHeight);
        targets_[i] =
            Raster().textureManager.GetRenderTarget(targetNames[i], size.width, size.height, TargetFormat(i));
    }
    created_ = true;
    // Gives the adaptation targets a defined starting value, since the first blend reads one
    // before any pass has written it, and blackens the borders of the bloom targets.
    FillBlack(HDRLumAcum0, HDRTargetCount);
}

void GFXHDR::ReleaseTargets() {
    if (!created_) return;
    for (GTexture*& target : targets_) {
        if (target) Raster().textureManager.Release(target);
        target = nullptr;
    }
    created_ = false;
}

void GFXHDR::ResizeTargets() {
    if (!created_) return;
    const D3DPRESENT_PARAMETERS& backBuffer = Raster().presentParameters;
    for (size_t i = 0; i < HDRTargetCount; ++i) {
        // The luminance and adaptation targets have fixed sizes, so a new back buffer size does
        // not concern them.
        if (!targets_[i] || (i >= HDRLumSample0 && i <= HDRLumAcum1)) continue;
        const GFXHDRSize size = GFXHDRTargetSize(static_cast<GFXHDRTarget>(i), backBuffer.BackBufferWidth,
                                                 backBuffer.BackBufferHeight);
        targets_[i]->SetSize(size.width, size.height);
    }
    // Starts at the adaptation targets although they kept their size, so adaptation begins again
    // from black after a resize.
    FillBlack(HDRLumAcum0, HDRTargetCount);
}

void GFXHDR::FillBlack(size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
        RasterColorFill(targets_[i], OpaqueBlack);
}

// Direct3D 9 puts pixel centres at whole coordinates, and the shift lines them up with texel
// centres: a quad from 0 to 64 is sent as -0.5 to 63.5. Texture coordinates span 0 to 1 even when
// the corners are inset.
void DrawHDRQuad(float left, float top, float right, float bottom) {
    const float vertices[4][6] = {{left - 0.5f, top - 0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
                                  {right - 0.5f, top - 0.5f, 0.5f, 1.0f, 1.0f, 0.0f},
                                  {left - 0.5f, bottom - 0.5f, 0.5f, 1.0f, 0.0f, 1.0f},
                                  {right - 0.5f, bottom - 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}};
    RasterDrawQuadStripUP(vertices);
}
