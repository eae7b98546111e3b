// A small stand-in device with the software rasteriser behind it, and helpers to bind the software
// shaders and draw clip-space vertices.
#pragma once

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_rasteriser.h"
#include "d3d9/d3d9_shader_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace test {

// What "raster_passthrough" reads: a clip-space position, a colour and a texture coordinate.
struct ClipVertex {
    float x, y, z, w;
    D3DCOLOR colour;
    float u, v;
};

// The bytes of A8R8G8B8 texels, in memory order (blue, green, red, alpha).
inline std::vector<uint8_t> BgraBytes(const std::vector<D3DCOLOR>& colours) {
    std::vector<uint8_t> bytes;
    for (const D3DCOLOR c : colours)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                   static_cast<uint8_t>(c >> 24)});
    return bytes;
}

// Derived fixtures call SetUpDevice from their own SetUp, before any other helper, because the
// rest go through device_. Resources handed to Keep live until TearDown, so tests need not release
// them by hand.
class RasteriserFixture : public ::testing::Test {
public:
    // An ASSERT in here only returns from this function. The adapter is reset before the device is
    // made and again in TearDown, so one test's adapter settings do not carry into the next.
    void SetUpDevice(UINT width, UINT height, unsigned threads = 1) {
        D3D9ResetAdapter();
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = D3D9WindowedParameters(width, height);
        ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t{0x2000}),
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device_),
                  D3D_OK);
        rasteriser_.SetThreads(threads);
        // The device draws into a member of the fixture. TearDown releases the device before
        // members are destroyed.
        device_->SetDrawTarget(&rasteriser_);
        // With culling, depth test and lighting off, a draw shows whatever its winding or depth.
        // Tests that need one of these states turn it on themselves.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Opaque black, farthest depth and stencil 0. At drops the alpha, so an untouched pixel
        // reads as 0.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override {
        // Resources go first, then the device that made them, then the Direct3D object.
        for (IUnknown* object : objects_)
            object->Release();
        if (device_) device_->Release();
        if (direct3d_) direct3d_->Release();
        D3D9ResetAdapter();
    }

    // Takes over the caller's reference and returns the same pointer, so a call can sit inside a
    // Set call. Null is passed through and not stored.
    template <class T> T* Keep(T* object) {
        if (object) objects_.push_back(object);
        return object;
    }
    void UseShaders(const char* vertex, const char* pixel) {
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        const std::vector<DWORD> vertexCode = D3D9MakeShaderCode(D3DVS_VERSION(3, 0), vertex);
        const std::vector<DWORD> pixelCode = D3D9MakeShaderCode(D3DPS_VERSION(3, 0), pixel);
        ASSERT_EQ(device_->CreateVertexShader(vertexCode.data(), &vs), D3D_OK);
        ASSERT_EQ(device_->CreatePixelShader(pixelCode.data(), &ps), D3D_OK);
        device_->SetVertexShader(Keep(vs));
        device_->SetPixelShader(Keep(ps));
    }
    // The list is taken by value so that the end marker can be appended without changing the
    // caller's copy.
    IDirect3DVertexDeclaration9* Declaration(std::vector<D3DVERTEXELEMENT9> elements) {
        elements.push_back(D3DDECL_END());
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(elements.data(), &declaration), D3D_OK);
        return Keep(declaration);
    }
    // Binds "raster_passthrough" with its declaration and the pixel shader given.
    void UsePassThrough(const char* pixel = "raster_notexture", bool instanced = false) {
        // Offsets follow ClipVertex: four floats fill bytes 0 to 15, the colour 16 to 19, the
        // texture coordinate starts at 20.
        std::vector<D3DVERTEXELEMENT9> elements = {
            {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
            {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}};
        // Stream 1 holds one float for each instance, its number.
        if (instanced) elements.push_back({1, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDINDICES, 1});
        device_->SetVertexDeclaration(Declaration(elements));
        UseShaders("raster_passthrough", pixel);
    }
    void DrawTriangles(const std::vector<ClipVertex>& vertices) {
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                           vertices.data(), sizeof(ClipVertex)),
                  D3D_OK);
    }
    IDirect3DTexture9* Texture(UINT width, UINT height, D3DFORMAT format, const std::vector<uint8_t>& bytes) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        // EXPECT_EQ lets the function go on after a failure, so null has to be caught here.
        if (!texture) return nullptr;
        IDirect3DSurface9* level = texture->Level(0);
        // Rows are counted by format, since block-compressed formats store several pixel rows in
        // one row of blocks. The copy takes the smaller size, so a short or empty list fills only
        // the start of the level.
        const size_t size = size_t{level->Pitch()} * d3d9pixels::RowCount(format, height);
        std::copy_n(bytes.begin(), std::min(bytes.size(), size), level->Bits());
        return Keep(texture);
    }
    static void Fill(IDirect3DBuffer9* buffer, const void* bytes, size_t size) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, static_cast<UINT>(size), &data, 0), D3D_OK);
        std::memcpy(data, bytes, size);
        buffer->Unlock();
    }
    // Clip-space x and y of a pixel edge position.
    float X(float pixels) const { return pixels * 2.0f / static_cast<float>(Target().Desc().Width) - 1.0f; }
    // Clip-space y points up while pixel rows count down, hence the flip: with 32 rows, Y(0) is 1,
    // Y(16) is 0 and Y(32) is -1.
    float Y(float pixels) const { return 1.0f - pixels * 2.0f / static_cast<float>(Target().Desc().Height); }
    // Two triangles covering the pixel rectangle [x0, x1) x [y0, y1) at depth z.
    std::vector<ClipVertex> Rect(float x0, float y0, float x1, float y1, D3DCOLOR colour, float z = 0.5f) const {
        // w is 1, so clip positions equal the projected ones, and the texture coordinates run from
        // 0 to 1 across the rectangle.
        const ClipVertex a{X(x0), Y(y0), z, 1, colour, 0, 0}, b{X(x1), Y(y0), z, 1, colour, 1, 0},
            c{X(x0), Y(y1), z, 1, colour, 0, 1}, d{X(x1), Y(y1), z, 1, colour, 1, 1};
        return {a, b, c, c, b, d};
    }
    const IDirect3DSurface9& Target() const { return *device_->ImplicitBackBuffer(); }
    // Alpha is masked off, so expected values are written as 0xRRGGBB.
    D3DCOLOR At(UINT x, UINT y) const { return Target().ColorAt(x, y) & 0xFFFFFFu; }

    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    D3D9Rasteriser rasteriser_;
    std::vector<IUnknown*> objects_;
};

} // namespace test
