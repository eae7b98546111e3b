// Everything a device remembers between calls: states, bindings, constants, targets, viewport.
#pragma once

#include "d3d9/d3d9_types.h"

#include <array>
#include <cstddef>

class IDirect3DBaseTexture9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DSurface9;

struct D3D9StreamBinding {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

// Bound objects hold one device reference each while bound. Every array is indexed by the
// platform's own numbers, with room beyond the ranges the engine uses.
struct D3D9DeviceState {
    static constexpr std::size_t RenderStateCount = 256;
    static constexpr std::size_t SamplerCount = 16;
    static constexpr std::size_t SamplerStateCount = 16;
    static constexpr std::size_t StageCount = 8;
    static constexpr std::size_t StageStateCount = 33;
    static constexpr std::size_t StreamCount = 16;
    static constexpr std::size_t VertexConstantCount = 256;
    static constexpr std::size_t PixelConstantCount = 224;
    static constexpr std::size_t RenderTargetCount = 4;

    std::array<DWORD, RenderStateCount> renderStates{};
    std::array<std::array<DWORD, SamplerStateCount>, SamplerCount> samplerStates{};
    std::array<std::array<DWORD, StageStateCount>, StageCount> stageStates{};
    std::array<IDirect3DBaseTexture9*, SamplerCount> textures{};
    std::array<D3D9StreamBinding, StreamCount> streams{};
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::array<std::array<float, 4>, VertexConstantCount> vertexConstants{};
    std::array<std::array<float, 4>, PixelConstantCount> pixelConstants{};
    std::array<IDirect3DSurface9*, RenderTargetCount> renderTargets{};
    IDirect3DSurface9* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
};

// The platform's documented default values of every state, as a fresh or reset device has them.
void D3D9SetDefaultStates(D3D9DeviceState& state, bool autoDepthStencil);
