// GTexture: DDS loading with its guards, and the operations that pass to the base.
#include "raster/g_texture.h"

#include "base/engine_log.h"
#include "raster/dds_file.h"
#include "raster/g_surface.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"
#include "raster/stream_bytes_left.h"
#include "stx/abstract_stream.h"

#include <cstring>
#include <new>

namespace {

void LogInvalid(const std::string& name) {
    engine_log << "Texture Load Error \"" << name << "\" DDS texture invalid" << std::endl;
}

} // namespace

bool GTexture::Load(std::shared_ptr<stx::abstract_reader> stream) {
    if (!stream) return false;
    base.reset();
    // Every size comes from the file: the header is checked against the stream before anything is
    // allocated, and a stream that still ends early fails this load rather than the frame.
    try {
        if (StreamBytesLeft(*stream) < DDSFileHeaderBytes) {
            LogInvalid(name);
            return false;
        }
        uint8_t bytes[DDSFileHeaderBytes];
        stream->read(bytes, DDSFileHeaderBytes);
        uint32_t magic = 0;
        std::memcpy(&magic, bytes, 4);
        const DDS header = DDSFromBytes(bytes + 4);
        if (magic != DDSMagic || !DDSHeaderValid(header) ||
            DDSLoadProblem(header, StreamBytesLeft(*stream))) {
            LogInvalid(name);
            return false;
        }
        base = std::make_shared<GTextureBase2D>(stream, header);
    } catch (const stx::abstract_reader::past_end_exception&) {
        base.reset();
        LogInvalid(name);
        return false;
    } catch (const std::bad_alloc&) {
        base.reset();
        LogInvalid(name);
        return false;
    }
    return true;
}

void GTexture::SetSize(uint32_t width, uint32_t height) {
    if (!base) return;
    RasterCheckRenderThread();
    base->SetSize(width, height);
}

GTextureLock GTexture::Lock() {
    return base ? base->Lock() : GTextureLock{};
}

std::shared_ptr<GSurface> GTexture::GetSurface() {
    if (!base) {
        surfaceWrapper_.reset();
        return {};
    }
    IDirect3DSurface9* surface = base->GetSurface(Raster().device);
    if (!surface) {
        surfaceWrapper_.reset();
        return {};
    }
    if (surfaceWrapper_ && surfaceWrapper_->surface == surface) {
        surface->Release();
        return surfaceWrapper_;
    }
    surfaceWrapper_ = RasterWrapSurface(surface);
    return surfaceWrapper_;
}

bool GTexture::UploadSurfaceData(const uint8_t* bytes, size_t count) {
    return base && base->UploadSurfaceData(Raster().device, bytes, count);
}

bool GTexture::ReadSurfaceData(std::vector<uint8_t>& out) {
    return base && base->ReadSurfaceData(Raster().device, out);
}

void GTexture::ReleaseDeviceTexture() {
    // The wrapper's reference would keep the device texture alive.
    surfaceWrapper_.reset();
    if (base) base->ReleaseDeviceTexture();
}

GTexelColor GTexture::GetPixel(uint32_t x, uint32_t y) {
    return base ? base->GetPixel(x, y) : GTexelColor{-1.0f, -1.0f, -1.0f, -1.0f};
}

void GTexture::DecodeToScratch() {
    if (base) base->DecodeToScratch();
}
