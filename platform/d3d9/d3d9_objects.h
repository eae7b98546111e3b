// The stand-in's device objects: reference counting, surfaces, textures, buffers, declarations, shaders,
// queries.
#pragma once

#include "d3d9/d3d9_pixel_rows.h"
#include "d3d9/d3d9_types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class IDirect3DDevice9;
class D3D9DrawTarget;

// Reference counting as the platform does it: an object is born with one reference and deleted by
// the Release that takes the count to zero.
class D3D9_API IUnknown {
public:
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    virtual ULONG AddRef();
    virtual ULONG Release();
    ULONG ReferenceCount() const { return references_.load(); }
    // Unique among every object made in the process, never given again: unlike an address, which a
    // later object may reuse after a release, it names one object for good (the frame tape keys by it).
    uint64_t ObjectId() const { return id_; }

protected:
    IUnknown();
    virtual ~IUnknown() = default;

private:
    std::atomic<ULONG> references_{1};
    const uint64_t id_;
};

// A device object that lives in a pool; the device counts the live ones so that a reset can refuse
// while default-pool objects made by the application still exist.
class D3D9_API IDirect3DResource9 : public IUnknown {
public:
    D3DPOOL Pool() const { return pool_; }
    D3DRESOURCETYPE GetType() const { return type_; }
    IDirect3DDevice9* Device() const { return device_; }
    // Implicit objects (back buffers, the automatic depth surface) belong to the device itself.
    bool IsImplicit() const { return implicit_; }

    // Called by the device when it goes away first.
    void DetachFromDevice() { device_ = nullptr; }

protected:
    // Tracked objects count among the device's live objects; texture levels count with their texture.
    IDirect3DResource9(IDirect3DDevice9* device, D3DRESOURCETYPE type, D3DPOOL pool, bool implicit,
                       bool tracked = true);
    ~IDirect3DResource9() override;

private:
    IDirect3DDevice9* device_;
    D3DRESOURCETYPE type_;
    D3DPOOL pool_;
    bool implicit_;
    bool tracked_;
};

class IDirect3DTexture9;

// Pixels in their format, one row every pitch bytes. A texture's level surface shares its
// texture's reference count, as on the platform.
class D3D9_API IDirect3DSurface9 : public IDirect3DResource9 {
public:
    IDirect3DSurface9(IDirect3DDevice9* device, const D3DSURFACE_DESC& desc, bool implicit,
                      IDirect3DTexture9* container = nullptr);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // Direct access for the device and for tests; held-back draws into the surface and a remembered
    // fill are written first.
    const D3DSURFACE_DESC& Desc() const { return desc_; }
    UINT Pitch() const { return pitch_; }
    uint8_t* Bits() {
        Settle();
        return bits_.data();
    }
    const uint8_t* Bits() const {
        Settle();
        return bits_.data();
    }
    uint8_t* PixelAt(UINT x, UINT y) {
        Settle();
        return bits_.data() + static_cast<size_t>(y) * pitch_ + x * bytesPerPixel_;
    }
    const uint8_t* PixelAt(UINT x, UINT y) const {
        Settle();
        return bits_.data() + static_cast<size_t>(y) * pitch_ + x * bytesPerPixel_;
    }
    // Fills every pixel. Like a hardware fast clear, it only marks the surface: the pixels are written
    // when something first reads or writes them, so a fill nothing looks at (a headless frame's depth
    // clear) costs nothing. A fill that keeps some bits (depth only on a depth-and-stencil surface) merges
    // into a remembered one, or is written at once.
    void FillWhole(const d3d9pixels::PixelFill& fill);
    bool HasPendingFill() const { return fillPending_; }
    // Writes a remembered fill now. The device calls it before a draw target draws, so that the draw's
    // worker threads find the pixels written, unless the target writes the fill itself.
    void WritePendingFill() const {
        if (fillPending_) [[unlikely]]
            WriteFill();
    }
    // Hands a remembered fill over to be written by someone else (false: none); the surface then counts
    // as written. The taker writes it before anything reads the pixels, or gives it back with FillWhole.
    bool TakePendingFill(d3d9pixels::PixelFill& fill) {
        if (!fillPending_) return false;
        fill = pendingFill_;
        fillPending_ = false;
        return true;
    }
    // The draw target holding back draws that write this surface (null: none). It is asked to draw them
    // before the pixels are next read or written from outside it; it sets and clears this on the
    // device's thread only, never while its workers draw.
    void SetHeldBy(D3D9DrawTarget* target) const { heldBy_ = target; }
    // The colour of one pixel as A8R8G8B8 (colour formats only).
    D3DCOLOR ColorAt(UINT x, UINT y) const;
    bool IsLocked() const { return locked_; }
    bool IsLockable() const;
    IDirect3DTexture9* Container() const { return container_; }
    // Forgets the contents, as render targets do across a reset.
    void Discard();

private:
    friend class IDirect3DTexture9;
    ~IDirect3DSurface9() override = default;
    void WriteFill() const;
    void Settle() const {
        if (fillPending_ || heldBy_) [[unlikely]]
            SettleSlowly();
    }
    void SettleSlowly() const;

    D3DSURFACE_DESC desc_;
    UINT pitch_;
    UINT bytesPerPixel_;
    // Written on first access, which may be through a const surface.
    mutable std::vector<uint8_t> bits_;
    mutable bool fillPending_ = false;
    mutable D3D9DrawTarget* heldBy_ = nullptr;
    d3d9pixels::PixelFill pendingFill_;
    IDirect3DTexture9* container_;
    bool locked_ = false;
};

class D3D9_API IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    virtual DWORD GetLevelCount() const = 0;

protected:
    using IDirect3DResource9::IDirect3DResource9;
};

// A 2-D texture: one surface per mip level, each halving the size down to 1.
class D3D9_API IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    IDirect3DTexture9(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool);

    DWORD GetLevelCount() const override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);

    IDirect3DSurface9* Level(UINT level) const { return level < levels_.size() ? levels_[level] : nullptr; }
    // Forgets the contents of render-target levels.
    void DiscardRenderTargetContents();

private:
    ~IDirect3DTexture9() override;
    std::vector<IDirect3DSurface9*> levels_;
};

// Vertex and index buffers: bytes, locked by range.
class D3D9_API IDirect3DBuffer9 : public IDirect3DResource9 {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT Length() const { return static_cast<UINT>(bytes_.size()); }
    DWORD Usage() const { return usage_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool IsLocked() const { return locked_; }
    // The draw target holding back draws that read this buffer (null: none); a lock has it draw them
    // first. Set and cleared on the device's thread only.
    void SetHeldBy(D3D9DrawTarget* target) { heldBy_ = target; }

protected:
    IDirect3DBuffer9(IDirect3DDevice9* device, D3DRESOURCETYPE type, UINT length, DWORD usage, D3DPOOL pool);

private:
    std::vector<uint8_t> bytes_;
    DWORD usage_;
    bool locked_ = false;
    D3D9DrawTarget* heldBy_ = nullptr;
};

class D3D9_API IDirect3DVertexBuffer9 : public IDirect3DBuffer9 {
public:
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) const;

private:
    DWORD fvf_;
};

class D3D9_API IDirect3DIndexBuffer9 : public IDirect3DBuffer9 {
public:
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) const;
    D3DFORMAT Format() const { return format_; }

private:
    D3DFORMAT format_;
};

class D3D9_API IDirect3DVertexDeclaration9 : public IUnknown {
public:
    // The elements up to and including the end marker.
    explicit IDirect3DVertexDeclaration9(std::vector<D3DVERTEXELEMENT9> elements);
    // With a null array only the count (end marker included) is returned.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) const;
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }

private:
    std::vector<D3DVERTEXELEMENT9> elements_;
};

// Shaders are opaque byte code: tokens up to and including the end token 0x0000FFFF, and the
// built-in software implementation their header names (d3d9_shader_format.h), empty without one.
class D3D9_API D3D9ShaderCode : public IUnknown {
public:
    explicit D3D9ShaderCode(std::vector<DWORD> tokens, std::string implementation = {})
        : tokens_(std::move(tokens)), implementation_(std::move(implementation)) {}
    // With a null buffer only the size in bytes is returned.
    HRESULT GetFunction(void* data, UINT* size) const;
    const std::vector<DWORD>& Tokens() const { return tokens_; }
    const std::string& Implementation() const { return implementation_; }

private:
    std::vector<DWORD> tokens_;
    std::string implementation_;
};

class D3D9_API IDirect3DVertexShader9 : public D3D9ShaderCode {
public:
    using D3D9ShaderCode::D3D9ShaderCode;
};

class D3D9_API IDirect3DPixelShader9 : public D3D9ShaderCode {
public:
    using D3D9ShaderCode::D3D9ShaderCode;
};

// An event query: after Issue(END) it reports S_FALSE for a set number of polls, then S_OK.
class D3D9_API IDirect3DQuery9 : public IUnknown {
public:
    IDirect3DQuery9(D3DQUERYTYPE type, uint32_t busyPolls) : type_(type), busyPolls_(busyPolls) {}
    HRESULT Issue(DWORD flags);
    HRESULT GetData(void* data, DWORD size, DWORD flags);
    D3DQUERYTYPE GetType() const { return type_; }
    uint32_t PollCount() const { return polls_; }

private:
    D3DQUERYTYPE type_;
    uint32_t busyPolls_;
    uint32_t remaining_ = 0;
    uint32_t polls_ = 0;
};
