// Releasing buffer locks.
#include "raster/g_vertex_buffer_lock.h"

#include "d3d9/d3d9.h"
#include "raster/render_thread.h"

#include <utility>

// Moves and ends buffer locks so that each device lock is unlocked once. A move empties its
// source, whose destructor then has nothing to unlock. LockDeviceBuffer makes a lock that holds
// its vertex or index buffer, and Release unlocks whichever is set.
GVertexBufferLock::GVertexBufferLock(GVertexBufferLock&& other) noexcept
    : vertexBuffer_(std::exchange(other.vertexBuffer_, nullptr)),
      indexBuffer_(std::exchange(other.indexBuffer_, nullptr)), data_(std::exchange(other.data_, nullptr)) {}

GVertexBufferLock& GVertexBufferLock::operator=(GVertexBufferLock&& other) noexcept(false) {
    if (this != &other) {
        // The lock already held must end first, or overwriting its pointer would leave that buffer
        // locked.
        Release();
        vertexBuffer_ = std::exchange(other.vertexBuffer_, nullptr);
        indexBuffer_ = std::exchange(other.indexBuffer_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

GVertexBufferLock::~GVertexBufferLock() noexcept(false) {
    Release();
}

void GVertexBufferLock::Release() {
    // A system copy lock skips the thread check, so it may end on any thread.
    if (HoldsDeviceBuffer()) {
        RasterCheckRenderThread();
        if (vertexBuffer_) vertexBuffer_->Unlock();
        if (indexBuffer_) indexBuffer_->Unlock();
    }
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
    data_ = nullptr;
}

GVertexBufferLock LockDeviceBuffer(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, DWORD flags) {
    RasterCheckRenderThread();
    void* data = nullptr;
    // A failed lock returns an empty object, so its destructor never unlocks a buffer that was not
    // locked.
    if (FAILED(buffer->Lock(offset, size, &data, flags))) return {};
    return {buffer, nullptr, data};
}

GVertexBufferLock LockDeviceBuffer(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, DWORD flags) {
    RasterCheckRenderThread();
    void* data = nullptr;
    if (FAILED(buffer->Lock(offset, size, &data, flags))) return {};
    return {nullptr, buffer, data};
}
