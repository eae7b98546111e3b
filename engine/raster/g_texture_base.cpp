// GTextureBase2D: construction, level allocation, device texture creation and upload, locks, and the
// surface copies of render targets.
#include "raster/g_texture_base.h"

#include "base/engine_log.h"
#include "d3d9/d3d9.h"
#include "raster/d3d_error_name.h"
#include "raster/dds_file.h"
#include "raster/raster_guard.h"
#include "raster/render_thread.h"
#include "raster/texture_alpha.h"
#include "stx/abstract_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Atomic because the destructor subtracts from it on whichever thread drops the last reference.
std::atomic<uint32_t> textureMemoryUsed{0};

// Narrowed to 32 bits. The sizes do not change after construction, so each texture later subtracts
// exactly what it added, and the two cancel even if the total wraps.
uint32_t SumOf(const std::vector<uint32_t>& sizes) {
    return static_cast<uint32_t>(TextureLevelBytes(sizes));
}

// Compressed and ARGB data is scanned for its alpha; L8 has none, and a format not listed counts
// as having it.
bool ComputeHasAlpha(D3DFORMAT format, const uint8_t* data, uint32_t size) {
    switch (format) {
    case D3DFMT_DXT1:
        return HasAlphaDXT1(data, size);
    case D3DFMT_DXT3:
        return HasAlphaDXT3(data, size);
    case D3DFMT_DXT5:
        return HasAlphaDXT5(data, size);
    case D3DFMT_A8R8G8B8:
        return HasAlphaARGB(data, size);
    case D3DFMT_L8:
        return false;
    default:
        return true;
    }
}

// Copies rows of rowBytes between buffers whose rows lie their pitch apart (packed memory or a
// locked device surface).
void CopyRows(uint8_t* to, size_t toPitch, const uint8_t* from, size_t fromPitch, size_t rowBytes,
              uint32_t rows) {
    // Bytes between the end of a row and the pitch are left untouched. With 12-byte rows and a
    // pitch of 16, row 1 starts at byte 16 and bytes 12 to 15 keep their content.
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(to + row * toPitch, from + row * fromPitch, rowBytes);
}

} // namespace

uint32_t TextureMemoryUsed() {
    return textureMemoryUsed.load();
}

// One buffer for the whole program, without a lock: callers get a reference to it, so a later
// decode changes what they see.
std::vector<uint32_t>& TextureScratch() {
    static std::vector<uint32_t> scratch;
    return scratch;
}

void ReleaseTextureLock(const GTextureLock& lock) {
    // A failed lock and a lock on the system copy both have no texture. They return before the
    // thread check, so any thread may pass them.
    if (!lock.texture) return;
    RasterCheckRenderThread();
    lock.texture->UnlockRect(lock.level);
}

GTextureBase2D::GTextureBase2D(const std::shared_ptr<stx::abstract_reader>& stream, const DDS& header)
    : width_(header.width), height_(header.height), levelCount_(DDSLevelCount(header)),
      format_(DDSTextureFormat(header)) {
    AllocateLevels();
    // If the stream ends early, the exception leaves the constructor and the destructor does not
    // run; the buffers free themselves and no device texture exists yet.
    for (size_t level = 0; level < levelSizes_.size(); ++level)
        stream->read(levelBuffers_[level].get(), levelSizes_[level]);
    // Level 0 alone decides for the whole texture; without levels the answer is false.
    hasAlpha_ = !levelSizes_.empty() && ComputeHasAlpha(format_, levelBuffers_[0].get(), levelSizes_[0]);
    CheckGuards();
}

// AllocateLevels is not called, so levelSizes_ stays empty. That keeps render targets out of the
// memory count and makes GetDeviceTexture skip the upload.
GTextureBase2D::GTextureBase2D(uint32_t width, uint32_t height, D3DFORMAT format)
    : width_(width), height_(height), usage_(D3DUSAGE_RENDERTARGET), pool_(D3DPOOL_DEFAULT), format_(format) {
}

// The new buffer is not cleared, so its texels are indeterminate until the caller writes them.
GTextureBase2D::GTextureBase2D(uint32_t width, uint32_t height) : width_(width), height_(height) {
    AllocateLevels();
}

GTextureBase2D::GTextureBase2D(D3DCOLOR colour) : width_(2), height_(2), hasAlpha_(false) {
    AllocateLevels();
    // Four texels at byte offsets 0, 4, 8 and 12. hasAlpha_ is false whatever alpha the colour
    // carries.
    for (uint32_t texel = 0; texel < 4; ++texel)
        std::memcpy(levelBuffers_[0].get() + texel * 4, &colour, 4);
}

GTextureBase2D::~GTextureBase2D() {
    CheckGuards();
    if (deviceTexture_) {
        deviceTexture_->Release();
        // Only a texture that reached the device was counted, so the subtraction belongs inside
        // this branch.
        if (!levelSizes_.empty()) textureMemoryUsed -= SumOf(levelSizes_);
    }
}

void GTextureBase2D::AllocateLevels() {
    levelSizes_ = TextureLevelSizes(format_, width_, height_, levelCount_);
    // The count follows the sizes actually produced, but never falls to 0, which would make
    // CreateTexture build a full mip chain.
    levelCount_ = static_cast<uint32_t>(std::max<size_t>(levelSizes_.size(), 1));
    levelBuffers_.clear();
    for (uint32_t size : levelSizes_) {
        std::shared_ptr<uint8_t[]> buffer(new uint8_t[size_t{size} + RasterGuardBytes]);
        // The guard sits directly behind the level's last byte, so a write past the end changes it
        // and the next check notices.
        RasterWriteGuard(buffer.get() + size);
        levelBuffers_.push_back(std::move(buffer));
    }
}

// Buffers and sizes share their index. After the upload there are no buffers left, and the check
// does nothing.
void GTextureBase2D::CheckGuards() const {
    for (size_t level = 0; level < levelBuffers_.size(); ++level)
        RasterCheckGuard(levelBuffers_[level].get() + levelSizes_[level], "a texture level");
}

IDirect3DTexture9* GTextureBase2D::GetDeviceTexture(IDirect3DDevice9* device) {
    RasterCheckRenderThread();
    // An existing texture is returned before the device is looked at, so a null device matters
    // only when one has to be created.
    if (deviceTexture_) return deviceTexture_;
    if (!device) return nullptr;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT result =
        device->CreateTexture(width_, height_, levelCount_, usage_, format_, pool_, &texture, nullptr);
    // Counted before the result is checked, so that the failure message includes the bytes this
    // attempt asked for.
    if (!levelSizes_.empty()) textureMemoryUsed += SumOf(levelSizes_);
    if (FAILED(result) || !texture) {
        engine_log << "Failed: CreateTexture(" << width_ << "," << height_ << "," << levelCount_ << ","
                   << usage_ << "," << static_cast<uint32_t>(format_) << "," << static_cast<uint32_t>(pool_)
                   << ") with " << D3DErrorName(result) << " texture memory used " << TextureMemoryUsed()
                   << std::endl;
        // The next use tries again and counts again; take back what this attempt counted.
        if (!levelSizes_.empty()) textureMemoryUsed -= SumOf(levelSizes_);
        return nullptr;
    }
    deviceTexture_ = texture;
    if (!levelBuffers_.empty()) UploadLevels();
    return deviceTexture_;
}

// Runs once, straight after creation: it fills the device levels from the system copy and then
// drops that copy.
void GTextureBase2D::UploadLevels() {
    const bool blocks = format_ == D3DFMT_DXT1 || format_ == D3DFMT_DXT3 || format_ == D3DFMT_DXT5;
    const uint32_t texelBytes = format_ == D3DFMT_L8 ? 1 : 4;
    uint32_t width = width_;
    uint32_t height = height_;
    const uint32_t deviceLevels = deviceTexture_->GetLevelCount();
    for (uint32_t level = 0; level < levelSizes_.size() && level < deviceLevels; ++level) {
        RasterCheckGuard(levelBuffers_[level].get() + levelSizes_[level], "a texture level");
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(deviceTexture_->LockRect(level, &locked, nullptr, 0))) {
            const uint8_t* source = levelBuffers_[level].get();
            D3DSURFACE_DESC desc{};
            deviceTexture_->GetLevelDesc(level, &desc);
            if (blocks) {
                // The device level holds whole blocks; never copy more than either side has.
                const uint64_t deviceBytes =
                    uint64_t{static_cast<uint32_t>(locked.Pitch)} * ((desc.Height + 3) / 4);
                // A block row covers four texel rows, so a height of 6 gives (6 + 3) / 4 = 2 block
                // rows; with a pitch of 16 the device side has 32 bytes.
                std::memcpy(locked.pBits, source, std::min<uint64_t>(levelSizes_[level], deviceBytes));
            } else {
                // Rows are packed in memory, pitch apart on the device; a level stored smaller than
                // its rows (sizes never drop below the format's minimum) copies what it has.
                const uint32_t rowBytes = std::min(width, desc.Width) * texelBytes;
                // For a 5 x 3 A8R8G8B8 level of 60 bytes, a row is 20 bytes and 60 / 20 allows 3
                // rows. The test on rowBytes avoids a division by zero.
                const uint32_t rows =
                    std::min({height, desc.Height, rowBytes ? levelSizes_[level] / rowBytes : 0});
                CopyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, source, rowBytes, rowBytes, rows);
            }
            deviceTexture_->UnlockRect(level);
        }
        // Each side halves but stops at 1, as mip levels do: 8 x 2 is followed by 4 x 1, 2 x 1 and
        // 1 x 1.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    // From here on locks go to the device texture and LevelData gives null. levelSizes_ stays,
    // because the memory count needs it on release.
    levelBuffers_.clear();
}

void GTextureBase2D::ReleaseDeviceTexture() {
    // Managed textures are skipped: Direct3D restores them after a reset, and their system copy is
    // gone since the upload, so they could not be filled again.
    if (pool_ != D3DPOOL_DEFAULT || !deviceTexture_) return;
    RasterCheckRenderThread();
    deviceTexture_->Release();
    deviceTexture_ = nullptr;
    if (!levelSizes_.empty()) textureMemoryUsed -= SumOf(levelSizes_);
}

void GTextureBase2D::SetSize(uint32_t width, uint32_t height) {
    // The recorded size must match an existing device texture, so a render target has to be
    // released before it can be resized.
    if (deviceTexture_ || pool_ != D3DPOOL_DEFAULT) return;
    width_ = width;
    height_ = height;
}

GTextureLock GTextureBase2D::Lock() {
    return LockWith(0);
}

GTextureLock GTextureBase2D::LockReadOnly() {
    // The flag reaches only a device lock; it tells Direct3D the texels will not change, so a
    // managed texture is not marked for another upload.
    return LockWith(D3DLOCK_READONLY);
}

GTextureLock GTextureBase2D::LockWith(DWORD flags) {
    if (deviceTexture_) {
        RasterCheckRenderThread();
        D3DLOCKED_RECT locked{};
        // Direct3D refuses to lock an ordinary default-pool texture, so a render target gets the
        // empty lock here.
        if (FAILED(deviceTexture_->LockRect(0, &locked, nullptr, flags))) return {};
        return {deviceTexture_, locked.pBits, width_, height_, 0, static_cast<uint32_t>(locked.Pitch)};
    }
    if (levelBuffers_.empty()) return {};
    uint32_t pitch = 0;
    switch (format_) {
    case D3DFMT_A8R8G8B8:
        pitch = width_ * 4;
        break;
    case D3DFMT_L8:
        pitch = width_;
        break;
    case D3DFMT_DXT1:
        // Block formats give the bytes of one row of 4 x 4 blocks, not of texels: a width of 64
        // makes 16 blocks, so 128 bytes for DXT1 and 256 for DXT3 or DXT5.
        pitch = (width_ / 4) * 8;
        break;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        pitch = (width_ / 4) * 16;
        break;
    default:
        return {};
    }
    return {nullptr, levelBuffers_[0].get(), width_, height_, 0, pitch};
}

IDirect3DSurface9* GTextureBase2D::GetSurface(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = GetDeviceTexture(device);
    IDirect3DSurface9* surface = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &surface))) return nullptr;
    return surface;
}

// Zero means the texture cannot be copied, and both copy methods then stop before touching the
// device.
uint32_t GTextureBase2D::CopyableBytesPerTexel() const {
    if (pool_ != D3DPOOL_DEFAULT) return 0;
    if (format_ == D3DFMT_A8R8G8B8) return 4;
    if (format_ == D3DFMT_R5G6B5 || format_ == D3DFMT_A1R5G5B5) return 2;
    return 0;
}

// On true the caller owns a reference to both surfaces and must release them; on false it must use
// neither pointer.
bool GTextureBase2D::PrepareSurfaceCopy(IDirect3DDevice9* device, IDirect3DSurface9*& level,
                                        IDirect3DSurface9*& plain) {
    level = GetSurface(device);
    plain = nullptr;
    if (!level) return false;
    D3DSURFACE_DESC desc{};
    // UpdateSurface and GetRenderTargetData do not convert or stretch, so both surfaces need this
    // exact format and size.
    if (FAILED(level->GetDesc(&desc)) || desc.Format != format_ || desc.Width != width_ ||
        desc.Height != height_) {
        level->Release();
        return false;
    }
    if (FAILED(device->CreateOffscreenPlainSurface(width_, height_, format_, D3DPOOL_SYSTEMMEM, &plain,
                                                   nullptr)) ||
        !plain) {
        engine_log << "CreateOffscreenPlainSurface failed with parameters (" << width_ << "," << height_
                   << "," << static_cast<uint32_t>(format_) << "," << 2 << ",outprt,0,0)" << std::endl;
        level->Release();
        plain = nullptr;
        return false;
    }
    return true;
}

bool GTextureBase2D::UploadSurfaceData(IDirect3DDevice9* device, const uint8_t* bytes, size_t count) {
    const uint32_t texelBytes = CopyableBytesPerTexel();
    // The count must match exactly: a 4 x 4 R5G6B5 texture takes 32 bytes. The product is formed
    // in 64 bits so that large sizes cannot wrap.
    if (texelBytes == 0 || !bytes || count != uint64_t{width_} * height_ * texelBytes) return false;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* plain = nullptr;
    if (!PrepareSurfaceCopy(device, level, plain)) return false;
    bool copied = false;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(plain->LockRect(&locked, nullptr, 0))) {
        const size_t rowBytes = size_t{width_} * texelBytes;
        CopyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, bytes, rowBytes, rowBytes, height_);
        plain->UnlockRect();
        const POINT origin{0, 0};
        // Comes after the unlock, since Direct3D does not copy from a locked surface. The null
        // rectangle takes the whole source.
        copied = SUCCEEDED(device->UpdateSurface(plain, nullptr, level, &origin));
    }
    plain->Release();
    level->Release();
    return copied;
}

bool GTextureBase2D::ReadSurfaceData(IDirect3DDevice9* device, std::vector<uint8_t>& out) {
    const uint32_t texelBytes = CopyableBytesPerTexel();
    if (texelBytes == 0) return false;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* plain = nullptr;
    if (!PrepareSurfaceCopy(device, level, plain)) return false;
    bool copied = false;
    D3DLOCKED_RECT locked{};
    // The texels are first copied to system memory, because the render target itself cannot be
    // locked. If either step fails, out keeps its old content.
    if (SUCCEEDED(device->GetRenderTargetData(level, plain)) &&
        SUCCEEDED(plain->LockRect(&locked, nullptr, 0))) {
        const size_t rowBytes = size_t{width_} * texelBytes;
        out.resize(rowBytes * height_);
        // The upload's copy reversed: the device pitch is now on the source side, and out receives
        // tightly packed rows.
        CopyRows(out.data(), rowBytes, static_cast<const uint8_t*>(locked.pBits), locked.Pitch, rowBytes,
                 height_);
        plain->UnlockRect();
        copied = true;
    }
    plain->Release();
    level->Release();
    return copied;
}
