// The stand-in device's object creation, with the platform's checks of sizes, formats and pools.
#include "d3d9/d3d9.h"

#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_shader_format.h"

#include <algorithm>

namespace {

// Larger buffers than this are refused rather than allocated.
constexpr UINT MaxBufferBytes = 256u << 20;
// Declarations end within this many elements, byte code within this many tokens.
constexpr size_t MaxDeclarationLength = 64;
// The token limit is 1,048,576, or 4 MiB of byte code. It is handed to the parser, since a caller
// passes only a pointer and no length.
constexpr size_t MaxShaderTokens = 1u << 20;

// The lists come from the adapter's description, so changing that description changes which
// formats creation accepts.
bool Supported(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

} // namespace

// The adapter's texture limits serve for plain, depth and target surfaces too. The limit itself is
// allowed: with a maximum of 4096, a width of 4096 passes and 4097 fails.
HRESULT IDirect3DDevice9::CheckSize(UINT width, UINT height) const {
    const D3DCAPS9& caps = D3D9Adapter().caps;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) {
    // An injected failure leaves the caller's pointer as it was, because the pointer is cleared
    // only further down. The other creation methods that clear their result share this order.
    if (const HRESULT injected = Enter(D3D9Call::CreateTexture, {width, height, levels, format});
        FAILED(injected))
        return injected;
    // Once this test has passed the result is set to null, so each refusal below leaves the caller
    // with null rather than a stale pointer.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (FAILED(CheckSize(width, height)) || !Supported(D3D9Adapter().textureFormats, format))
        return D3DERR_INVALIDCALL;
    // The platform allows render targets only in the default pool; their contents come from
    // drawing and have no managed copy to be restored from.
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // Dynamic and managed exclude each other on the platform, while dynamic textures in the
    // default or system pool pass.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Compressed formats store blocks of 4x4 pixels, so the top level must be made of whole
    // blocks: 256x128 passes, 256x130 is refused because 130 leaves a remainder of 2.
    if (d3d9pixels::IsBlockCompressed(format) && ((width % 4) || (height % 4))) return D3DERR_INVALIDCALL;
    // Widened before multiplying: a pitch of 262,144 bytes times 16,384 rows is 2^32, which would
    // wrap to 0 in 32 bits and pass the memory test. Only the top level is counted.
    const uint64_t bytes =
        uint64_t{d3d9pixels::RowPitch(format, width)} * d3d9pixels::RowCount(format, height);
    // System-memory textures take no video memory and skip this limit.
    if (pool != D3DPOOL_SYSTEMMEM && bytes > D3D9Adapter().availableTextureMemory)
        return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new IDirect3DTexture9(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (const HRESULT injected = Enter(D3D9Call::CreateVertexBuffer, {length, usage, fvf, pool});
        FAILED(injected))
        return injected;
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Zero length is an invalid call, whereas an oversized one reports lack of memory, so callers
    // can tell the two apart.
    if (length == 0) return D3DERR_INVALIDCALL;
    // Exactly 256 MiB, 268,435,456 bytes, is still accepted. The limit applies to every pool and
    // is tested before anything is allocated.
    if (length > MaxBufferBytes) return E_OUTOFMEMORY;
    *buffer = new IDirect3DVertexBuffer9(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, HANDLE*) {
    if (const HRESULT injected = Enter(D3D9Call::CreateIndexBuffer, {length, usage, format, pool});
        FAILED(injected))
        return injected;
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only the two index formats are valid, as they fix the index width. The length is in bytes:
    // 600 bytes hold 300 16-bit indices or 150 32-bit ones.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    if (length > MaxBufferBytes) return E_OUTOFMEMORY;
    *buffer = new IDirect3DIndexBuffer9(this, length, usage, format, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration) {
    if (const HRESULT injected = Enter(D3D9Call::CreateVertexDeclaration); FAILED(injected)) return injected;
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    // The array comes without a length, so it is scanned for the end marker, whose stream is 0xFF.
    // The marker is copied too: position, normal and marker stop at count 2 and store three
    // elements. At most 64 elements can precede the marker.
    for (size_t count = 0; count <= MaxDeclarationLength; ++count)
        if (elements[count].Stream == 0xFF) {
            *declaration = new IDirect3DVertexDeclaration9(
                std::vector<D3DVERTEXELEMENT9>(elements, elements + count + 1));
            return D3D_OK;
        }
    // Reached when 65 elements were read without finding a marker; the result is still null.
    return D3DERR_INVALIDCALL;
}

namespace {
// Both shader kinds are opaque byte code behind their version token.
template <class Shader>
HRESULT CreateShader(const DWORD* function, DWORD versionTag, DWORD supportedVersion, Shader** shader) {
    // The two public methods have already gone through Enter, so this helper only validates and
    // builds.
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    // An empty token list is the parser's sign of refusal, and it becomes an invalid call here. On
    // success the tokens are moved into the shader, which then holds its own copy, independent of
    // the caller's memory.
    D3D9ShaderParse code = D3D9ParseShaderCode(function, MaxShaderTokens, versionTag, supportedVersion);
    if (code.tokens.empty()) return D3DERR_INVALIDCALL;
    *shader = new Shader(std::move(code.tokens), std::move(code.implementation));
    return D3D_OK;
}
} // namespace

HRESULT IDirect3DDevice9::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    if (const HRESULT injected = Enter(D3D9Call::CreateVertexShader); FAILED(injected)) return injected;
    // The high word of the first token names the shader kind: 0xFFFE for vertex and 0xFFFF for
    // pixel shaders, so version 3.0 vertex code begins with 0xFFFE0300. The capability value is
    // laid out the same way.
    return CreateShader(function, 0xFFFE0000u, D3D9Adapter().caps.VertexShaderVersion, shader);
}

HRESULT IDirect3DDevice9::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    if (const HRESULT injected = Enter(D3D9Call::CreatePixelShader); FAILED(injected)) return injected;
    return CreateShader(function, 0xFFFF0000u, D3D9Adapter().caps.PixelShaderVersion, shader);
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality,
                                                    BOOL, IDirect3DSurface9** surface, HANDLE*) {
    if (const HRESULT injected = Enter(D3D9Call::CreateDepthStencilSurface, {width, height, format});
        FAILED(injected))
        return injected;
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Depth formats have their own adapter list, separate from the one for textures.
    if (FAILED(CheckSize(width, height)) || !Supported(D3D9Adapter().depthFormats, format))
        return D3DERR_INVALIDCALL;
    // The initialisers follow the field order of D3DSURFACE_DESC. The pool is always the default
    // one, so the surface has to be released before a reset can succeed.
    const D3DSURFACE_DESC desc{format,
                               D3DRTYPE_SURFACE,
                               D3DUSAGE_DEPTHSTENCIL,
                               D3DPOOL_DEFAULT,
                               multiSample,
                               multiSampleQuality,
                               width,
                               height};
    *surface = new IDirect3DSurface9(this, desc, false);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                      IDirect3DSurface9** surface, HANDLE*) {
    if (const HRESULT injected = Enter(D3D9Call::CreateOffscreenPlainSurface, {width, height, format, pool});
        FAILED(injected))
        return injected;
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Any colour format the pixel code knows is accepted, without asking the adapter's lists.
    // Managed is refused because the platform has no managed plain surfaces.
    if (FAILED(CheckSize(width, height)) || pool == D3DPOOL_MANAGED || !d3d9pixels::IsKnownFormat(format) ||
        d3d9pixels::IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    // The caller's pool is kept: a default-pool surface stands in the way of a reset, a
    // system-memory one does not.
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    *surface = new IDirect3DSurface9(this, desc, false);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                             D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, BOOL,
                                             IDirect3DSurface9** surface, HANDLE*) {
    if (const HRESULT injected = Enter(D3D9Call::CreateRenderTarget, {width, height, format});
        FAILED(injected))
        return injected;
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The test is for a colour format in general, not for membership of the adapter's texture
    // list. The multisample settings are only carried into the description.
    if (FAILED(CheckSize(width, height)) || !d3d9pixels::IsColorFormat(format)) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC desc{format,
                               D3DRTYPE_SURFACE,
                               D3DUSAGE_RENDERTARGET,
                               D3DPOOL_DEFAULT,
                               multiSample,
                               multiSampleQuality,
                               width,
                               height};
    *surface = new IDirect3DSurface9(this, desc, false);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    if (const HRESULT injected = Enter(D3D9Call::CreateQuery, {type}); FAILED(injected)) return injected;
    // Event queries are the only kind offered. The type is tested before the result pointer, so a
    // probe with a null pointer gets the same answer as a real creation.
    if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
    // A null result pointer only asks whether the type is supported.
    if (query) *query = new IDirect3DQuery9(type, D3D9Adapter().queryBusyPolls);
    return D3D_OK;
}
