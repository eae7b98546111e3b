// Pixel shaders with a four-wide form are fed by the four-wide coverage and depth test; those without
// one by the one-pixel loop. Two shaders that both pass the colour through must leave the very same
// colour, depth and stencil bytes, whatever the triangles and depth states.
#include "d3d9_rasteriser_fixture.h"

#include <cstring>
#include <random>

namespace {

constexpr UINT Width = 67, Height = 45;

using States = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

// A target format and the render states a draw sets, besides a depth test with writes.
struct StateCase {
    D3DFORMAT target;
    States states;
};

// Blending on, from the two factors, then the further states.
States Blend(DWORD source, DWORD destination, const States& more = {}) {
    States states{{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, source}, {D3DRS_DESTBLEND, destination}};
    states.insert(states.end(), more.begin(), more.end());
    return states;
}

class CoveredLanesTest : public test::RasteriserFixture {
protected:
    // The target's and the depth surface's bytes after the triangles drawn with this pixel shader
    // (none: just cleared).
    std::vector<uint8_t> Draw(const char* pixelShader, const std::vector<test::ClipVertex>& vertices,
                              const StateCase& c) {
        IDirect3DSurface9* target = device_->ImplicitBackBuffer();
        if (c.target != D3DFMT_X8R8G8B8) {
            IDirect3DTexture9* texture = nullptr;
            EXPECT_EQ(device_->CreateTexture(Width, Height, 1, D3DUSAGE_RENDERTARGET, c.target,
                                             D3DPOOL_DEFAULT, &texture, nullptr),
                      D3D_OK);
            if (!texture) return {};
            target = Keep(texture)->Level(0);
        }
        device_->SetRenderTarget(0, target);
        // A depth range inside 0 .. 1, so that depths are clamped as well as quantised.
        const D3DVIEWPORT9 viewport{0, 0, Width, Height, 0.1f, 0.9f};
        device_->SetViewport(&viewport);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x80402010, 0.6f,
                       0);
        UsePassThrough(pixelShader);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        std::vector<DWORD> before(c.states.size());
        for (size_t i = 0; i < c.states.size(); ++i) {
            device_->GetRenderState(c.states[i].first, &before[i]);
            device_->SetRenderState(c.states[i].first, c.states[i].second);
        }
        if (!vertices.empty()) DrawTriangles(vertices);
        for (size_t i = c.states.size(); i-- > 0;)
            device_->SetRenderState(c.states[i].first, before[i]);
        std::vector<uint8_t> bytes;
        for (const IDirect3DSurface9* surface :
             {static_cast<const IDirect3DSurface9*>(target),
              static_cast<const IDirect3DSurface9*>(device_->ImplicitDepthStencil())})
            bytes.insert(bytes.end(), surface->Bits(),
                         surface->Bits() + size_t{surface->Pitch()} * surface->Desc().Height);
        device_->SetRenderTarget(0, device_->ImplicitBackBuffer());
        return bytes;
    }
};

TEST_F(CoveredLanesTest, FourWideCoverageDepthAndWritesLeaveTheBytesOfTheOnePixelLoop) {
    SetUpDevice(Width, Height);
    std::mt19937 random(78);
    std::uniform_real_distribution<float> position(-1.6f, 1.6f), depth(-0.1f, 1.1f), w(0.4f, 2.5f),
        nudge(-0.05f, 0.05f);
    std::vector<test::ClipVertex> vertices;
    auto vertex = [&](float x, float y) {
        const float clipW = w(random);
        return test::ClipVertex{
            x * clipW, y * clipW, depth(random) * clipW, clipW, static_cast<D3DCOLOR>(random()), 0, 0};
    };
    for (int i = 0; i < 120; ++i) {
        // Wide triangles, small ones and slivers, some past the target's edges.
        const float x = position(random), y = position(random);
        const float scale = i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.15f : 0.02f;
        vertices.push_back(vertex(x, y));
        vertices.push_back(vertex(x + (position(random) - x) * scale, y + (position(random) - y) * scale));
        vertices.push_back(vertex(x + (position(random) - x) * scale + nudge(random), y + nudge(random)));
    }
    const StateCase cases[] = {
        {D3DFMT_X8R8G8B8, {{D3DRS_ZENABLE, D3DZB_FALSE}}},
        {D3DFMT_X8R8G8B8, {}},
        {D3DFMT_X8R8G8B8, {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}}},
        {D3DFMT_X8R8G8B8, {{D3DRS_ZFUNC, D3DCMP_GREATER}}},
        {D3DFMT_X8R8G8B8, {{D3DRS_ZFUNC, D3DCMP_GREATEREQUAL}}},
        {D3DFMT_A16B16G16R16F, {{D3DRS_ZFUNC, D3DCMP_NOTEQUAL}}},
        {D3DFMT_X8R8G8B8, {{D3DRS_ZFUNC, D3DCMP_ALWAYS}}},
        {D3DFMT_X8R8G8B8, {{D3DRS_STENCILENABLE, TRUE}, {D3DRS_STENCILPASS, D3DSTENCILOP_INCR}}},
        {D3DFMT_A16B16G16R16F, {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}}},
        // Alpha test, blends and write masks, into 8-bit and half-float targets.
        {D3DFMT_A16B16G16R16F,
         {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 0x70}}},
        {D3DFMT_A16B16G16R16F, {{D3DRS_COLORWRITEENABLE, 8}, {D3DRS_ZWRITEENABLE, FALSE}}},
        {D3DFMT_X8R8G8B8,
         Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
               {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHAREF, 0xC0}})},
        {D3DFMT_A16B16G16R16F, Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, {{D3DRS_ZWRITEENABLE, FALSE}})},
        {D3DFMT_A8R8G8B8, Blend(D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHASAT,
                                {{D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
                                 {D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
                                 {D3DRS_SRCBLENDALPHA, D3DBLEND_DESTALPHA},
                                 {D3DRS_DESTBLENDALPHA, D3DBLEND_INVBLENDFACTOR},
                                 {D3DRS_BLENDOPALPHA, D3DBLENDOP_MAX},
                                 {D3DRS_BLENDFACTOR, 0x30A0FF00},
                                 {D3DRS_COLORWRITEENABLE, 0xB}})},
        {D3DFMT_A16B16G16R16F, Blend(D3DBLEND_ONE, D3DBLEND_ONE, {{D3DRS_BLENDOP, D3DBLENDOP_MIN}})},
        {D3DFMT_A8R8G8B8,
         Blend(D3DBLEND_DESTCOLOR, D3DBLEND_INVSRCCOLOR, {{D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT}})},
    };
    size_t index = 0;
    for (const StateCase& c : cases) {
        const std::vector<uint8_t> four = Draw("raster_notexture", vertices, c);
        const std::vector<uint8_t> one = Draw("raster_textodepth", vertices, c);
        ASSERT_EQ(four.size(), one.size());
        // The triangles changed most of the target: the comparison is not one of two untouched ones.
        const size_t bytes = c.target == D3DFMT_A16B16G16R16F ? 8 : 4;
        const std::vector<uint8_t> untouched = Draw("raster_notexture", {}, c);
        size_t drawn = 0;
        for (size_t i = 0; i < size_t{Width} * Height; ++i)
            drawn += std::memcmp(&four[i * bytes], &untouched[i * bytes], bytes) != 0;
        EXPECT_GT(drawn, size_t{Width} * Height / 3) << "case " << index;
        size_t differing = 0;
        for (size_t i = 0; i < four.size(); ++i)
            differing += four[i] != one[i];
        EXPECT_EQ(differing, 0u) << "case " << index;
        ++index;
    }
}

} // namespace
