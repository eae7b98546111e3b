// The process-wide adapter description and its capable default.
#include "d3d9/d3d9_adapter.h"

#include "d3d9/d3d9_device.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Describes a capable Direct3D 9 adapter and keeps one changeable copy of that description for the
// whole process. The copy is built from the defaults at first use, D3D9Adapter hands out a
// reference to it, and D3D9ResetAdapter overwrites it in place, so references already held see the
// defaults again. The environment is read whenever defaults are built, so a changed
// QM_DESKTOP_SIZE reaches the shared copy only on a reset. Capabilities start zeroed, and whatever
// is not set here is reported as absent.
D3DCAPS9 CapableAdapterCaps() {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps = D3DCAPS_READ_SCANLINE;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps.CursorCaps = D3DCURSORCAPS_COLOR;
    // A pure device relies on hardware vertex processing, so its bit belongs with the hardware
    // transform and lighting bit.
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                   D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_MIPMAPLODBIAS |
                      D3DPRASTERCAPS_SCISSORTEST;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP |
                       D3DPTEXTURECAPS_PERSPECTIVE;
    // One filter set serves plain, cube and volume textures; a change here alters all three.
    caps.TextureFilterCaps = caps.CubeTextureFilterCaps = caps.VolumeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = caps.VolumeTextureAddressCaps = 0x3F;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
    caps.MaxVolumeExtent = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 8192;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = caps.GuardBandTop = -1e8f;
    caps.GuardBandRight = caps.GuardBandBottom = 1e8f;
    caps.StencilCaps = 0xFF;
    caps.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    caps.TextureOpCaps = 0x03FFFFFF;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    // Zero rules out indexed vertex blending, although up to four matrices can still be blended by
    // weight.
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 256.0f;
    caps.MaxPrimitiveCount = 0x555555;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    // The macro packs the version so that larger means newer: 3.0 is 0xFFFE0300, which passes a
    // check for at least 2.0.
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.PixelShader1xMaxValue = 65504.0f;
    caps.DeclTypes = 0x3FF;
    caps.NumSimultaneousRTs = 4;
    return caps;
}

D3D9AdapterConfig& Storage() {
    // Being local to the function, the object is built on the first call, so code running during
    // static initialisation can use it too.
    static D3D9AdapterConfig adapter = D3D9DefaultAdapter();
    return adapter;
}

} // namespace

D3D9AdapterConfig D3D9DefaultAdapter() {
    D3D9AdapterConfig adapter;
    adapter.caps = CapableAdapterCaps();
    // Set before the environment is looked at, so a missing or refused QM_DESKTOP_SIZE leaves this
    // desktop in place.
    adapter.desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    // QM_DESKTOP_SIZE=<width>x<height> gives another desktop (a windowed game's back buffer has its size).
    if (const char* size = std::getenv("QM_DESKTOP_SIZE")) {
        unsigned width = 0, height = 0;
        char end = 0;
        // The trailing %c catches leftover text: "1600x900" converts two fields and is accepted,
        // while "1600x900p" converts three and is refused. Both sides must lie between 64 and 8192
        // inclusive, or the whole value is ignored.
        if (std::sscanf(size, "%ux%u%c", &width, &height, &end) == 2 && width >= 64 && height >= 64 &&
            width <= 8192 && height <= 8192)
            adapter.desktop = {width, height, 60, D3DFMT_X8R8G8B8};
    }
    // This list does not follow the desktop: QM_DESKTOP_SIZE=1920x1080 adds no such mode. 1024x768
    // appears twice because the refresh rate makes it a separate mode.
    adapter.modes = {
        {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
        {1024, 768, 60, D3DFMT_X8R8G8B8},  {1024, 768, 75, D3DFMT_X8R8G8B8},
        {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1600, 900, 60, D3DFMT_X8R8G8B8},
        {1600, 1200, 60, D3DFMT_X8R8G8B8},
    };
    adapter.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    adapter.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,       D3DFMT_A1R5G5B5,
                              D3DFMT_L8,       D3DFMT_DXT1,     D3DFMT_DXT3,         D3DFMT_DXT5,
                              D3DFMT_R32F,     D3DFMT_G16R16F,  D3DFMT_A16B16G16R16F};
    // D3D9WindowedParameters asks for D24S8, so removing it here would leave those parameters
    // naming an unlisted depth format.
    adapter.depthFormats = {D3DFMT_D24S8, D3DFMT_D16};
    return adapter;
}

// Changes made through the reference last until D3D9ResetAdapter, so a test that alters the
// adapter affects later ones unless it resets.
D3D9AdapterConfig& D3D9Adapter() {
    return Storage();
}

void D3D9ResetAdapter() {
    Storage() = D3D9DefaultAdapter();
}

D3DPRESENT_PARAMETERS D3D9WindowedParameters(UINT width, UINT height, D3DFORMAT backBufferFormat) {
    // Fields not set below stay zero, which means no multisampling, the default presentation
    // interval and no device window of its own.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.BackBufferCount = 1;
    // Back buffer contents are undefined after a present with this swap effect, so a frame cannot
    // build on the previous one.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = backBufferFormat;
    return parameters;
}
