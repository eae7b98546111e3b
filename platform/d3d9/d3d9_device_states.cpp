// The stand-in device's states, bindings, constants, targets and viewport.
#include "d3d9/d3d9_device.h"

#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Stores and reads back what the device remembers between calls, all of it in state_, apart from
// GetBackBuffer, which hands out backBuffer_. The usual path is to report the call through Enter,
// return its result if that is a failure, check the arguments, then store or read. A refused call
// therefore leaves state_ as it was. Bound objects go in through Rebind, while plain values are
// assigned. Order matters between two setters: SetRenderTarget on index 0 replaces the viewport,
// so a custom viewport has to be set after it.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}
// Reduces an object pointer to 1 or 0 for the argument list given to Enter, so those arguments say
// bound or unbound and do not vary with addresses from run to run.
uint32_t Number(const void* pointer) {
    return pointer ? 1u : 0u;
}
} // namespace

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Enter comes before the range check, so calls that are about to be refused are reported too,
    // and a failure from it returns before state_ changes.
    if (const HRESULT injected = Enter(D3D9Call::SetRenderState, {state, value}); FAILED(injected))
        return injected;
    // The state number is used directly as the array index. Numbers 0 to 255 are accepted, whether
    // or not the platform gives them a meaning; 256 and above are refused.
    if (state >= D3D9DeviceState::RenderStateCount) return D3DERR_INVALIDCALL;
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (const HRESULT injected = Enter(D3D9Call::GetRenderState, {state}); FAILED(injected)) return injected;
    // The pointer and the range are tested together before the write, so on failure the caller's
    // value is left untouched.
    if (!value || state >= D3D9DeviceState::RenderStateCount) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (const HRESULT injected = Enter(D3D9Call::SetSamplerState, {sampler, type, value}); FAILED(injected))
        return injected;
    // Both indices need their own check because the table is two-dimensional: a type of 16 would
    // otherwise run past this sampler's row.
    if (sampler >= D3D9DeviceState::SamplerCount || type >= D3D9DeviceState::SamplerStateCount)
        return D3DERR_INVALIDCALL;
    state_.samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (const HRESULT injected = Enter(D3D9Call::GetSamplerState, {sampler, type}); FAILED(injected))
        return injected;
    if (!value || sampler >= D3D9DeviceState::SamplerCount || type >= D3D9DeviceState::SamplerStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (const HRESULT injected = Enter(D3D9Call::SetTextureStageState, {stage, type, value});
        FAILED(injected))
        return injected;
    // Stage states cover 8 stages, fewer than the 16 texture slots that SetTexture accepts. The
    // row has 33 entries because the platform's highest type, D3DTSS_CONSTANT, is 32.
    if (stage >= D3D9DeviceState::StageCount || type >= D3D9DeviceState::StageStateCount)
        return D3DERR_INVALIDCALL;
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (const HRESULT injected = Enter(D3D9Call::GetTextureStageState, {stage, type}); FAILED(injected))
        return injected;
    if (!value || stage >= D3D9DeviceState::StageCount || type >= D3D9DeviceState::StageStateCount)
        return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (const HRESULT injected = Enter(D3D9Call::SetTexture, {stage, Number(texture)}, texture);
        FAILED(injected))
        return injected;
    // Texture slots are counted by SamplerCount, not StageCount, so slots 8 to 15 can hold a
    // texture although they have no stage states. A null texture is valid and empties the slot.
    if (stage >= D3D9DeviceState::SamplerCount) return D3DERR_INVALIDCALL;
    Rebind(state_.textures[stage], texture);
    return D3D_OK;
}

// Replaces buffer, offset and stride together but keeps the stream's frequency, which only
// SetStreamSourceFreq changes here. Code that ends an instanced draw must reset the frequency
// itself, because unbinding the buffer does not.
HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    if (const HRESULT injected =
            Enter(D3D9Call::SetStreamSource, {stream, Number(buffer), offset, stride}, buffer);
        FAILED(injected))
        return injected;
    if (stream >= D3D9DeviceState::StreamCount) return D3DERR_INVALIDCALL;
    D3D9StreamBinding& binding = state_.streams[stream];
    // A null buffer unbinds the stream. Offset and stride are still stored as given, so a reader
    // has to test the buffer and not the stride to know whether the stream is in use.
    Rebind(binding.buffer, buffer);
    binding.offset = offset;
    binding.stride = stride;
    return D3D_OK;
}

// The setting packs flags in the top two bits and a count in the low 30, which is what the mask
// 0x3FFFFFFF isolates. D3DSTREAMSOURCE_INDEXEDDATA with 100 instances is 0x40000064: its count is
// 100, so stream 0 accepts it. The flag alone, 0x40000000, has a count of 0 and is refused.
HRESULT IDirect3DDevice9::SetStreamSourceFreq(UINT stream, UINT setting) {
    if (const HRESULT injected = Enter(D3D9Call::SetStreamSourceFreq, {stream, setting}); FAILED(injected))
        return injected;
    // Instance data on stream 0 and a zero count are refused, as on the platform.
    if (stream >= D3D9DeviceState::StreamCount || (stream == 0 && (setting & D3DSTREAMSOURCE_INSTANCEDATA)) ||
        (setting & 0x3FFFFFFFu) == 0)
        return D3DERR_INVALIDCALL;
    // The whole setting is kept, flags included, so whoever reads frequency must mask off the top
    // bits to get the count.
    state_.streams[stream].frequency = setting;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* indices) {
    if (const HRESULT injected = Enter(D3D9Call::SetIndices, {Number(indices)}, indices); FAILED(injected))
        return injected;
    Rebind(state_.indices, indices);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (const HRESULT injected = Enter(D3D9Call::SetVertexDeclaration, {Number(declaration)}, declaration);
        FAILED(injected))
        return injected;
    Rebind(state_.declaration, declaration);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    if (const HRESULT injected = Enter(D3D9Call::SetVertexShader, {Number(shader)}, shader); FAILED(injected))
        return injected;
    Rebind(state_.vertexShader, shader);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (const HRESULT injected = Enter(D3D9Call::SetPixelShader, {Number(shader)}, shader); FAILED(injected))
        return injected;
    Rebind(state_.pixelShader, shader);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShaderConstantF(UINT start, const float* data, UINT vectorCount) {
    // The first float is passed to Enter as its bit pattern, 1.0f as 0x3F800000. It is read only
    // when there is data, because this runs before the null check below.
    const uint32_t first = data && vectorCount ? Bits(data[0]) : 0;
    if (const HRESULT injected = Enter(D3D9Call::SetVertexShaderConstantF, {start, vectorCount, first});
        FAILED(injected))
        return injected;
    // The test on start comes first so that the unsigned subtraction cannot wrap. With start 250
    // there are 6 vectors left: a count of 6 passes and 7 is refused. Adding start and vectorCount
    // instead could overflow and let a huge count through.
    if (!data || start > D3D9DeviceState::VertexConstantCount ||
        vectorCount > D3D9DeviceState::VertexConstantCount - start)
        return D3DERR_INVALIDCALL;
    // Not memcpy: the compiler expands that inline as a string move, several times slower than the
    // library's copy for the few kilobytes of an instanced batch.
    std::copy_n(data, size_t{vectorCount} * 4, state_.vertexConstants[start].data());
    // Recorded only after validation and the copy, so refused uploads never reach the frame's
    // record. The first argument tells the two register files apart: false here, true for pixel
    // constants.
    if (recordCalls_) currentFrame_.AddConstants(false, start, data, vectorCount);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShaderConstantF(UINT start, const float* data, UINT vectorCount) {
    const uint32_t first = data && vectorCount ? Bits(data[0]) : 0;
    if (const HRESULT injected = Enter(D3D9Call::SetPixelShaderConstantF, {start, vectorCount, first});
        FAILED(injected))
        return injected;
    // Same bounds rule as for vertex constants but with 224 registers: start 220 leaves room for 4
    // vectors, so a fifth is refused.
    if (!data || start > D3D9DeviceState::PixelConstantCount ||
        vectorCount > D3D9DeviceState::PixelConstantCount - start)
        return D3DERR_INVALIDCALL;
    std::copy_n(data, size_t{vectorCount} * 4, state_.pixelConstants[start].data());
    if (recordCalls_) currentFrame_.AddConstants(true, start, data, vectorCount);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (const HRESULT injected = Enter(D3D9Call::SetRenderTarget, {index, Number(surface)}, surface);
        FAILED(injected))
        return injected;
    // Target 0 can be replaced but never unbound, while targets 1 to 3 accept null. A surface
    // created without render target usage is refused at any index.
    if (index >= D3D9DeviceState::RenderTargetCount || (index == 0 && !surface) ||
        (surface && !(surface->Desc().Usage & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    Rebind(state_.renderTargets[index], surface);
    // A new first target resets the viewport to its whole size.
    if (index == 0) FullViewport();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (const HRESULT injected = Enter(D3D9Call::GetRenderTarget, {index}); FAILED(injected)) return injected;
    if (!surface || index >= D3D9DeviceState::RenderTargetCount) return D3DERR_INVALIDCALL;
    *surface = state_.renderTargets[index];
    // An empty slot is reported as not found, with the caller's pointer already set to null.
    // Otherwise the surface gains a reference that the caller must release.
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (const HRESULT injected = Enter(D3D9Call::SetDepthStencilSurface, {Number(surface)}, surface);
        FAILED(injected))
        return injected;
    // Null is allowed here, unlike for render target 0, and leaves the device without a depth
    // buffer. A surface needs depth-stencil usage to be bound.
    if (surface && !(surface->Desc().Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    Rebind(state_.depthStencil, surface);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (const HRESULT injected = Enter(D3D9Call::GetDepthStencilSurface); FAILED(injected)) return injected;
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = state_.depthStencil;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                                        IDirect3DSurface9** surface) {
    if (const HRESULT injected = Enter(D3D9Call::GetBackBuffer, {swapChain, index}); FAILED(injected))
        return injected;
    // One back buffer is modelled; a second of a flip chain is the same memory.
    if (!surface || swapChain != 0 || index >= std::max<UINT>(1, parameters_.BackBufferCount))
        return D3DERR_INVALIDCALL;
    // The reference is added for the caller, who must release it. With a BackBufferCount of 2,
    // indices 0 and 1 both return this same surface; a count of 0 is treated as 1, so index 0
    // works.
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) {
        // The arguments cannot be read through a null pointer, so the call is reported without
        // them. The result of Enter is dropped because the call fails either way.
        Enter(D3D9Call::SetViewport);
        return D3DERR_INVALIDCALL;
    }
    if (const HRESULT injected =
            Enter(D3D9Call::SetViewport, {viewport->X, viewport->Y, viewport->Width, viewport->Height});
        FAILED(injected))
        return injected;
    const IDirect3DSurface9* target = state_.renderTargets[0];
    // The edges are summed in 64 bits. In 32 bits an X of 0xFFFFFFFF with a Width of 2 would wrap
    // to 1 and pass the check against the target.
    const uint64_t right = uint64_t{viewport->X} + viewport->Width;
    const uint64_t bottom = uint64_t{viewport->Y} + viewport->Height;
    // The viewport must lie inside render target 0. The depth tests are written as a negated range
    // so that a NaN, for which every comparison is false, is refused as well.
    if (!target || right > target->Desc().Width || bottom > target->Desc().Height ||
        !(viewport->MinZ >= 0.0f && viewport->MinZ <= 1.0f) ||
        !(viewport->MaxZ >= 0.0f && viewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetScissorRect(const RECT* rect) {
    if (!rect) {
        Enter(D3D9Call::SetScissorRect);
        return D3DERR_INVALIDCALL;
    }
    // The signed edges are passed to Enter as unsigned values, so a left of -1 appears there as
    // 0xFFFFFFFF. The stored rectangle keeps its signs.
    if (const HRESULT injected =
            Enter(D3D9Call::SetScissorRect,
                  {static_cast<uint32_t>(rect->left), static_cast<uint32_t>(rect->top),
                   static_cast<uint32_t>(rect->right), static_cast<uint32_t>(rect->bottom)});
        FAILED(injected))
        return injected;
    state_.scissor = *rect;
    return D3D_OK;
}
