// The stand-in device's life cycle: creation, call recording, failure injection, loss, reset and Present.
#include "d3d9/d3d9_device.h"

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_draw_target.h"
#include "d3d9/d3d9_pixels.h"
#include "d3d9/d3d9_present.h"
#include "d3d9/d3d9_frame_tape.h"
#include "d3d9/d3d9_rasteriser.h"
#include "win32/win32_standin.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace {
std::atomic<IDirect3DDevice9*> lastDevice{nullptr};

// Sizes of caller rectangles, held in range: the difference of two extreme edges does not fit.
LONG Saturated(int64_t size) {
    return static_cast<LONG>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX));
}
LONG Width(const RECT& r) {
    return Saturated(int64_t{r.right} - r.left);
}
LONG Height(const RECT& r) {
    return Saturated(int64_t{r.bottom} - r.top);
}

// Calls after which a surface may be read or written outside a draw: draws held back are written first.
// State changes and draws are not among them; a draw into other targets flushes in the draw target, a
// clear where it needs to (IDirect3DDevice9::Clear).
bool ReadsOrChangesSurfaces(D3D9Call call) {
    switch (call) {
    case D3D9Call::Reset:
    case D3D9Call::Present:
    case D3D9Call::UpdateSurface:
    case D3D9Call::GetRenderTargetData:
    case D3D9Call::GetFrontBufferData:
    case D3D9Call::ColorFill:
        return true;
    default:
        return false;
    }
}

} // namespace

IDirect3DDevice9* D3D9LastDevice() {
    return lastDevice.load();
}

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* direct3d, const D3DPRESENT_PARAMETERS& parameters,
                                   HWND focusWindow)
    : direct3d_(direct3d), parameters_(parameters), focusWindow_(focusWindow) {
    direct3d_->AddRef();
    CreateImplicitSurfaces();
    D3D9SetDefaultStates(state_, parameters_.EnableAutoDepthStencil != FALSE);
    Rebind(state_.renderTargets[0], backBuffer_);
    if (D3D9Adapter().rasterise || D3D9RasterisingAsked()) {
        // With the application's job runner lent, no threads of its own are started.
        D3D9JobRunner* jobs = D3D9Adapter().jobs;
        const unsigned threads = jobs                          ? 1
                                 : D3D9Adapter().rasterThreads ? D3D9Adapter().rasterThreads
                                                               : D3D9RasterThreadsWanted();
        ownRasteriser_ = std::make_unique<D3D9Rasteriser>(threads);
        ownRasteriser_->SetJobRunner(jobs);
        drawTarget_ = ownRasteriser_.get();
    }
    if (const D3D9FrameTapeRequest tape = D3D9FrameTapeAsked(); tape.frame != UINT32_MAX) {
        tapeRecorder_ = std::make_unique<D3D9FrameTapeRecorder>(drawTarget_, *this, tape.frame, tape.path);
        drawTarget_ = tapeRecorder_.get();
    }
    Rebind(state_.depthStencil, autoDepthStencil_);
    FullViewport();
    lastDevice.store(this);
}

IDirect3DDevice9::~IDirect3DDevice9() {
    IDirect3DDevice9* self = this;
    lastDevice.compare_exchange_strong(self, nullptr);
    // Its own rasteriser's held-back draws are written while the surfaces are still bound.
    if (ownRasteriser_) ownRasteriser_->Flush();
    UnbindAll();
    ReleaseImplicitSurfaces();
    // Objects the application still holds outlive the device; they must not reach back to it.
    for (IDirect3DResource9* resource : resources_)
        resource->DetachFromDevice();
    resources_.clear();
    direct3d_->Release();
}

HRESULT IDirect3DDevice9::Enter(D3D9Call call, std::initializer_list<uint32_t> arguments,
                                const void* object) {
    const size_t index = static_cast<size_t>(call);
    if (ReadsOrChangesSurfaces(call)) FlushDraws();
    ++totals_[index];
    Failure& failure = failures_[index];
    HRESULT result = D3D_OK;
    if (failure.remaining > 0) {
        if (failure.remaining != UINT32_MAX) --failure.remaining;
        result = failure.result;
    }
    // Without call recording the frame only counts the call: no record is made.
    if (!recordCalls_) {
        currentFrame_.Count(call);
        return result;
    }
    D3D9CallRecord record{
        call, static_cast<uint8_t>(std::min<size_t>(arguments.size(), 4)), result, {}, object};
    std::copy_n(arguments.begin(), record.argumentCount, record.arguments);
    currentFrame_.Add(record, true);
    return result;
}

void IDirect3DDevice9::FlushDraws() {
    if (drawTarget_) drawTarget_->Flush();
}

void IDirect3DDevice9::FailCall(D3D9Call call, uint32_t times, HRESULT result) {
    failures_[static_cast<size_t>(call)] = {times, result};
}

void IDirect3DDevice9::FailCallAlways(D3D9Call call, HRESULT result) {
    FailCall(call, UINT32_MAX, result);
}

void IDirect3DDevice9::ClearFailures() {
    failures_.fill({});
}

void IDirect3DDevice9::LoseDevice() {
    cooperativeLevel_ = D3DERR_DEVICELOST;
}

void IDirect3DDevice9::MakeResettable() {
    if (cooperativeLevel_ == D3DERR_DEVICELOST) cooperativeLevel_ = D3DERR_DEVICENOTRESET;
}

size_t IDirect3DDevice9::LiveDefaultPoolObjects() const {
    return static_cast<size_t>(std::count_if(resources_.begin(), resources_.end(), [](IDirect3DResource9* r) {
        return r->Pool() == D3DPOOL_DEFAULT && !r->IsImplicit();
    }));
}

void IDirect3DDevice9::UnbindAll() {
    for (auto& texture : state_.textures)
        Rebind(texture, static_cast<IDirect3DBaseTexture9*>(nullptr));
    for (auto& stream : state_.streams)
        Rebind(stream.buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    Rebind(state_.indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    Rebind(state_.declaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    Rebind(state_.vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    Rebind(state_.pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
    for (auto& target : state_.renderTargets)
        Rebind(target, static_cast<IDirect3DSurface9*>(nullptr));
    Rebind(state_.depthStencil, static_cast<IDirect3DSurface9*>(nullptr));
}

void IDirect3DDevice9::CreateImplicitSurfaces() {
    const D3DSURFACE_DESC back{parameters_.BackBufferFormat, D3DRTYPE_SURFACE,
                               D3DUSAGE_RENDERTARGET,        D3DPOOL_DEFAULT,
                               parameters_.MultiSampleType,  parameters_.MultiSampleQuality,
                               parameters_.BackBufferWidth,  parameters_.BackBufferHeight};
    backBuffer_ = new IDirect3DSurface9(this, back, true);
    if (parameters_.EnableAutoDepthStencil) {
        D3DSURFACE_DESC depth = back;
        depth.Format = parameters_.AutoDepthStencilFormat;
        depth.Usage = D3DUSAGE_DEPTHSTENCIL;
        autoDepthStencil_ = new IDirect3DSurface9(this, depth, true);
    }
    // The screen: the desktop in a window, the mode's size in full screen.
    const D3DDISPLAYMODE& desktop = D3D9Adapter().desktop;
    const UINT frontWidth = parameters_.Windowed ? desktop.Width : parameters_.BackBufferWidth;
    const UINT frontHeight = parameters_.Windowed ? desktop.Height : parameters_.BackBufferHeight;
    const D3DSURFACE_DESC front{D3DFMT_A8R8G8B8, D3DRTYPE_SURFACE, 0, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                                frontWidth,      frontHeight};
    frontBuffer_ = new IDirect3DSurface9(this, front, true);
}

void IDirect3DDevice9::ReleaseImplicitSurfaces() {
    for (IDirect3DSurface9** surface : {&backBuffer_, &autoDepthStencil_, &frontBuffer_}) {
        if (*surface) (*surface)->Release();
        *surface = nullptr;
    }
}

void IDirect3DDevice9::FullViewport() {
    const IDirect3DSurface9* target = state_.renderTargets[0];
    const UINT width = target ? target->Desc().Width : 0;
    const UINT height = target ? target->Desc().Height : 0;
    state_.viewport = {0, 0, width, height, 0.0f, 1.0f};
    state_.scissor = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
}

HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    if (const HRESULT injected = Enter(D3D9Call::TestCooperativeLevel); FAILED(injected)) return injected;
    return cooperativeLevel_;
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    const HRESULT injected = Enter(D3D9Call::Reset);
    if (cooperativeLevel_ == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // A failed reset leaves the device lost until a reset succeeds.
    if (FAILED(injected)) {
        cooperativeLevel_ = D3DERR_DEVICENOTRESET;
        return injected;
    }
    if (!parameters || LiveDefaultPoolObjects() > 0) {
        cooperativeLevel_ = D3DERR_DEVICENOTRESET;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS accepted = *parameters;
    if (const HRESULT result = D3D9AcceptPresentParameters(accepted); FAILED(result)) {
        cooperativeLevel_ = D3DERR_DEVICENOTRESET;
        return result;
    }
    *parameters = accepted;
    UnbindAll();
    ReleaseImplicitSurfaces();
    parameters_ = accepted;
    CreateImplicitSurfaces();
    // Default-pool render targets made by the application are gone already; managed objects keep
    // their contents. Every state returns to its default.
    D3D9SetDefaultStates(state_, parameters_.EnableAutoDepthStencil != FALSE);
    Rebind(state_.renderTargets[0], backBuffer_);
    Rebind(state_.depthStencil, autoDepthStencil_);
    FullViewport();
    cooperativeLevel_ = D3D_OK;
    inScene_ = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
    // A scene begun after one that ended without a Present starts a new frame: with the window gone
    // Present never comes, and the record would otherwise grow frame after frame.
    if (sceneEndedUnpresented_ && endedAtPresentCount_ == presentCount_) {
        std::swap(lastFrame_, currentFrame_);
        currentFrame_.Clear();
    }
    sceneEndedUnpresented_ = false;
    if (const HRESULT injected = Enter(D3D9Call::BeginScene); FAILED(injected)) return injected;
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    if (const HRESULT injected = Enter(D3D9Call::EndScene); FAILED(injected)) return injected;
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    sceneEndedUnpresented_ = true;
    endedAtPresentCount_ = presentCount_;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                                  const void*) {
    const RECT whole{0, 0, static_cast<LONG>(parameters_.BackBufferWidth),
                     static_cast<LONG>(parameters_.BackBufferHeight)};
    const RECT src = source ? *source : whole;
    const RECT dst = destination ? *destination : RECT{0, 0, Width(src), Height(src)};
    const HRESULT injected =
        Enter(D3D9Call::Present, {static_cast<uint32_t>(src.left), static_cast<uint32_t>(src.top),
                                  static_cast<uint32_t>(src.right), static_cast<uint32_t>(src.bottom)});
    HRESULT result = injected;
    if (SUCCEEDED(result) && cooperativeLevel_ != D3D_OK) result = D3DERR_DEVICELOST;
    if (SUCCEEDED(result) && inScene_) result = D3DERR_INVALIDCALL;
    if (SUCCEEDED(result)) {
        lastPresentSource_ = src;
        lastPresentDestination_ = dst;
        if (d3d9pixels::IsColorFormat(backBuffer_->Desc().Format))
            D3D9PresentCopy(*backBuffer_, src, dst, *frontBuffer_);
        ++presentCount_;
        if (drawTarget_) drawTarget_->Presented(*frontBuffer_);
        const HWND shownIn = overrideWindow              ? overrideWindow
                             : parameters_.hDeviceWindow ? parameters_.hDeviceWindow
                                                         : focusWindow_;
        win32::ShowPresentedPixels(
            shownIn, frontBuffer_->PixelAt(0, 0), static_cast<int>(frontBuffer_->Desc().Width),
            static_cast<int>(frontBuffer_->Desc().Height), static_cast<int>(frontBuffer_->Pitch()));
    }
    // Swapped, not copied: each record keeps its room for the frame after next.
    std::swap(lastFrame_, currentFrame_);
    currentFrame_.Clear();
    return result;
}
