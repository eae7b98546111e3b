// Reference counting and the device objects of the stand-in: surfaces, textures, buffers, shaders, queries.
#include "d3d9/d3d9_objects.h"

#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixels.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the device objects in plain memory: surfaces and buffers own byte arrays, and a lock hands
// out a pointer straight into them. Work on those bytes can be outstanding, as draws held back by
// a target or as a whole-surface fill that is only remembered, so locking first brings the bytes
// up to date. Lifetime follows the reference count, and a texture's levels share the count of the
// texture that owns them.
std::atomic<uint64_t> nextObjectId{1};

} // namespace

// Relaxed order is enough: the atomic increment alone makes the ids distinct, and no other data is
// published through it.
IUnknown::IUnknown() : id_(nextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

ULONG IUnknown::AddRef() {
    return ++references_;
}

ULONG IUnknown::Release() {
    // Kept in a local because the member is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

IDirect3DResource9::IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool,
                                       bool implicit, bool tracked)
    : device_(device), type_(type), pool_(pool), implicit_(implicit), tracked_(tracked && device) {
    // Only the base part exists at this point, so registering must not rely on the derived object.
    if (tracked_) device_->RegisterResource(this);
}

IDirect3DResource9::~IDirect3DResource9() {
    if (tracked_ && device_) device_->UnregisterResource(this);
}

// ---- Surfaces ----

IDirect3DSurface9::IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool implicit,
                                     IDirect3DTexture9* container)
    : IDirect3DResource9(device, D3DRTYPE_SURFACE, desc.Pool, implicit, container == nullptr), desc_(desc),
      pitch_(d3d9pixels::RowPitch(desc.Format, desc.Width)),
      bytesPerPixel_(d3d9pixels::BytesPerPixel(desc.Format)),
      bits_(static_cast<size_t>(pitch_) * d3d9pixels::RowCount(desc.Format, desc.Height)),
      container_(container) {
    desc_.Type = D3DRTYPE_SURFACE;
}

// A texture level has no lifetime of its own: a reference to it is a reference to its texture,
// which keeps all the levels alive.
ULONG IDirect3DSurface9::AddRef() {
    return container_ ? container_->AddRef() : IUnknown::AddRef();
}

ULONG IDirect3DSurface9::Release() {
    return container_ ? container_->Release() : IUnknown::Release();
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

// The depth test comes first, so for depth formats the format alone decides, whatever the pool.
bool IDirect3DSurface9::IsLockable() const {
    if (d3d9pixels::IsDepthFormat(desc_.Format))
        return desc_.Format == D3DFMT_D16_LOCKABLE || desc_.Format == D3DFMT_D32F_LOCKABLE;
    if (desc_.Pool != D3DPOOL_DEFAULT) return true;
    // Default-pool render targets and static textures cannot be locked; plain surfaces and
    // dynamic textures can.
    if (desc_.Usage & D3DUSAGE_RENDERTARGET) return false;
    // In the default pool a surface of its own can be locked, a texture level only if the texture
    // is dynamic.
    return !container_ || (desc_.Usage & D3DUSAGE_DYNAMIC);
}

// One lock at a time: a second one fails until UnlockRect. A failed call leaves the output and the
// lock state untouched.
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked || locked_ || !IsLockable()) return D3DERR_INVALIDCALL;
    UINT x = 0, y = 0;
    if (rect) {
        // An empty rectangle passes. With 0 <= left <= right <= width, and the same for the rows,
        // the casts to unsigned lose nothing.
        if (rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top ||
            static_cast<UINT>(rect->right) > desc_.Width || static_cast<UINT>(rect->bottom) > desc_.Height)
            return D3DERR_INVALIDCALL;
        x = static_cast<UINT>(rect->left);
        y = static_cast<UINT>(rect->top);
        if (d3d9pixels::IsBlockCompressed(desc_.Format)) {
            // Compressed formats are addressed by 4x4 block, so the corner must lie on a block
            // boundary; x and y then count blocks.
            if (x % 4 || y % 4) return D3DERR_INVALIDCALL;
            x /= 4;
            y /= 4;
        }
    }
    // Bytes per step in x: a whole block for compressed formats, else a pixel. DXT1 at (8, 4)
    // becomes block (2, 1), which lies pitch + 16 bytes in.
    const UINT unit = d3d9pixels::IsBlockCompressed(desc_.Format) ? (desc_.Format == D3DFMT_DXT1 ? 8u : 16u)
                                                                  : bytesPerPixel_;
    // Held-back draws may sample this surface (a texture level) or write it.
    if (Device()) Device()->FlushDraws();
    // A remembered fill must reach the bytes before the caller gets the pointer; written later, it
    // would cover what the caller wrote.
    Settle();
    locked->Pitch = static_cast<INT>(pitch_);
    locked->pBits = bits_.data() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * unit;
    locked_ = true;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    // Nothing to copy back, as the caller wrote directly into the surface's bytes.
    locked_ = false;
    return D3D_OK;
}

// Gives 0 outside the surface and for formats that are not colours, which a caller cannot tell
// from a pixel whose colour is 0.
D3DCOLOR IDirect3DSurface9::ColorAt(UINT x, UINT y) const {
    if (x >= desc_.Width || y >= desc_.Height || !d3d9pixels::IsColorFormat(desc_.Format)) return 0;
    return d3d9pixels::ReadColor(desc_.Format, PixelAt(x, y));
}

void IDirect3DSurface9::Discard() {
    // A fill left pending would later be written over the zeros.
    fillPending_ = false;
    std::fill(bits_.begin(), bits_.end(), uint8_t{0});
}

// Puts off the writing where it can. A fill that replaces every bit is only remembered, and takes
// the place of an earlier one, since nothing of that would show.
void IDirect3DSurface9::FillWhole(const d3d9pixels::PixelFill& fill) {
    if (fill.keepsEveryBit) return;
    if (!fill.keepsSomeBits) {
        pendingFill_ = fill;
        fillPending_ = true;
        return;
    }
    // The pixels may differ from each other here, so one remembered value cannot stand for the
    // result and the fill is written now. With a fill pending, the merge below works per byte:
    // pending 0xFF, keep 0x0F and value 0x30 give 0x3F.
    if (!fillPending_) {
        d3d9pixels::FillRect(bits_.data(), pitch_, desc_.Width, desc_.Height, fill);
        return;
    }
    // Every pixel holds the remembered value, so merging into it merges into each pixel.
    for (UINT i = 0; i < fill.bytes; ++i)
        pendingFill_.value[i] = static_cast<uint8_t>((pendingFill_.value[i] & fill.keep[i]) | fill.value[i]);
}

// Held-back draws run first; after them, a fill that is still pending is written.
void IDirect3DSurface9::SettleSlowly() const {
    if (heldBy_) heldBy_->Flush();
    WritePendingFill();
}

// Const although it changes the bytes: the surface already counts as filled, and this only carries
// that out.
void IDirect3DSurface9::WriteFill() const {
    fillPending_ = false;
    d3d9pixels::FillRect(bits_.data(), pitch_, desc_.Width, desc_.Height, pendingFill_);
}

// For draw targets that do not write pending fills themselves; it has to run before the draw, or
// the fill would later cover the drawn pixels. Empty slots are skipped.
void D3D9WriteBoundFills(const D3D9DeviceState& state) {
    for (const IDirect3DSurface9* surface : state.renderTargets)
        if (surface) surface->WritePendingFill();
    if (state.depthStencil) state.depthStencil->WritePendingFill();
}

// ---- Textures ----

IDirect3DTexture9::IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBaseTexture9(device, D3DRTYPE_TEXTURE, pool, false) {
    UINT fullChain = 1;
    // Counts the levels down to 1x1, halving each side but never below 1: 8x2, 4x1, 2x1, 1x1 makes
    // 4.
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++fullChain;
    // 0 asks for the full chain; a larger request than the chain is cut to it.
    const UINT count = levels == 0 ? fullChain : std::min(levels, fullChain);
    UINT w = width, h = height;
    for (UINT i = 0; i < count; ++i) {
        const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, w, h};
        // Passing this as the container sends the level's reference calls to the texture and keeps
        // the level from being registered with the device separately.
        levels_.push_back(new IDirect3DSurface9(device, desc, false, this));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

IDirect3DTexture9::~IDirect3DTexture9() {
    // Deleted directly, since Release on a level would count down the texture that is being
    // destroyed.
    for (IDirect3DSurface9* level : levels_)
        delete level;
}

HRESULT IDirect3DTexture9::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->GetDesc(desc);
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
    // This raises the texture's count, so the caller must release the surface or the texture stays
    // alive.
    levels_[level]->AddRef();
    *surface = levels_[level];
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    // The lock state belongs to the level, so different levels can be locked at the same time.
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

void IDirect3DTexture9::DiscardRenderTargetContents() {
    for (IDirect3DSurface9* level : levels_)
        if (level->Desc().Usage & D3DUSAGE_RENDERTARGET) level->Discard();
}

// ---- Buffers ----

IDirect3DBuffer9::IDirect3DBuffer9(IDirect3DDevice9* device, D3DRESOURCETYPE type, UINT length, DWORD usage,
                                   D3DPOOL pool)
    : IDirect3DResource9(device, type, pool, false), bytes_(length), usage_(usage) {}

HRESULT IDirect3DBuffer9::Lock(UINT offset, UINT size, void** data, DWORD) {
    if (!data || locked_) return D3DERR_INVALIDCALL;
    // Offset and size 0 lock the whole buffer.
    if (offset == 0 && size == 0) size = Length();
    // Subtracting avoids the wrap that offset + size could have: with length 100, offset 40 and
    // size 0xFFFFFFF0 the sum would wrap to 24 and pass, while here the size is compared with 60.
    // The first test keeps the subtraction from wrapping.
    if (offset > Length() || size > Length() - offset) return D3DERR_INVALIDCALL;
    // Held-back draws may still need the old bytes, so they finish before the caller can change
    // them.
    if (heldBy_) heldBy_->Flush();
    *data = bytes_.data() + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT IDirect3DBuffer9::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf,
                                               D3DPOOL pool)
    : IDirect3DBuffer9(device, D3DRTYPE_VERTEXBUFFER, length, usage, pool), fvf_(fvf) {}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, Usage(), Pool(), Length(), fvf_};
    return D3D_OK;
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool)
    : IDirect3DBuffer9(device, D3DRTYPE_INDEXBUFFER, length, usage, pool), format_(format) {}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc) const {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {format_, D3DRTYPE_INDEXBUFFER, Usage(), Pool(), Length()};
    return D3D_OK;
}

// ---- Declarations, shaders, queries ----

IDirect3DVertexDeclaration9::IDirect3DVertexDeclaration9(std::vector<D3DVERTEXELEMENT9> elements)
    : elements_(std::move(elements)) {}

// The count is output only. A caller asks for it with null elements first, then passes an array
// with room for that many.
HRESULT IDirect3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) const {
    if (!count) return D3DERR_INVALIDCALL;
    if (elements) std::copy(elements_.begin(), elements_.end(), elements);
    *count = static_cast<UINT>(elements_.size());
    return D3D_OK;
}

// Here size is also an input: with data given it holds the room in bytes, and too little fails
// with size unchanged. With null data only the needed size is returned.
HRESULT D3D9ShaderCode::GetFunction(void* data, UINT* size) const {
    if (!size) return D3DERR_INVALIDCALL;
    const UINT bytes = static_cast<UINT>(tokens_.size() * sizeof(DWORD));
    if (data) {
        if (*size < bytes) return D3DERR_INVALIDCALL;
        std::memcpy(data, tokens_.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

HRESULT IDirect3DQuery9::Issue(DWORD flags) {
    // Ending the query restarts the countdown that GetData works through; other flags change
    // nothing.
    if (flags & D3DISSUE_END) remaining_ = busyPolls_;
    return D3D_OK;
}

// Acts busy for a set number of polls: with busyPolls_ at 2, the two calls after an end return
// S_FALSE and the third S_OK.
HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD) {
    ++polls_;
    if (remaining_ > 0) {
        --remaining_;
        return S_FALSE;
    }
    // A missing or too small buffer still gets S_OK, just without the value.
    if (data && size >= sizeof(BOOL)) {
        const BOOL done = TRUE;
        std::memcpy(data, &done, sizeof done);
    }
    return S_OK;
}
