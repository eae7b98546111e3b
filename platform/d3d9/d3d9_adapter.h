// The stand-in's display adapter: what Direct3D reports about the machine, configurable by tests.
#pragma once

#include "d3d9/d3d9_caps.h"
#include "d3d9/d3d9_types.h"

#include <cstdint>
#include <vector>

class D3D9JobRunner;
class IDirect3DDevice9;

struct D3D9AdapterConfig {
    // False: Direct3DCreate9 returns null, as on a machine without Direct3D 9.
    bool available = true;
    D3DCAPS9 caps{};
    D3DDISPLAYMODE desktop{};
    // Full-screen modes, listed for D3DFMT_X8R8G8B8 in this order.
    std::vector<D3DDISPLAYMODE> modes;
    // Formats CheckDeviceType accepts as display and back-buffer formats.
    std::vector<D3DFORMAT> displayFormats;
    // Formats CheckDeviceFormat accepts for textures and plain surfaces.
    std::vector<D3DFORMAT> textureFormats;
    // Formats CheckDeviceFormat and CheckDepthStencilMatch accept for depth-stencil use.
    std::vector<D3DFORMAT> depthFormats;
    // The next this many CreateDevice calls fail with D3DERR_NOTAVAILABLE.
    uint32_t createDeviceFailures = 0;
    UINT availableTextureMemory = 256u << 20;
    // Polls of an event query that report S_FALSE before it reports completion.
    uint32_t queryBusyPolls = 2;
    // Devices created while this is set (or while the environment has QM_RASTERISE=1) draw with their
    // own software rasteriser (d3d9_rasteriser.h) on rasterThreads threads (0: QM_RASTER_THREADS, else
    // one per processor, at most 8). Off, draws are only recorded.
    bool rasterise = false;
    unsigned rasterThreads = 0;
    // When set, those rasterisers run their jobs on this runner (the application's worker pool,
    // borrowed: it must outlive the devices made while it is set) instead of threads of their own.
    D3D9JobRunner* jobs = nullptr;
};

// A capable adapter: vertex and pixel shaders 3.0, a 1280 x 1024 desktop, the usual formats.
D3D9_API D3D9AdapterConfig D3D9DefaultAdapter();
// The process-wide adapter every Direct3D object answers from.
D3D9_API D3D9AdapterConfig& D3D9Adapter();
// Restores D3D9DefaultAdapter().
D3D9_API void D3D9ResetAdapter();
// The device most recently created (borrowed; null after it is destroyed).
D3D9_API IDirect3DDevice9* D3D9LastDevice();
// The presentation parameters of a windowed device with one back buffer and a 24-bit depth, 8-bit
// stencil surface, as the tools, benchmarks and tests make their devices.
D3D9_API D3DPRESENT_PARAMETERS D3D9WindowedParameters(UINT width, UINT height,
                                                      D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8);

// Completes presentation parameters as device creation and reset do (a zero windowed size takes the
// desktop's) and checks them against the adapter: full-screen sizes must be listed modes, formats
// supported. Internal to the stand-in.
HRESULT D3D9AcceptPresentParameters(D3DPRESENT_PARAMETERS& parameters);
