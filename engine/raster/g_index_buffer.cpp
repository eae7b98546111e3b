// Index buffers: the guarded system copy, locks of the first indices and the device buffer.
#include "raster/g_index_buffer.h"

#include "base/engine_log.h"
#include "d3d9/d3d9.h"
#include "raster/device_buffer_fill.h"
#include "raster/raster_guard.h"
#include "raster/render_thread.h"

#include <cstring>

namespace {
// Keeps 16-bit indices in system memory and copies them into a Direct3D buffer when
// GetDeviceBuffer is first called with a device. Until then Lock hands out the system copy,
// afterwards the device buffer. A guard behind the last index is written at construction and
// checked before the upload and at destruction.
constexpr uint32_t IndexBytes = 2;
// The guard is two 16-bit values; the byte count must fit a 32-bit device length.
constexpr uint32_t MaxIndices = (UINT32_MAX - RasterGuardBytes) / IndexBytes;

uint8_t* GuardOf(const GIndexBuffer& buffer) {
    // The addition is in 16-bit elements, before the cast: for 6 indices the guard starts at byte
    // 12. The caller makes sure that systemCopy exists.
    return reinterpret_cast<uint8_t*>(buffer.systemCopy.get() + buffer.indexCount);
}
} // namespace

GIndexBuffer::GIndexBuffer(uint32_t indexCount)
    : capacity(indexCount <= MaxIndices ? indexCount + 2 : 0),
      indexCount(indexCount <= MaxIndices ? indexCount : 0) {
    // Only a refused size gives capacity 0, as even an empty buffer has 2 for the guard. A refused
    // buffer keeps indexCount 0 and no system copy, so later locks come back empty and
    // GetDeviceBuffer returns null.
    if (capacity == 0) {
        engine_log << "Raster Error index buffer of " << indexCount << " indices too large" << std::endl;
        return;
    }
    systemCopy.reset(new uint16_t[capacity]);
    RasterWriteGuard(GuardOf(*this));
}

GIndexBuffer::~GIndexBuffer() noexcept(false) {
    if (systemCopy) RasterCheckGuard(GuardOf(*this), "an index buffer");
    if (deviceBuffer) {
        RasterCheckRenderThread();
        deviceBuffer->Release();
    }
}

GVertexBufferLock GIndexBuffer::Lock(uint32_t count) {
    if (count > indexCount) return {};
    if (deviceBuffer) return LockDeviceBuffer(deviceBuffer, 0, count * IndexBytes, 0);
    if (!systemCopy) return {};
    return {nullptr, nullptr, systemCopy.get()};
}

GVertexBufferLock GIndexBuffer::LockReadOnly(uint32_t count) {
    if (count > indexCount) return {};
    if (systemCopy) return {nullptr, nullptr, systemCopy.get()};
    if (!deviceBuffer) return {};
    return LockDeviceBuffer(deviceBuffer, 0, count * IndexBytes, D3DLOCK_READONLY);
}

IDirect3DIndexBuffer9* GIndexBuffer::GetDeviceBuffer(IDirect3DDevice9* device) {
    if (deviceBuffer) return deviceBuffer;
    RasterCheckRenderThread();
    if (!device || !systemCopy) return nullptr;
    const uint32_t length = indexCount * IndexBytes;
    // Checked before anything is created: a damaged guard ends the process.
    RasterCheckGuard(GuardOf(*this), "an index buffer");
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateIndexBuffer(length, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr)) ||
        !buffer) {
        engine_log << "Raster Error CreateIndexBuffer Failed" << std::endl;
        return nullptr;
    }
    RasterFillDeviceBuffer(buffer, systemCopy.get(), length);
    // Stored only once filled, so after a failed creation the next call tries again.
    deviceBuffer = buffer;
    return deviceBuffer;
}
