// A stand-in device for the fuzz targets: an X8R8G8B8 back buffer with a D24S8 depth surface, drawn by
// a software rasteriser of its own as in the game (so QM_FRAME_TAPE can put the tape recorder in front
// of it). The adapter is reset when it goes.
#pragma once

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_adapter.h"

#include <cstdint>

class FuzzDevice {
public:
    FuzzDevice(UINT width, UINT height, unsigned threads,
               UINT textureMemory = D3D9DefaultAdapter().availableTextureMemory) {
        D3D9ResetAdapter();
        D3D9Adapter().rasterise = true;
        D3D9Adapter().rasterThreads = threads;
        D3D9Adapter().availableTextureMemory = textureMemory;
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = D3D9WindowedParameters(width, height);
        if (direct3d_ &&
            direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t{0x2000}),
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device_) != D3D_OK)
            device_ = nullptr;
    }
    ~FuzzDevice() {
        if (device_) device_->Release();
        if (direct3d_) direct3d_->Release();
        D3D9ResetAdapter();
    }
    FuzzDevice(const FuzzDevice&) = delete;
    FuzzDevice& operator=(const FuzzDevice&) = delete;

    // Null when it could not be made.
    IDirect3DDevice9* Get() const { return device_; }

private:
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};
