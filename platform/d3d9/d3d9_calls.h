// What the stand-in device records: every call it receives and every draw, counted per frame.
#pragma once

#include "d3d9/d3d9_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class IDirect3DBaseTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DSurface9;

// One entry per device method the engine can call; the names are the methods' own.
enum class D3D9Call : uint8_t {
    TestCooperativeLevel,
    Reset,
    Present,
    BeginScene,
    EndScene,
    Clear,
    SetRenderState,
    GetRenderState,
    SetSamplerState,
    GetSamplerState,
    SetTextureStageState,
    GetTextureStageState,
    SetTexture,
    SetStreamSource,
    SetStreamSourceFreq,
    SetIndices,
    SetVertexDeclaration,
    SetVertexShader,
    SetPixelShader,
    SetVertexShaderConstantF,
    SetPixelShaderConstantF,
    SetRenderTarget,
    GetRenderTarget,
    SetDepthStencilSurface,
    GetDepthStencilSurface,
    GetBackBuffer,
    SetViewport,
    SetScissorRect,
    DrawPrimitive,
    DrawIndexedPrimitive,
    DrawPrimitiveUP,
    DrawIndexedPrimitiveUP,
    CreateTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateVertexDeclaration,
    CreateVertexShader,
    CreatePixelShader,
    CreateDepthStencilSurface,
    CreateOffscreenPlainSurface,
    CreateRenderTarget,
    CreateQuery,
    UpdateSurface,
    GetRenderTargetData,
    GetFrontBufferData,
    ColorFill,
    SetCursorProperties,
    ShowCursor,
    SetCursorPosition,
    GetAvailableTextureMem,
    Count
};

constexpr size_t D3D9CallCount = static_cast<size_t>(D3D9Call::Count);

D3D9_API const char* D3D9CallName(D3D9Call call);

// One call as received: up to four numeric arguments (floats as their bits) and the object it named.
struct D3D9CallRecord {
    D3D9Call call;
    uint8_t argumentCount;
    HRESULT result;
    uint32_t arguments[4];
    const void* object;
};

// "SetRenderState(7,1)": the call's name and its numeric arguments in decimal; objects are not shown.
D3D9_API std::string D3D9CallText(const D3D9CallRecord& record);

// One draw with the bindings it drew from (the first streams and stages, where the engine binds).
struct D3D9DrawCall {
    D3D9Call call;
    D3DPRIMITIVETYPE type;
    INT baseVertex;
    UINT minIndex;
    UINT vertexCount;
    UINT startIndex;
    UINT primitiveCount;
    UINT userStride; // the vertex stride of the UP draws, 0 otherwise
    D3DFORMAT userIndexFormat; // the index format of DrawIndexedPrimitiveUP
    std::array<IDirect3DBaseTexture9*, 8> textures;
    std::array<IDirect3DVertexBuffer9*, 2> streams;
    std::array<UINT, 2> frequencies;
    IDirect3DIndexBuffer9* indices;
    IDirect3DVertexDeclaration9* declaration;
    IDirect3DVertexShader9* vertexShader;
    IDirect3DPixelShader9* pixelShader;
    IDirect3DSurface9* renderTarget;
    // How many constant uploads of the frame came before it, so a test can replay the registers.
    uint32_t constantUploads;
    // The draw target had no software shader for the bound vertex or pixel shader: nothing was drawn.
    bool noShader;
};

// How many vertices (or indices) a draw of this many primitives reads; 0 for an unknown type.
D3D9_API uint64_t D3D9VertexReferences(D3DPRIMITIVETYPE type, uint64_t primitives);

// One shader-constant upload the device accepted: its registers lie in the frame's constant data.
struct D3D9ConstantUpload {
    bool pixel;
    UINT start;
    UINT count;
    size_t offset;
};

using D3D9Register = std::array<float, 4>;

// Everything one frame (the calls since the previous Present) did to the device. Counts are always
// complete; the kept calls and draws stop at a bound, so a frame that never ends cannot exhaust memory.
class D3D9_API D3D9FrameRecord {
public:
    static constexpr size_t MaxKeptCalls = 1u << 16;
    static constexpr size_t MaxKeptDraws = 1u << 16;
    static constexpr size_t MaxKeptConstantFloats = 1u << 22;

    void Add(const D3D9CallRecord& record, bool keepCall);
    // Counts a call without keeping it.
    void Count(D3D9Call call) { ++counts_[static_cast<size_t>(call)]; }
    void AddDraw(const D3D9DrawCall& draw);
    void AddConstants(bool pixel, UINT start, const float* data, UINT count);
    void Clear();

    uint32_t Count(D3D9Call call) const { return counts_[static_cast<size_t>(call)]; }
    // Draws the draw target drew nothing for, lacking a software shader (every one, kept or not).
    uint32_t NoShaderDraws() const { return noShaderDraws_; }
    // Every call in order, as text; with a filter only calls of that kind.
    std::vector<std::string> Texts() const;
    std::vector<std::string> Texts(D3D9Call only) const;
    const std::vector<D3D9CallRecord>& Calls() const { return calls_; }
    const std::vector<D3D9DrawCall>& Draws() const { return draws_; }
    const std::vector<D3D9ConstantUpload>& ConstantUploads() const { return uploads_; }
    // The vertex (224 pixel: 256 vertex) registers as the draw saw them, from the uploads of this
    // frame alone (registers no upload of the frame reached are 0).
    std::vector<D3D9Register> RegistersAt(const D3D9DrawCall& draw, bool pixel) const;

private:
    std::array<uint32_t, D3D9CallCount> counts_{};
    uint32_t noShaderDraws_ = 0;
    std::vector<D3D9CallRecord> calls_;
    std::vector<D3D9DrawCall> draws_;
    std::vector<D3D9ConstantUpload> uploads_;
    std::vector<float> constantData_;
};
