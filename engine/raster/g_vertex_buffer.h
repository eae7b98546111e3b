// GVertexBuffer: vertices of one size, written into a guarded system copy and put into a managed device
// buffer on the first bind.
#pragma once

#include "raster/g_vertex_buffer_lock.h"

#include <cstdint>
#include <memory>

class IDirect3DDevice9;
class IDirect3DVertexBuffer9;

// Owners create and delete it; the raster layer never shares it. The system copy stays after the
// device buffer exists, so read-only locks see what was written before the first bind.
class GVertexBuffer {
public:
    GVertexBuffer(uint32_t vertexCount, uint32_t vertexSize);
    GVertexBuffer(const GVertexBuffer&) = delete;
    GVertexBuffer& operator=(const GVertexBuffer&) = delete;
    // With a device buffer: render thread only (bad_thread). Checks the guard.
    ~GVertexBuffer() noexcept(false);

    // Writing access to vertices first .. first + count - 1: the device buffer once it exists, else
    // the system copy; a range past the end fails.
    GVertexBufferLock Lock(uint32_t first, uint32_t count);
    GVertexBufferLock Lock() { return Lock(0, vertexCount); }
    // Reading access to the first count vertices, from the system copy whenever there is one.
    GVertexBufferLock LockReadOnly(uint32_t count);
    GVertexBufferLock LockReadOnly() { return LockReadOnly(vertexCount); }
    // Created and filled on first use; null (logged, retried next time) when creation fails.
    IDirect3DVertexBuffer9* GetDeviceBuffer(IDirect3DDevice9* device);
    uint32_t GetStride() const { return vertexSize; }
    IDirect3DVertexBuffer9* DeviceBuffer() const { return deviceBuffer; }

    const uint32_t serialNumber;
    IDirect3DVertexBuffer9* deviceBuffer = nullptr;
    // vertexCount * vertexSize bytes and the guard; empty when that size does not fit in 32 bits.
    std::shared_ptr<uint8_t[]> systemCopy;
    uint32_t allocatedSize = 0;
    const uint32_t vertexCount;
    const uint32_t vertexSize;

private:
    uint32_t DataBytes() const { return vertexCount * vertexSize; }
};
