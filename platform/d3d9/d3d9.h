// The stand-in Direct3D 9 object: the adapter's modes, formats and capabilities, and device creation.
#pragma once

#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_caps.h"
#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_types.h"

// Answers from the process-wide adapter description (d3d9_adapter.h), which tests configure.
class D3D9_API IDirect3D9 : public IUnknown {
public:
    IDirect3D9() = default;

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode);
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed);
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

private:
    ~IDirect3D9() override = default;
};

// Null when the adapter is configured as having no Direct3D 9, or for another SDK version.
extern "C" D3D9_API IDirect3D9* Direct3DCreate9(UINT sdkVersion);
