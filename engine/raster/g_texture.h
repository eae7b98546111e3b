// GTexture: a texture of the texture manager, loaded from "<name>.dds" or made by the manager as a
// render target, writable or one-colour texture.
#pragma once

#include "raster/g_texture_base.h"
#include "raster/resource_managed.h"

#include <memory>
#include <vector>

struct GSurface;

class GTexture : public CResourceManaged {
public:
    using CResourceManaged::CResourceManaged;

    // Reads a DDS file. A file that is not one, breaks a limit or is shorter than its levels logs
    // "Texture Load Error "<name>" DDS texture invalid" and gives false; nothing is kept.
    bool Load(std::shared_ptr<stx::abstract_reader> stream) override;
    bool IsLoaded() override { return base != nullptr; }
    void Unload() override {
        surfaceWrapper_.reset();
        base.reset();
    }

    // 0 (false) without a base.
    uint32_t GetWidth() const { return base ? base->Width() : 0; }
    uint32_t GetHeight() const { return base ? base->Height() : 0; }
    uint32_t GetFormat() const { return base ? static_cast<uint32_t>(base->Format()) : 0; }
    bool HasAlpha() const { return base && base->HasAlpha(); }

    // A default-pool texture without a device texture takes the new size (render-thread check first).
    void SetSize(uint32_t width, uint32_t height);
    GTextureLock Lock();
    // The level-0 surface wrapped for the raster state; empty without a base or device texture. The
    // wrapper is kept and handed out again while it still wraps the device texture's level 0, so a
    // target bound every frame makes no new wrapper; a new device texture gets a new one.
    std::shared_ptr<GSurface> GetSurface();
    bool UploadSurfaceData(const uint8_t* bytes, size_t count);
    bool ReadSurfaceData(std::vector<uint8_t>& out);
    void ReleaseDeviceTexture();
    // All -1 without a base.
    GTexelColor GetPixel(uint32_t x, uint32_t y);
    void DecodeToScratch();

    // Empty while not loaded.
    std::shared_ptr<GTextureBase2D> base;
    // Set from the unit-texture setting for unit textures; nothing here reads it.
    uint32_t MaxBytes = 4194304;

private:
    // Its reference keeps the wrapped surface's texture alive, so while the wrapper's surface is set
    // no other surface can have that address; a reset empties it.
    std::shared_ptr<GSurface> surfaceWrapper_;
};
