// The stand-in device's empty frame (a clear of colour, depth and stencil, then Present) and its
// full-surface copies, each against a plain memset / memcpy of the same bytes in the same run.
#include "d3d9/d3d9.h"
#include "support/bench_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times three operations of a Direct3D 9 device at several screen sizes and in two formats, and
// sets them beside plain memory work on equally large buffers. The main function registers the
// cases and notes which reference belongs to which device case, then runs them and looks both up
// by name to print ratios. A device case builds its own Device before its timed loop and drops it
// afterwards, so setup stays out of the times.
struct Size {
    UINT width, height;
};
constexpr Size sizes[] = {{1024, 768}, {1280, 1024}, {1920, 1080}};
constexpr D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};

std::string SizeName(Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}
// Knows just the two entries of the formats table; another format added there would be labelled
// X8R8G8B8 and share its benchmark names.
const char* FormatName(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 ? "A8R8G8B8" : "X8R8G8B8";
}

// A windowed device whose screen is the back buffer's size, so Present copies every pixel once.
class Device {
public:
    Device(Size size, D3DFORMAT format) {
        // The adapter is global state that outlives a Device, so it is reset here and again in the
        // destructor. Two Devices must not overlap, since the second would reset the adapter under
        // the first.
        D3D9ResetAdapter();
        D3D9Adapter().desktop.Width = size.width;
        // The desktop size has to be in place before the device is created, as it gives the screen
        // that Present copies to.
        D3D9Adapter().desktop.Height = size.height;
        D3D9Adapter().displayFormats.push_back(D3DFMT_A8R8G8B8);
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = D3D9WindowedParameters(size.width, size.height, format);
        if (!direct3d_ ||
            FAILED(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(uintptr_t{1}), 0,
                                           &parameters, &device_)))
            std::abort();
        // The recorder is not what is measured here.
        device_->SetCallRecording(false);
    }
    ~Device() {
        // Runs before the adapter reset, so the device and its parent interface are gone by the
        // time the state they were created from changes.
        device_->Release();
        direct3d_->Release();
        D3D9ResetAdapter();
    }
    IDirect3DDevice9* operator->() const { return device_; }

private:
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

// Both formats take 4 bytes a pixel, so 1024 x 768 gives 3,145,728 bytes. The width is widened to
// size_t first, which keeps the whole product in that type.
size_t Bytes(Size size) {
    return size_t{size.width} * size.height * 4;
}

// Call this after the timed loop, when the iteration count is final; the bytes are those of a
// single iteration.
void SetBytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void EmptyFrame(benchmark::State& state, Size size, D3DFORMAT format) {
    Device device(size, format);
    DWORD colour = 0xFF203040u;
    for (auto _ : state) {
        // The colour moves on by one each frame, so no clear repeats the value already in the
        // buffer.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour++, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Three surfaces' worth: colour, depth with stencil, and the copy to the screen. At 1024 x 768
    // that is 9,437,184 bytes a frame, the same count MemoryFrame reports.
    SetBytes(state, 3 * Bytes(size));
}

// The same bytes as a frame: colour and depth set, the back buffer copied to the screen.
void MemoryFrame(benchmark::State& state, Size size) {
    // Filling the buffers here touches their pages before timing starts, so the first iteration
    // doesn't pay for mapping them.
    std::vector<uint8_t> colour(Bytes(size), 1), depth(Bytes(size), 1), screen(Bytes(size), 1);
    int value = 0;
    for (auto _ : state) {
        std::memset(colour.data(), ++value, colour.size());
        std::memset(depth.data(), 0xFF, depth.size());
        std::memcpy(screen.data(), colour.data(), screen.size());
        // These two calls make the compiler treat the buffers as read, or it could drop writes
        // whose result is never used.
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, 3 * Bytes(size));
}

void RenderTargetDownload(benchmark::State& state, Size size, D3DFORMAT format) {
    Device device(size, format);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system memory target with the size and format of the render
    // target, hence the matching arguments.
    device->CreateOffscreenPlainSurface(size.width, size.height, format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    for (auto _ : state)
        device->GetRenderTargetData(device->ImplicitBackBuffer(), copy);
    copy->Release();
    SetBytes(state, Bytes(size));
}

void SurfaceUpload(benchmark::State& state, Size size, D3DFORMAT format) {
    Device device(size, format);
    IDirect3DSurface9* upload = nullptr;
    // UpdateSurface copies from system memory to the default pool without converting, so the
    // upload surface takes the back buffer's format.
    device->CreateOffscreenPlainSurface(size.width, size.height, format, D3DPOOL_SYSTEMMEM, &upload, nullptr);
    // Uses the pitch instead of width times 4, since a row may be longer than its pixels.
    std::memset(upload->Bits(), 0x5A, size_t{upload->Pitch()} * size.height);
    for (auto _ : state)
        device->UpdateSurface(upload, nullptr, device->ImplicitBackBuffer(), nullptr);
    upload->Release();
    SetBytes(state, Bytes(size));
}

void MemoryCopy(benchmark::State& state, Size size) {
    std::vector<uint8_t> source(Bytes(size), 0x5A), destination(Bytes(size), 1);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, Bytes(size));
}

} // namespace

int main(int argc, char** argv) {
    // Holds names instead of results, because the pairs are collected before anything has run.
    struct Pair {
        std::string name, reference;
    };
    std::vector<Pair> pairs;
    auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)->Unit(benchmark::kMillisecond);
    };
    // The memory references don't depend on the format, so one of each per size serves both
    // formats. EmptyFrame/A8R8G8B8/1024x768, for example, is compared with MemoryFrame/1024x768.
    for (const Size size : sizes) {
        const std::string at = SizeName(size);
        add("MemoryFrame/" + at, [size](benchmark::State& s) { MemoryFrame(s, size); });
        add("MemoryCopy/" + at, [size](benchmark::State& s) { MemoryCopy(s, size); });
        for (const D3DFORMAT format : formats) {
            const std::string suffix = std::string("/") + FormatName(format) + "/" + at;
            // The lambdas capture by value because they run after these loops have ended and the
            // loop variables are gone.
            add("EmptyFrame" + suffix, [size, format](benchmark::State& s) { EmptyFrame(s, size, format); });
            add("RenderTargetDownload" + suffix,
                [size, format](benchmark::State& s) { RenderTargetDownload(s, size, format); });
            add("SurfaceUpload" + suffix,
                [size, format](benchmark::State& s) { SurfaceUpload(s, size, format); });
            pairs.push_back({"EmptyFrame" + suffix, "MemoryFrame/" + at});
            pairs.push_back({"RenderTargetDownload" + suffix, "MemoryCopy/" + at});
            pairs.push_back({"SurfaceUpload" + suffix, "MemoryCopy/" + at});
        }
    }
    benchmark::Initialize(&argc, argv);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-40s %27s %27s\n", "", "processor time (ratio)", "wall time (ratio)");
    for (const Pair& pair : pairs) {
        const BenchRunTimes* time = reporter.Find(pair.name);
        const BenchRunTimes* reference = reporter.Find(pair.reference);
        // A command-line filter can leave out either half of a pair, and a zero time can't be
        // divided by; such pairs print no line.
        if (!time || !reference || reference->cpu <= 0 || reference->real <= 0) continue;
        const BenchRunTimes& t = *time;
        const BenchRunTimes& r = *reference;
        // The times are in seconds, so 1e3 turns them into milliseconds. A ratio above 1 means the
        // device took longer than plain memory work.
        std::printf("%-40s %8.3f ms / %6.3f (%5.2f x) %8.3f ms / %6.3f (%5.2f x)  vs %s\n", pair.name.c_str(),
                    t.cpu * 1e3, r.cpu * 1e3, t.cpu / r.cpu, t.real * 1e3, r.real * 1e3, t.real / r.real,
                    pair.reference.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
