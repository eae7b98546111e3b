// Draws the rasteriser holds back to draw together: whatever changes or reads what they use in the
// meantime (buffer and texture locks, releases, clears, copies, target switches) sees them drawn in order.
#include "d3d9_rasteriser_fixture.h"

#include <tuple>

namespace {

using test::ClipVertex;

constexpr D3DCOLOR Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;

// Each case with one thread and with workers.
class HeldDrawsTest : public test::RasteriserFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override { SetUpDevice(32, 32, GetParam()); }

    IDirect3DVertexBuffer9* Buffer(const std::vector<ClipVertex>& vertices) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(ClipVertex)), 0, 0,
                                              D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        if (buffer) Fill(buffer, vertices.data(), vertices.size() * sizeof(ClipVertex));
        return buffer;
    }
    IDirect3DTexture9* OneTexel(D3DCOLOR colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (texture) SetTexel(texture, colour);
        return texture;
    }
    IDirect3DTexture9* TargetTexture(UINT size) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        return Keep(texture);
    }
    static void SetTexel(IDirect3DTexture9* texture, D3DCOLOR colour) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const D3DCOLOR opaque = colour | 0xFF000000u;
        std::memcpy(locked.pBits, &opaque, 4);
        texture->UnlockRect(0);
    }
};

TEST_P(HeldDrawsTest, ABufferLockedAfterADrawLeavesTheDrawItsVertices) {
    UsePassThrough();
    IDirect3DVertexBuffer9* buffer = Keep(Buffer(Rect(0, 0, 8, 8, Red)));
    device_->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    const std::vector<ClipVertex> moved = Rect(16, 0, 24, 8, Blue);
    Fill(buffer, moved.data(), moved.size() * sizeof(ClipVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(At(4, 4), Red);
    EXPECT_EQ(At(20, 4), Blue);
}

// A locked buffer is not read; unlocking it before the draw's pixels are drawn does not change that.
TEST_P(HeldDrawsTest, ADrawFromALockedBufferStaysUndrawnAfterTheUnlock) {
    UsePassThrough();
    IDirect3DVertexBuffer9* buffer = Keep(Buffer(Rect(0, 0, 8, 8, Red)));
    device_->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    buffer->Unlock();
    EXPECT_EQ(At(4, 4), 0u);
}

TEST_P(HeldDrawsTest, ATextureLockedAfterADrawLeavesTheDrawItsTexels) {
    UsePassThrough("raster_textureonly");
    IDirect3DTexture9* texture = Keep(OneTexel(Red));
    device_->SetTexture(0, texture);
    DrawTriangles(Rect(0, 0, 8, 8, 0));
    SetTexel(texture, Green);
    DrawTriangles(Rect(16, 0, 24, 8, 0));
    EXPECT_EQ(At(4, 4), Red);
    EXPECT_EQ(At(20, 4), Green);
}

TEST_P(HeldDrawsTest, ObjectsReleasedAfterADrawStayForIt) {
    UsePassThrough("raster_textureonly");
    IDirect3DTexture9* texture = OneTexel(Green);
    IDirect3DVertexBuffer9* buffer = Buffer(Rect(0, 0, 8, 8, 0));
    ASSERT_TRUE(texture && buffer);
    device_->SetTexture(0, texture);
    device_->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0, 0);
    texture->Release();
    buffer->Release();
    EXPECT_EQ(At(4, 4), Green);
}

TEST_P(HeldDrawsTest, AClearAfterDrawsCoversThem) {
    UsePassThrough();
    DrawTriangles(Rect(0, 0, 32, 32, Red));
    const D3DRECT corner{0, 0, 8, 8};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    DrawTriangles(Rect(4, 4, 12, 12, Green));
    EXPECT_EQ(At(2, 2), Blue);
    EXPECT_EQ(At(6, 6), Green);
    EXPECT_EQ(At(20, 20), Red);
}

TEST_P(HeldDrawsTest, ACopyOfTheTargetHoldsItsDraws) {
    UsePassThrough();
    DrawTriangles(Rect(0, 0, 32, 32, Green));
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    Keep(copy);
    ASSERT_EQ(device_->GetRenderTargetData(device_->ImplicitBackBuffer(), copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    D3DCOLOR pixel = 0;
    std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + 5 * locked.Pitch + 5 * 4, 4);
    copy->UnlockRect();
    EXPECT_EQ(pixel & 0xFFFFFFu, Green);
}

// Draws into a texture, then draws with it into the back buffer: the texture's draws come first.
TEST_P(HeldDrawsTest, ATargetSampledByALaterDrawHasItsDraws) {
    IDirect3DTexture9* target = TargetTexture(8);
    ASSERT_TRUE(target);
    device_->SetRenderTarget(0, target->Level(0));
    device_->SetDepthStencilSurface(nullptr);
    const D3DVIEWPORT9 small{0, 0, 8, 8, 0, 1};
    device_->SetViewport(&small);
    UsePassThrough();
    // Rect measures in back-buffer pixels: the whole of clip space.
    DrawTriangles(Rect(0, 0, 32, 32, Blue));

    device_->SetRenderTarget(0, device_->ImplicitBackBuffer());
    const D3DVIEWPORT9 whole{0, 0, 32, 32, 0, 1};
    device_->SetViewport(&whole);
    UseShaders("raster_passthrough", "raster_textureonly");
    device_->SetTexture(0, target);
    DrawTriangles(Rect(0, 0, 32, 32, 0));
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(At(16, 16), Blue);
}

// Many draws held together cover each other in the order they were made.
TEST_P(HeldDrawsTest, ManyDrawsKeepTheirOrder) {
    UsePassThrough();
    const D3DCOLOR colours[3] = {Red, Green, Blue};
    for (int i = 0; i < 600; ++i)
        DrawTriangles(Rect(static_cast<float>(i % 24), 0, 32, 32, colours[i % 3]));
    // Draw 599 (blue) starts at column 23, draw 598 (green) at 22, draw 597 (red) at 21.
    EXPECT_EQ(At(31, 16), Blue);
    EXPECT_EQ(At(22, 16), Green);
    EXPECT_EQ(At(21, 16), Red);
    EXPECT_EQ(rasteriser_.Triangles(), 1200u);
}

// Draws into two targets, made in turns, are held together; each target sees its own draws in order.
TEST_P(HeldDrawsTest, DrawsIntoTwoTargetsInTurnsKeepEachTargetsOrder) {
    IDirect3DTexture9* texture = TargetTexture(32);
    ASSERT_TRUE(texture);
    IDirect3DSurface9* back = device_->ImplicitBackBuffer();
    UsePassThrough();
    for (const auto& [target, rect] :
         {std::tuple{texture->Level(0), Rect(0, 0, 32, 32, Red)}, std::tuple{back, Rect(0, 0, 32, 32, Green)},
          std::tuple{texture->Level(0), Rect(0, 0, 32, 20, Blue)},
          std::tuple{back, Rect(0, 12, 32, 32, Red)}}) {
        device_->SetRenderTarget(0, target);
        DrawTriangles(rect);
    }
    device_->SetRenderTarget(0, back);
    const IDirect3DSurface9& drawn = *texture->Level(0);
    EXPECT_EQ(drawn.ColorAt(4, 4) & 0xFFFFFFu, Blue);
    EXPECT_EQ(drawn.ColorAt(4, 28) & 0xFFFFFFu, Red);
    EXPECT_EQ(At(4, 4), Green);
    EXPECT_EQ(At(4, 28), Red);
}

// A draw into a texture that a held draw samples comes after it: the held draw reads every row as it was,
// though it reads them upside down (its band 0 reads the rows the texture's band 1 is given).
TEST_P(HeldDrawsTest, ADrawIntoASampledTextureComesAfterTheDrawsThatSampleIt) {
    IDirect3DTexture9* texture = TargetTexture(32);
    ASSERT_TRUE(texture);
    IDirect3DSurface9* back = device_->ImplicitBackBuffer();
    device_->SetRenderTarget(0, texture->Level(0));
    UsePassThrough();
    DrawTriangles(Rect(0, 0, 32, 32, Blue));

    device_->SetRenderTarget(0, back);
    UsePassThrough("raster_textureonly");
    device_->SetTexture(0, texture);
    std::vector<ClipVertex> flipped = Rect(0, 0, 32, 32, 0);
    for (ClipVertex& v : flipped)
        v.v = 1 - v.v;
    DrawTriangles(flipped);
    device_->SetTexture(0, nullptr);
    device_->SetRenderTarget(0, texture->Level(0));
    UsePassThrough();
    DrawTriangles(Rect(0, 0, 32, 32, Red));
    device_->SetRenderTarget(0, back);
    for (const UINT y : {2u, 14u, 18u, 30u})
        EXPECT_EQ(At(8, y), Blue) << "row " << y;
    EXPECT_EQ(texture->Level(0)->ColorAt(8, 8) & 0xFFFFFFu, Red);
}

// A whole clear while draws are held lands between the draws before it and those after it, whichever
// bits it writes; one made after the last draw covers them all.
TEST_P(HeldDrawsTest, AWholeClearLandsBetweenTheHeldDraws) {
    struct Case {
        const char* name;
        DWORD flags;
        // The second draw's depth (none: no second draw), the colours then seen and the depth left.
        float z;
        D3DCOLOR corner, middle;
        float depth;
    };
    // The first draw is red everywhere at depth 0.5, the second green over the middle, tested with LESS:
    // at 0.75 it passes only where the depth was cleared in between.
    for (const Case& c :
         {Case{"colour", D3DCLEAR_TARGET, 0.25f, Blue, Green, 0.25f},
          Case{"depth and stencil", D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0.75f, Red, Green, 0.75f},
          Case{"depth only, stencil kept", D3DCLEAR_ZBUFFER, 0.75f, Red, Green, 0.75f},
          Case{"colour after the last draw", D3DCLEAR_TARGET, -1, Blue, Blue, 0.5f}}) {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        UsePassThrough();
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        DrawTriangles(Rect(0, 0, 32, 32, Red, 0.5f));
        ASSERT_EQ(device_->Clear(0, nullptr, c.flags, 0xFF0000FF, 1.0f, 0), D3D_OK);
        if (c.z >= 0) DrawTriangles(Rect(8, 8, 24, 24, Green, c.z));
        EXPECT_EQ(At(2, 2), c.corner) << c.name;
        EXPECT_EQ(At(16, 16), c.middle) << c.name;
        const float depth =
            d3d9pixels::ReadDepth(D3DFMT_D24S8, device_->ImplicitDepthStencil()->PixelAt(16, 16));
        EXPECT_NEAR(depth, c.depth, 1e-6f) << c.name;
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
}

// A held draw samples a texture whose surface is then cleared, and a later draw samples it again: the
// first sees the texels from before the clear, the second the clear.
TEST_P(HeldDrawsTest, AClearOfASampledTargetComesAfterTheDrawsThatSampleIt) {
    IDirect3DTexture9* texture = TargetTexture(8);
    ASSERT_TRUE(texture);
    IDirect3DSurface9* back = device_->ImplicitBackBuffer();
    const D3DVIEWPORT9 small{0, 0, 8, 8, 0, 1}, whole{0, 0, 32, 32, 0, 1};
    device_->SetRenderTarget(0, texture->Level(0));
    device_->SetViewport(&small);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);

    UsePassThrough("raster_textureonly");
    device_->SetTexture(0, texture);
    device_->SetRenderTarget(0, back);
    device_->SetViewport(&whole);
    DrawTriangles(Rect(0, 0, 16, 32, 0));
    device_->SetRenderTarget(0, texture->Level(0));
    device_->SetViewport(&small);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    device_->SetRenderTarget(0, back);
    device_->SetViewport(&whole);
    DrawTriangles(Rect(16, 0, 32, 32, 0));
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(At(4, 16), Blue);
    EXPECT_EQ(At(24, 16), Red);
}

INSTANTIATE_TEST_SUITE_P(Threads, HeldDrawsTest, ::testing::Values(1u, 4u));

// A whole clear of the targets is written together with the draws that follow it, band by band: every
// row gets it, and each draw finds it written under its pixels.
class ClearsWithDrawsTest : public test::RasteriserFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    static constexpr UINT Size = 128;
    void SetUp() override {
        SetUpDevice(Size, Size, GetParam());
        UsePassThrough();
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF,
                                 0.25f, 5),
                  D3D_OK);
    }
    IDirect3DSurface9& Depth() const { return *device_->ImplicitDepthStencil(); }
};

TEST_P(ClearsWithDrawsTest, EveryRowGetsTheClearAndDrawsTestAgainstIt) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawTriangles(Rect(8, 40, 64, 56, Red, 0.5f));
    DrawTriangles(Rect(8, 72, 64, 88, Green, 0.125f));
    for (const UINT y : {0u, 15u, 16u, 39u, 100u, Size - 1})
        EXPECT_EQ(At(Size - 1, y), Blue) << "row " << y;
    EXPECT_EQ(At(20, 48), Blue) << "behind the cleared depth";
    EXPECT_EQ(At(20, 80), Green);
    for (const auto& [x, y, depth] : {std::tuple{0u, Size - 1, 0.25f}, {Size - 1, 0u, 0.25f}, {20u, 80u, 0.125f}}) {
        EXPECT_NEAR(d3d9pixels::ReadDepth(D3DFMT_D24S8, Depth().PixelAt(x, y)), depth, 1e-6f) << x << " " << y;
        EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, Depth().PixelAt(x, y)), 5u) << x << " " << y;
    }
}

// A draw that reaches no pixel leaves the clears remembered, and they still read back.
TEST_P(ClearsWithDrawsTest, ADrawThatReachesNoPixelLeavesTheClear) {
    struct Case {
        const char* name;
        RECT scissor;
        std::vector<ClipVertex> vertices;
    };
    const std::vector<ClipVertex> flat = {Rect(8, 8, 64, 64, Red)[0], Rect(8, 8, 64, 64, Red)[0],
                                          Rect(8, 8, 64, 64, Red)[1]};
    for (const Case& c : {Case{"no area", {0, 0, LONG{Size}, LONG{Size}}, flat},
                          Case{"empty scissor", {10, 10, 10, 10}, Rect(8, 8, 64, 64, Red)}}) {
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        device_->SetScissorRect(&c.scissor);
        DrawTriangles(c.vertices);
        EXPECT_TRUE(device_->ImplicitBackBuffer()->HasPendingFill()) << c.name;
        EXPECT_TRUE(Depth().HasPendingFill()) << c.name;
        EXPECT_EQ(At(20, 20), Blue) << c.name;
        EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, Depth().PixelAt(20, 20)), 5u) << c.name;
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF,
                                 0.25f, 5),
                  D3D_OK);
    }
}

// A depth clear between two draws over the whole target is written by each band between them: the second
// draw, behind the first but in front of the clear, shows on every row.
TEST_P(ClearsWithDrawsTest, ADepthClearBetweenDrawsIsWrittenBetweenThemOnEveryRow) {
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawTriangles(Rect(0, 0, Size, Size, Red, 0.125f));
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    DrawTriangles(Rect(0, 0, Size, Size, Green, 0.5f));
    for (const UINT y : {0u, 15u, 16u, 63u, 64u, Size - 1}) {
        EXPECT_EQ(At(Size / 2, y), Green) << "row " << y;
        EXPECT_NEAR(d3d9pixels::ReadDepth(D3DFMT_D24S8, Depth().PixelAt(Size / 2, y)), 0.5f, 1e-6f)
            << "row " << y;
        EXPECT_EQ(d3d9pixels::ReadStencil(D3DFMT_D24S8, Depth().PixelAt(Size / 2, y)), 5u) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, ClearsWithDrawsTest, ::testing::Values(1u, 4u));

} // namespace
