// The Direct3D object: answers about adapter 0 from the configured adapter, and creates devices.
#include "d3d9/d3d9.h"

#include <algorithm>

namespace {

// Answers capability questions and creates devices from one shared configuration, D3D9Adapter().
// Queries check the adapter number, and the device type where they take one, then look up a list
// or copy a value out. CreateDevice passes a copy of the present parameters through
// D3D9AcceptPresentParameters, which fills in defaults and checks them against the same lists.
// Changing the configuration therefore changes both what is reported and what can be created.
bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// There is a single adapter, number 0, and only the hardware device type is accepted. Reference
// and software types fail as invalid calls, not as unavailable.
bool ValidAdapter(UINT adapter, D3DDEVTYPE type) {
    return adapter == 0 && type == D3DDEVTYPE_HAL;
}

} // namespace

UINT IDirect3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // Modes are listed for X8R8G8B8 only. EnumAdapterModes has the same condition, so a loop from
    // 0 to this count minus 1 succeeds for each index, and other formats give an empty loop.
    if (adapter != 0 || format != D3DFMT_X8R8G8B8) return 0;
    return static_cast<UINT>(D3D9Adapter().modes.size());
}

HRESULT IDirect3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
    const auto& modes = D3D9Adapter().modes;
    if (!mode || adapter != 0 || format != D3DFMT_X8R8G8B8 || index >= modes.size())
        return D3DERR_INVALIDCALL;
    *mode = modes[index];
    return D3D_OK;
}

HRESULT IDirect3D9::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || adapter != 0) return D3DERR_INVALIDCALL;
    *mode = D3D9Adapter().desktop;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    const auto& formats = D3D9Adapter().displayFormats;
    // Display and back buffer formats are looked up in the same list, each on its own; they need
    // not be equal. The windowed flag is ignored.
    return Contains(formats, displayFormat) && Contains(formats, backBufferFormat) ? D3D_OK
                                                                                   : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                                      D3DFORMAT checkFormat) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    const D3D9AdapterConfig& config = D3D9Adapter();
    // Depth-stencil usage alone decides which list is searched. Other usage bits, the resource
    // type and the display format do not affect the answer, so a render target query is answered
    // from the texture formats.
    const auto& formats = (usage & D3DUSAGE_DEPTHSTENCIL) ? config.depthFormats : config.textureFormats;
    return Contains(formats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                           D3DFORMAT depthStencilFormat) {
    if (!ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    return Contains(D3D9Adapter().depthFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (!caps || !ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    *caps = D3D9Adapter().caps;
    return D3D_OK;
}

HRESULT IDirect3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    if (!device || !parameters || !ValidAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // Taken by non-const reference because the failure counter below is counted down in the shared
    // configuration.
    D3D9AdapterConfig& config = D3D9Adapter();
    // Makes the next creations fail on demand: with the counter at 2, two calls return
    // D3DERR_NOTAVAILABLE and the third goes on. Calls refused earlier for bad arguments do not
    // use up a count.
    if (config.createDeviceFailures > 0) {
        --config.createDeviceFailures;
        return D3DERR_NOTAVAILABLE;
    }
    // Works on a copy because the defaults are filled in before the checks finish. The caller's
    // structure is updated only on success, and then holds the size and format actually used.
    D3DPRESENT_PARAMETERS accepted = *parameters;
    if (const HRESULT result = D3D9AcceptPresentParameters(accepted); FAILED(result)) return result;
    *parameters = accepted;
    *device = new IDirect3DDevice9(this, accepted, focusWindow);
    return D3D_OK;
}

// Completes and checks parameters in place. After a failure the structure may already hold
// filled-in defaults, so callers should pass a copy if they need the original.
HRESULT D3D9AcceptPresentParameters(D3DPRESENT_PARAMETERS& parameters) {
    const D3D9AdapterConfig& config = D3D9Adapter();
    if (parameters.Windowed) {
        // Zero fields are filled independently. On a 1920 x 1080 desktop, a request of 800 x 0
        // becomes 800 x 1080.
        if (parameters.BackBufferWidth == 0) parameters.BackBufferWidth = config.desktop.Width;
        if (parameters.BackBufferHeight == 0) parameters.BackBufferHeight = config.desktop.Height;
        if (parameters.BackBufferFormat == D3DFMT_UNKNOWN)
            parameters.BackBufferFormat = config.desktop.Format;
    } else {
        // Full screen gets no defaults: width and height must equal a listed mode, so a zero size
        // fails unless it is listed. A refresh rate of 0 matches any rate, while 75 needs a mode
        // with exactly 75.
        const bool listed =
            std::any_of(config.modes.begin(), config.modes.end(), [&](const D3DDISPLAYMODE& mode) {
                return mode.Width == parameters.BackBufferWidth &&
                       mode.Height == parameters.BackBufferHeight &&
                       (parameters.FullScreen_RefreshRateInHz == 0 ||
                        mode.RefreshRate == parameters.FullScreen_RefreshRateInHz);
            });
        if (!listed) return D3DERR_INVALIDCALL;
    }
    // Runs after the defaults are filled in, so it checks the final values for windowed and
    // full-screen requests alike. The depth format matters only when an automatic depth buffer is
    // asked for.
    if (parameters.BackBufferWidth > config.caps.MaxTextureWidth ||
        parameters.BackBufferHeight > config.caps.MaxTextureHeight ||
        !Contains(config.displayFormats, parameters.BackBufferFormat) ||
        (parameters.EnableAutoDepthStencil &&
         !Contains(config.depthFormats, parameters.AutoDepthStencilFormat)))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    // Failure is a null pointer, as there is no HRESULT to return. The availability flag allows a
    // machine without Direct3D 9 to be imitated.
    if (sdkVersion != D3D_SDK_VERSION || !D3D9Adapter().available) return nullptr;
    return new IDirect3D9();
}
