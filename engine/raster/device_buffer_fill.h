// Filling a new device vertex or index buffer from its system copy.
#pragma once

#include "d3d9/d3d9.h"

#include <cstdint>
#include <cstring>

// A failed lock leaves the buffer as created: the next draw shows garbage rather than the frame failing.
template <class DeviceBuffer>
void RasterFillDeviceBuffer(DeviceBuffer* buffer, const void* source, uint32_t length) {
    void* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
        std::memcpy(data, source, length);
        buffer->Unlock();
    }
}
