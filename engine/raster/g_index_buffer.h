// GIndexBuffer: 16-bit indices in a guarded system copy, put into a managed device buffer on the
// first bind.
#pragma once

#include "raster/g_vertex_buffer_lock.h"

#include <cstdint>
#include <memory>

class IDirect3DDevice9;
class IDirect3DIndexBuffer9;

class GIndexBuffer {
public:
    explicit GIndexBuffer(uint32_t indexCount);
    GIndexBuffer(const GIndexBuffer&) = delete;
    GIndexBuffer& operator=(const GIndexBuffer&) = delete;
    // Checks the guard; with a device buffer render thread only (bad_thread).
    ~GIndexBuffer() noexcept(false);

    // The first count indices: writing prefers the device buffer, reading the system copy.
    GVertexBufferLock Lock(uint32_t count);
    GVertexBufferLock LockReadOnly(uint32_t count);
    IDirect3DIndexBuffer9* GetDeviceBuffer(IDirect3DDevice9* device);
    IDirect3DIndexBuffer9* DeviceBuffer() const { return deviceBuffer; }

    IDirect3DIndexBuffer9* deviceBuffer = nullptr;
    // indexCount + 2 values, the last two the guard 0xEDED.
    std::shared_ptr<uint16_t[]> systemCopy;
    const uint32_t capacity;
    const uint32_t indexCount;
};
