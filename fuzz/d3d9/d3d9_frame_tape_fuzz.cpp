// Loads a frame tape from whatever a damaged or hostile file holds and, when it loads, draws it again
// with the software rasteriser on a small device. A refused tape must say why.
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_rasteriser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// The back buffers it replays on: a tape drawn on a larger one is refused as not fitting.
constexpr uint32_t MaxSide = 64;

std::string& TapePath() {
    static std::string path = "/tmp/fuzz_d3d9_frame_tape_" + std::to_string(getpid()) + ".tape";
    return path;
}

uint32_t HeaderField(const uint8_t* data, size_t size, size_t at) {
    uint32_t value = 0;
    if (size >= at + sizeof value) std::memcpy(&value, data + at, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(TapePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The device takes the size and format the tape's header names when they are small, so that a
    // well-formed tape reaches its replay.
    uint32_t width = HeaderField(data, size, 8), height = HeaderField(data, size, 12);
    const auto format = static_cast<D3DFORMAT>(HeaderField(data, size, 16));
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) width = height = 16;

    D3D9ResetAdapter();
    D3D9Adapter().rasterise = true;
    D3D9Adapter().rasterThreads = 1 + size % 2;
    // A small device: the targets a tape may make are bounded by its texture memory.
    D3D9Adapter().availableTextureMemory = 32u << 20;
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format == D3DFMT_A8R8G8B8 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    IDirect3DDevice9* device = nullptr;
    if (direct3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t{0x2000}),
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device) != D3D_OK)
        std::abort();
    std::string error;
    if (const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(TapePath(), *device, &error)) {
        tape->Replay(*device, *device->OwnRasteriser());
        tape->FlatDraws();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    } else if (error.empty()) {
        // A refused tape always says why.
        std::abort();
    }
    device->Release();
    direct3d->Release();
    D3D9ResetAdapter();
    std::remove(TapePath().c_str());
    return 0;
}
