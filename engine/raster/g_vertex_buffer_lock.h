// GVertexBufferLock: access to a range of a vertex or index buffer, unlocking a device buffer when it
// goes away.
#pragma once

#include "d3d9/d3d9_types.h"

class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;

// A null data pointer: the lock failed. At most one device buffer is set; its lock is released by
// the destructor, which must then run on the render thread (bad_thread otherwise). A lock into the
// system copy holds no device buffer and needs nothing.
class GVertexBufferLock {
public:
    GVertexBufferLock() = default;
    GVertexBufferLock(IDirect3DVertexBuffer9* vertexBuffer, IDirect3DIndexBuffer9* indexBuffer, void* data)
        : vertexBuffer_(vertexBuffer), indexBuffer_(indexBuffer), data_(data) {}
    GVertexBufferLock(GVertexBufferLock&& other) noexcept;
    GVertexBufferLock& operator=(GVertexBufferLock&& other) noexcept(false);
    GVertexBufferLock(const GVertexBufferLock&) = delete;
    GVertexBufferLock& operator=(const GVertexBufferLock&) = delete;
    ~GVertexBufferLock() noexcept(false);

    void* Data() const { return data_; }
    bool HoldsDeviceBuffer() const { return vertexBuffer_ || indexBuffer_; }
    // Unlocks now; the lock is empty afterwards.
    void Release();

private:
    IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
    void* data_ = nullptr;
};

// A range of a device buffer, locked on the render thread (bad_thread elsewhere); the failed lock
// when the device refuses.
GVertexBufferLock LockDeviceBuffer(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, DWORD flags);
GVertexBufferLock LockDeviceBuffer(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, DWORD flags);
