// GTextureBase2D: the pixels of one texture, in a guarded system copy until its device texture is
// first needed, and the locks, uploads and read-backs on it.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace stx {
class abstract_reader;
}
class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DSurface9;
struct DDS;

// All fields 0: the lock failed. With a device texture the lock must be released (ReleaseTextureLock)
// on the render thread; a lock on the system copy needs nothing.
struct GTextureLock {
    IDirect3DTexture9* texture = nullptr;
    void* bits = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t level = 0;
    uint32_t pitch = 0;
};
void ReleaseTextureLock(const GTextureLock& lock);

// One texel as red, green, blue and alpha from 0 to 1; all -1 when it cannot be read.
struct GTexelColor {
    float red;
    float green;
    float blue;
    float alpha;
};

// Bytes of level sizes held by device textures, for the creation failure message. Changed on the
// render thread only.
uint32_t TextureMemoryUsed();
// The decoded texels of the last DecodeToScratch, row by row (the splatter export reads them).
std::vector<uint32_t>& TextureScratch();

// Held by shared pointers. Managed textures (files, writable, colour) keep their level data in memory
// until GetDeviceTexture uploads it; render targets have no system copy. Every operation that
// reaches the device checks the render thread first (bad_thread); the destructor releases without
// that check, as the last holder may be a loader.
class GTextureBase2D {
public:
    // Reads the levels the header describes from the stream (the caller has validated the header
    // and checked that the stream holds them); a short stream throws past_end_exception.
    GTextureBase2D(const std::shared_ptr<stx::abstract_reader>& stream, const DDS& header);
    // A render target: one level, default pool, nothing in memory.
    GTextureBase2D(uint32_t width, uint32_t height, D3DFORMAT format);
    // A writable A8R8G8B8 texture whose one level the caller fills through Lock.
    GTextureBase2D(uint32_t width, uint32_t height);
    // A 2 x 2 A8R8G8B8 texture of one colour.
    explicit GTextureBase2D(D3DCOLOR colour);
    GTextureBase2D(const GTextureBase2D&) = delete;
    GTextureBase2D& operator=(const GTextureBase2D&) = delete;
    ~GTextureBase2D();

    // Created and filled on first use; null (logged, retried at the next use) when creation fails.
    IDirect3DTexture9* GetDeviceTexture(IDirect3DDevice9* device);
    // Default-pool textures only: releases the device texture (before a device reset).
    void ReleaseDeviceTexture();
    GTextureLock Lock();
    GTextureLock LockReadOnly();
    // The level-0 surface with one reference for the caller; null when there is no device texture.
    IDirect3DSurface9* GetSurface(IDirect3DDevice9* device);
    // Packed rows into a default-pool A8R8G8B8, R5G6B5 or A1R5G5B5 texture, through a plain surface.
    bool UploadSurfaceData(IDirect3DDevice9* device, const uint8_t* bytes, size_t count);
    bool ReadSurfaceData(IDirect3DDevice9* device, std::vector<uint8_t>& out);

    GTexelColor GetPixel(uint32_t x, uint32_t y);
    void DecodeToScratch();

    // A render target resized before its next creation.
    void SetSize(uint32_t width, uint32_t height);

    IDirect3DTexture9* DeviceTexture() const { return deviceTexture_; }
    bool HasLevelBuffers() const { return !levelBuffers_.empty(); }
    const std::vector<uint32_t>& LevelSizes() const { return levelSizes_; }
    // The bytes of a level of the system copy; null without one.
    uint8_t* LevelData(size_t level) const {
        return level < levelBuffers_.size() ? levelBuffers_[level].get() : nullptr;
    }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t LevelCount() const { return levelCount_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    D3DFORMAT Format() const { return format_; }
    bool HasAlpha() const { return hasAlpha_; }

private:
    void AllocateLevels();
    void CheckGuards() const;
    void UploadLevels();
    GTextureLock LockWith(DWORD flags);
    // The surface and a system-memory plain surface of the same size and format for the copies;
    // false (both released, logged) when either is missing or does not match.
    bool PrepareSurfaceCopy(IDirect3DDevice9* device, IDirect3DSurface9*& level, IDirect3DSurface9*& plain);
    uint32_t CopyableBytesPerTexel() const;

    IDirect3DTexture9* deviceTexture_ = nullptr;
    std::vector<std::shared_ptr<uint8_t[]>> levelBuffers_;
    std::vector<uint32_t> levelSizes_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t levelCount_ = 1;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_MANAGED;
    D3DFORMAT format_ = D3DFMT_A8R8G8B8;
    bool hasAlpha_ = true;
};
