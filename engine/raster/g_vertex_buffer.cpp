// Vertex buffers: the guarded system copy, range locks and the device buffer made on first bind.
#include "raster/g_vertex_buffer.h"

#include "base/engine_log.h"
#include "d3d9/d3d9.h"
#include "raster/d3d_error_name.h"
#include "raster/device_buffer_fill.h"
#include "raster/raster_guard.h"
#include "raster/render_thread.h"
#include "stx/big_allocation.h"

#include <atomic>
#include <cstring>

namespace {
// Holds vertices in system memory, followed by guard bytes, until the first bind copies them into
// a device buffer. Before that, Lock hands out the system copy; afterwards it locks the device
// buffer, while LockReadOnly keeps preferring the system copy. The guard is checked before the
// upload and again at destruction.
std::atomic<uint32_t> nextSerialNumber{1};
// Device lengths are 32-bit; a larger system copy could never be uploaded.
constexpr uint64_t MaxDataBytes = UINT32_MAX - RasterGuardBytes;
} // namespace

GVertexBuffer::GVertexBuffer(uint32_t vertexCount, uint32_t vertexSize)
    : serialNumber(nextSerialNumber++), vertexCount(vertexCount), vertexSize(vertexSize) {
    const uint64_t bytes = uint64_t{vertexCount} * vertexSize;
    // The product is taken in 64 bits: 65536 vertices of 65536 bytes would wrap to 0 in 32 bits
    // and pass. A refused buffer keeps a null system copy, so its locks come back empty.
    if (bytes > MaxDataBytes) {
        engine_log << "Raster Error vertex buffer of " << vertexCount << "x" << vertexSize
                   << " bytes too large" << std::endl;
        return;
    }
    allocatedSize = static_cast<uint32_t>(bytes) + RasterGuardBytes;
    // A terrain's copy runs to megabytes and lives as long as its map: see stx::allocate_big.
    const size_t size = allocatedSize;
    // The deleter captures the size because free_big needs it along with the pointer.
    systemCopy = std::shared_ptr<uint8_t[]>(static_cast<uint8_t*>(stx::allocate_big(size)),
                                            [size](uint8_t* memory) { stx::free_big(memory, size); });
    RasterWriteGuard(systemCopy.get() + bytes);
}

GVertexBuffer::~GVertexBuffer() noexcept(false) {
    // DataBytes multiplies in 32 bits but cannot wrap here, since a system copy exists only if the
    // constructor's size check passed.
    if (systemCopy) RasterCheckGuard(systemCopy.get() + DataBytes(), "a vertex buffer");
    if (deviceBuffer) {
        RasterCheckRenderThread();
        deviceBuffer->Release();
    }
}

GVertexBufferLock GVertexBuffer::Lock(uint32_t first, uint32_t count) {
    // Added in 64 bits so a huge first cannot wrap round. With 100 vertices, first 90 and count 10
    // pass, count 11 fails.
    if (uint64_t{first} + count > vertexCount) return {};
    if (deviceBuffer) return LockDeviceBuffer(deviceBuffer, first * vertexSize, count * vertexSize, 0);
    if (!systemCopy) return {};
    return {nullptr, nullptr, systemCopy.get() + size_t{first} * vertexSize};
}

GVertexBufferLock GVertexBuffer::LockReadOnly(uint32_t count) {
    if (count > vertexCount) return {};
    if (systemCopy) return {nullptr, nullptr, systemCopy.get()};
    if (!deviceBuffer) return {};
    return LockDeviceBuffer(deviceBuffer, 0, count * vertexSize, D3DLOCK_READONLY);
}

IDirect3DVertexBuffer9* GVertexBuffer::GetDeviceBuffer(IDirect3DDevice9* device) {
    RasterCheckRenderThread();
    if (deviceBuffer) return deviceBuffer;
    if (!device || !systemCopy) return nullptr;
    const uint32_t length = DataBytes();
    // Checked before anything is created: a damaged guard ends the process.
    RasterCheckGuard(systemCopy.get() + length, "a vertex buffer");
    IDirect3DVertexBuffer9* buffer = nullptr;
    const HRESULT result = device->CreateVertexBuffer(length, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr);
    if (FAILED(result) || !buffer) {
        engine_log << "Failed: CreateVertexBuffer(" << length << ") with " << D3DErrorName(result)
                   << std::endl;
        return nullptr;
    }
    RasterFillDeviceBuffer(buffer, systemCopy.get(), length);
    // Set only after the fill; from now on Lock writes to the device buffer and no longer reaches
    // the system copy.
    deviceBuffer = buffer;
    return deviceBuffer;
}
