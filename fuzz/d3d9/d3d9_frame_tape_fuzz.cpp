// Loads a frame tape from whatever a damaged or hostile file holds and, when it loads, draws it again
// with the software rasteriser on a small device. A refused tape must say why.
#include "fuzz_device.h"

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
    // The device takes the size the tape's header names when it is small, so that a
    // well-formed tape reaches its replay.
    uint32_t width = HeaderField(data, size, 8), height = HeaderField(data, size, 12);
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) width = height = 16;

    // A small device: the targets a tape may make are bounded by its texture memory.
    const FuzzDevice owner(width, height, 1 + size % 2, 32u << 20);
    IDirect3DDevice9* device = owner.Get();
    if (!device) std::abort();
    std::string error;
    if (const std::unique_ptr<D3D9FrameTape> tape = D3D9FrameTape::Load(TapePath(), *device, &error)) {
        tape->Replay(*device, *device->OwnRasteriser());
        tape->FlatDraws();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    } else if (error.empty()) {
        // A refused tape always says why.
        std::abort();
    }
    std::remove(TapePath().c_str());
    return 0;
}
