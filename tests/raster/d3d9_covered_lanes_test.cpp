// Pixel shaders with a four-wide form are fed by the four-wide coverage and depth test; those without
// one by the one-pixel loop. Two shaders that both pass the colour through must leave the very same
// colour, depth and stencil bytes, whatever the triangles and depth states.
#include "d3d9_rasteriser_fixture.h"

#include <random>

namespace {

class CoveredLanesTest : public test::RasteriserFixture {
protected:
    // The target's and the depth surface's bytes after the triangles drawn with this pixel shader.
    std::vector<uint8_t> Draw(const char* pixelShader, const std::vector<test::ClipVertex>& vertices,
                              DWORD depthFunction, bool stencil) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 0.6f, 0);
        UsePassThrough(pixelShader);
        device_->SetRenderState(D3DRS_ZENABLE, depthFunction ? D3DZB_TRUE : D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, depthFunction);
        device_->SetRenderState(D3DRS_STENCILENABLE, stencil);
        device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
        DrawTriangles(vertices);
        std::vector<uint8_t> bytes;
        for (const IDirect3DSurface9* surface : {&Target(), static_cast<const IDirect3DSurface9*>(device_->ImplicitDepthStencil())})
            bytes.insert(bytes.end(), surface->Bits(), surface->Bits() + size_t{surface->Pitch()} * surface->Desc().Height);
        return bytes;
    }
};

TEST_F(CoveredLanesTest, FourWideCoverageAndDepthLeaveTheBytesOfTheOnePixelLoop) {
    SetUpDevice(67, 45);
    // A depth range inside 0 .. 1, so that depths are clamped as well as quantised.
    const D3DVIEWPORT9 viewport{0, 0, 67, 45, 0.1f, 0.9f};
    device_->SetViewport(&viewport);
    std::mt19937 random(78);
    std::uniform_real_distribution<float> position(-1.6f, 1.6f), depth(-0.1f, 1.1f), w(0.4f, 2.5f),
        nudge(-0.05f, 0.05f);
    std::vector<test::ClipVertex> vertices;
    auto vertex = [&](float x, float y) {
        const float clipW = w(random);
        return test::ClipVertex{x * clipW, y * clipW, depth(random) * clipW, clipW,
                                static_cast<D3DCOLOR>(random()), 0, 0};
    };
    for (int i = 0; i < 120; ++i) {
        // Wide triangles, small ones and slivers, some past the target's edges.
        const float x = position(random), y = position(random);
        const float scale = i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.15f : 0.02f;
        vertices.push_back(vertex(x, y));
        vertices.push_back(vertex(x + (position(random) - x) * scale, y + (position(random) - y) * scale));
        vertices.push_back(vertex(x + (position(random) - x) * scale + nudge(random), y + nudge(random)));
    }
    const struct {
        DWORD function;
        bool stencil;
    } cases[] = {{0, false}, {D3DCMP_LESS, false}, {D3DCMP_LESSEQUAL, false}, {D3DCMP_GREATER, false},
                 {D3DCMP_LESS, true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> four = Draw("raster_notexture", vertices, c.function, c.stencil);
        const std::vector<uint8_t> one = Draw("raster_textodepth", vertices, c.function, c.stencil);
        ASSERT_EQ(four.size(), one.size());
        // Most of the target is drawn: the comparison is not one of two empty pictures.
        size_t drawn = 0;
        for (UINT y = 0; y < 45; ++y)
            for (UINT x = 0; x < 67; ++x)
                drawn += At(x, y) != 0;
        EXPECT_GT(drawn, 67u * 45u / 2u);
        size_t differing = 0;
        for (size_t i = 0; i < four.size(); ++i)
            differing += four[i] != one[i];
        EXPECT_EQ(differing, 0u) << "depth function " << c.function << ", stencil " << c.stencil;
    }
}

} // namespace
