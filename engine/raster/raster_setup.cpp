// Device set-up: capabilities, formats, presentation parameters, device creation and the initial states.
#include "raster/raster_device.h"

#include "base/engine_log.h"
#include "base/process_exit.h"
#include "raster/raster_caps.h"
#include "raster/raster_hooks.h"
#include "raster/raster_platform.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "raster/render_thread.h"

#include <mutex>

namespace {

// Shader versions as the low word of the capability value holds them: major number in the high
// byte, minor in the low one, so they compare as plain numbers.
constexpr DWORD ShaderVersion2 = 0x0200;
constexpr DWORD ShaderVersion3 = 0x0300;

// Both answers must be yes: the adapter offers D24S8 depth surfaces under this display format, and
// can use them with a render target of that format. The display format stands in for the render
// target's too, which holds because both modes give the back buffer the format they test here.
bool DepthFormatUsable(RasterState& r, D3DFORMAT displayFormat) {
    return SUCCEEDED(r.direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat,
                                                   D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8)) &&
           SUCCEEDED(r.direct3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, displayFormat,
                                                        displayFormat, D3DFMT_D24S8));
}

// Needs the window and presentParameters filled in beforehand. It asks for hardware vertex
// processing with no software fallback, so an adapter without it fails here.
HRESULT CreateDevice(RasterState& r) {
    return r.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, r.window,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &r.presentParameters, &r.device);
}

// Unlike RasterFatalMessage it shows no box, just a log line. As it does not return, the code
// after a failed CreateDevice can count on a device.
[[noreturn]] void DeviceCreationFailed() {
    engine_log << "Raster Error Couldn't Create Device" << std::endl;
    EndProcess(0);
}

// The parts of the presentation parameters both modes share.
void FillPresentParameters(RasterState& r, UINT backBufferCount, BOOL windowed, UINT interval) {
    // Size, format and depth format must be settled in the state before this call. The refresh
    // rate is left alone, because full screen may have stored one already.
    D3DPRESENT_PARAMETERS& pp = r.presentParameters;
    pp.BackBufferWidth = r.backBufferWidth;
    pp.BackBufferHeight = r.backBufferHeight;
    pp.BackBufferFormat = r.backBufferFormat;
    pp.BackBufferCount = backBufferCount;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.MultiSampleQuality = 0;
    // With this swap effect the back buffer's contents are undefined after a present, so a frame
    // cannot build on the one before.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = r.window;
    pp.Windowed = windowed;
    // Direct3D makes the depth buffer along with the back buffer and remakes it on a reset, so no
    // code here has to own it.
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = r.depthFormat;
    // Depth contents do not outlast a present either; each frame has to clear them before testing
    // against them.
    pp.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    pp.PresentationInterval = interval;
}

void CreateWindowedDevice(RasterState& r) {
    D3DDISPLAYMODE desktop{};
    r.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    // RasterFatalMessage does not return, so from here on D24S8 is known to work with the desktop
    // format.
    if (!DepthFormatUsable(r, desktop.Format)) RasterFatalMessage("Couldn't Find ZBuffer Format", "Error");
    r.depthFormat = D3DFMT_D24S8;
    // The back buffer is the desktop's size whatever the window's; a smaller window shows its centre.
    r.backBufferWidth = desktop.Width;
    r.backBufferHeight = desktop.Height;
    r.backBufferFormat = desktop.Format;
    r.presentParameters = {};
    // One back buffer, and presents that do not wait for the vertical blank.
    FillPresentParameters(r, 1, TRUE, D3DPRESENT_INTERVAL_IMMEDIATE);
    // Direct3D 9 accepts no other rate for a windowed device.
    r.presentParameters.FullScreen_RefreshRateInHz = 0;
    if (FAILED(CreateDevice(r))) DeviceCreationFailed();
}

void CreateFullScreenDevice(RasterState& r) {
    // In order of preference, 32-bit before 16-bit. An adapter that refuses the first two but
    // takes the third ends with D3DFMT_R5G6B5, and the fourth is not asked about.
    const D3DFORMAT candidates[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    // Marks that nothing was found; the test after the loop relies on it, so a format left from an
    // earlier set-up must not remain.
    r.backBufferFormat = D3DFMT_UNKNOWN;
    for (D3DFORMAT format : candidates)
        if (SUCCEEDED(
                r.direct3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, format, FALSE))) {
            r.backBufferFormat = format;
            break;
        }
    if (r.backBufferFormat == D3DFMT_UNKNOWN) RasterFatalMessage("Couldn't find display mode", "Error");
    if (!DepthFormatUsable(r, r.backBufferFormat)) RasterFatalMessage("Couldn't find zbuffer mode", "Error");
    r.depthFormat = D3DFMT_D24S8;

    D3DDISPLAYMODE desktop{};
    // Read before the device can change the display mode; it is the fallback if the first creation
    // fails.
    r.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    r.presentParameters = {};
    // Width 0 means that no size was requested. Between 1920x1080 (2,073,600 pixels) and 1600x1200
    // (1,920,000) the first is taken, with its refresh rate. A requested size leaves the rate at
    // 0, which lets Direct3D choose.
    if (r.backBufferWidth == 0) {
        const D3DDISPLAYMODE largest = RasterLargestDisplayMode();
        r.backBufferWidth = largest.Width;
        r.backBufferHeight = largest.Height;
        r.presentParameters.FullScreen_RefreshRateInHz = largest.RefreshRate;
    }
    RasterWindow().resizeWindow(r.window, static_cast<int>(r.backBufferWidth),
                                static_cast<int>(r.backBufferHeight));
    engine_log << "Raster Formats Decided BackBuffer=" << static_cast<uint32_t>(r.backBufferFormat)
               << " ZBuffer=" << static_cast<uint32_t>(r.depthFormat) << std::endl;
    // Must follow the size choice above, since it copies the size from the state. Two back
    // buffers, with presents held to the vertical blank.
    FillPresentParameters(r, 2, FALSE, D3DPRESENT_INTERVAL_ONE);
    if (SUCCEEDED(CreateDevice(r))) return;

    engine_log << "Raster CreateDevice failed for supplied settings trying desktop settings" << std::endl;
    // Size goes into the state as well as the parameters, because CheckForRestore later copies it
    // from the state for a reset. The formats stay as chosen above.
    r.backBufferWidth = desktop.Width;
    r.backBufferHeight = desktop.Height;
    r.presentParameters.BackBufferWidth = desktop.Width;
    r.presentParameters.BackBufferHeight = desktop.Height;
    r.presentParameters.FullScreen_RefreshRateInHz = desktop.RefreshRate;
    if (FAILED(CreateDevice(r))) DeviceCreationFailed();
}

// Usage 0 asks about plain sampling, not about rendering to the format. The answer depends on the
// back buffer format, so this is meaningful only after a device creation path has chosen one.
bool TextureFormatSupported(RasterState& r, D3DFORMAT format) {
    return SUCCEEDED(r.direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, r.backBufferFormat, 0,
                                                   D3DRTYPE_TEXTURE, format));
}

void SetInitialStates() {
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } initial[] = {
        {D3DRS_ZENABLE, 1},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_LASTPIXEL, 1},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_DITHERENABLE, 0},
        {D3DRS_ALPHABLENDENABLE, 1},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_CLIPPING, 1},
        {D3DRS_LOCALVIEWER, 0},
        {D3DRS_NORMALIZENORMALS, 0},
        {D3DRS_LIGHTING, 0},
        {D3DRS_POINTSPRITEENABLE, 1},
    };
    // Goes through the cache, so after RasterMarkStatesUnknown each state is read back first, and
    // those that already hold the wanted value cost no set call.
    for (const auto& [state, value] : initial)
        RasterSetRenderState(state, value);
    // Three filters on samplers 0 to 3, twelve states in all; samplers 4 to 7 keep what the device
    // gave them.
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
        for (DWORD sampler = 0; sampler < 4; ++sampler)
            RasterSetSamplerState(sampler, filter, D3DTEXF_LINEAR);
}

} // namespace

void RasterSetUp(HWND window) {
    // Has to come first: the state calls further down check that they run on the render thread.
    RasterSetRenderThread();
    engine_log << "Raster SetUp Begin" << std::endl;
    RasterState& r = Raster();
    r.window = window;
    {
        // Other threads may be queueing wrappers, hence the lock. Clearing the flag reopens the
        // queue after an earlier take-down.
        std::lock_guard<std::mutex> guard(r.pendingSurfaceLock);
        r.surfacesTakenDown = false;
    }
    // RasterReset calls this stored copy, so a hook replaced later does not reach it by itself.
    r.onResolutionChanged = RasterHooks().onResolutionChanged;

    RasterWriteCaps();
    // The high word is a marker, not part of the version: 0xFFFE0300 becomes 0x0300, which passes
    // the test below and selects shader model 0x30.
    const DWORD vertexShaderVersion = r.deviceCaps.VertexShaderVersion & 0xFFFF;
    if (vertexShaderVersion < ShaderVersion2)
        RasterFatalMessage("No support for vertex shader 2.0 found", "Error");
    r.shaderModel = vertexShaderVersion >= ShaderVersion3 ? 0x30 : 0x20;

    if (r.windowed)
        CreateWindowedDevice(r);
    else
        CreateFullScreenDevice(r);
    engine_log << "Raster Entered " << r.backBufferWidth << "x" << r.backBufferHeight << " @"
               << r.presentParameters.FullScreen_RefreshRateInHz << std::endl;

    if (TextureFormatSupported(r, D3DFMT_A16B16G16R16F))
        engine_log << "Raster ShadowMap Format=D3DFMT_A16R16G16B16F" << std::endl;
    else
        engine_log << "Raster ShadowMap Support Not Found" << std::endl;

    // A new device shares nothing with the cached values. Entries still marked known could make
    // SetInitialStates skip a call this device needs.
    RasterMarkStatesUnknown();
    r.device->CreateQuery(D3DQUERYTYPE_EVENT, &r.eventQuery);
    SetInitialStates();

    // All three formats are required; a single missing one turns compressed textures off
    // altogether.
    const bool compressed = TextureFormatSupported(r, D3DFMT_DXT5) &&
                            TextureFormatSupported(r, D3DFMT_DXT3) && TextureFormatSupported(r, D3DFMT_DXT1);
    if (compressed) {
        engine_log << "Raster DXTN Support Found" << std::endl;
        engine_log << "Using Compressed Textures" << std::endl;
    } else {
        engine_log << "Raster DXTN Support Not Found" << std::endl;
    }

    r.textureManager.SetUp(&r, compressed);
    r.meshManager.SetUp(&r);
    r.animationManager.SetUp(&r);

    r.clientWidth = r.backBufferWidth;
    r.clientHeight = r.backBufferHeight;
    // The hooks run last, when the device, its initial states and the managers are ready for what
    // they build.
    RasterCallHook(RasterHooks().createBuiltIns);
    RasterCallHook(RasterHooks().createParticleBatch);
}
