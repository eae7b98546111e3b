// The stand-in Direct3D 9 device: headless, observable, real in memory and faithful in its life cycle.
//
// Design: the device keeps the platform's whole state (D3D9DeviceState) and real pixels for every
// surface; Clear, ColorFill, the surface copies and Present work on them, so a screenshot of a cleared
// frame is a real image. Every call is counted and (unless recording is off) kept in the frame record,
// which Present (or a new scene after an unpresented one) rolls over, so tests can assert exactly what one
// frame did. Draws are recorded with their bindings and handed to an optional D3D9DrawTarget, the one seam
// for a real rasteriser. Life cycle: tests can lose the device, make it ready for reset, and make any call
// fail; a reset refuses while application default-pool objects live, rebuilds the back buffer and the
// automatic depth surface (contents gone), restores every default state and unbinds everything, while managed
// objects keep their contents.
#pragma once

#include "d3d9/d3d9_calls.h"
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_objects.h"
#include "d3d9/d3d9_types.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

class IDirect3D9;
class D3D9DrawTarget;
class D3D9Rasteriser;
class D3D9FrameTapeRecorder;

class D3D9_API IDirect3DDevice9 : public IUnknown {
public:
    IDirect3DDevice9(IDirect3D9* direct3d, const D3DPRESENT_PARAMETERS& parameters, HWND focusWindow);

    // Life cycle and frame.
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters);
    HRESULT Present(const RECT* source, const RECT* destination, HWND overrideWindow,
                    const void* dirtyRegion);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

    // States.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);

    // Bindings and constants.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting);
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT vectorCount);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT vectorCount);

    // Targets and viewport.
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT SetScissorRect(const RECT* rect);

    // Draws.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride);

    // Object creation. Sizes above the adapter's limits and zero sizes are refused.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration);
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD multiSampleQuality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multiSampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* shared);
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query);

    // Surface copies.
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint);
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination);
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination);
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color);

    // Cursor and memory.
    HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* image);
    BOOL ShowCursor(BOOL show);
    void SetCursorPosition(int x, int y, DWORD flags);
    UINT GetAvailableTextureMem();

    // ---- Observation and control for tests (not part of the platform's interface) ----

    const D3D9DeviceState& State() const { return state_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters_; }
    const D3D9FrameRecord& CurrentFrame() const { return currentFrame_; }
    // The frame that the last Present ended, or that a BeginScene following an EndScene without a
    // Present in between ended (frames drawn while nothing is presented).
    const D3D9FrameRecord& LastFrame() const { return lastFrame_; }
    uint64_t TotalCount(D3D9Call call) const { return totals_[static_cast<size_t>(call)]; }
    uint32_t PresentCount() const { return presentCount_; }
    // Forgets the calls of the current frame so far.
    void ClearFrameRecord() { currentFrame_.Clear(); }
    // Keeping every call costs time; counts are always kept.
    void SetCallRecording(bool on) { recordCalls_ = on; }

    // The next `times` calls of that kind fail with the result.
    void FailCall(D3D9Call call, uint32_t times = 1, HRESULT result = D3DERR_INVALIDCALL);
    void FailCallAlways(D3D9Call call, HRESULT result = D3DERR_INVALIDCALL);
    void ClearFailures();

    // Device loss: lost (no reset possible yet), then ready for reset; a successful reset ends it.
    void LoseDevice();
    void MakeResettable();
    bool IsLost() const { return cooperativeLevel_ != D3D_OK; }

    // The screen the window shows: what Present copied, in A8R8G8B8.
    IDirect3DSurface9* FrontBuffer() const { return frontBuffer_; }
    IDirect3DSurface9* ImplicitBackBuffer() const { return backBuffer_; }
    IDirect3DSurface9* ImplicitDepthStencil() const { return autoDepthStencil_; }
    RECT LastPresentSource() const { return lastPresentSource_; }
    RECT LastPresentDestination() const { return lastPresentDestination_; }
    BOOL CursorVisible() const { return cursorVisible_; }
    POINT CursorPosition() const { return cursorPosition_; }
    POINT CursorHotSpot() const { return cursorHotSpot_; }
    bool InScene() const { return inScene_; }

    // Application objects alive in the default pool (a reset fails while any remain).
    size_t LiveDefaultPoolObjects() const;
    size_t LiveObjects() const { return resources_.size(); }

    // Replaces the device's own rasteriser (when the adapter asked for one) until set back to it.
    void SetDrawTarget(D3D9DrawTarget* target) { drawTarget_ = target; }
    // Has the draw target write the draws it holds back (before a surface is read or changed otherwise).
    void FlushDraws();
    // The rasteriser the device made for itself, or null.
    D3D9Rasteriser* OwnRasteriser() const { return ownRasteriser_.get(); }

    // Object registry, called by the objects themselves.
    void RegisterResource(IDirect3DResource9* resource) { resources_.insert(resource); }
    void UnregisterResource(IDirect3DResource9* resource) { resources_.erase(resource); }

private:
    ~IDirect3DDevice9() override;

    struct Failure {
        uint32_t remaining = 0;
        HRESULT result = D3D_OK;
    };

    // Counts and records the call; returns the injected failure result, or D3D_OK.
    HRESULT Enter(D3D9Call call, std::initializer_list<uint32_t> arguments = {},
                  const void* object = nullptr);
    void RecordDraw(D3D9Call call, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                    UINT startIndex, UINT primitiveCount, UINT userStride, const void* userVertices,
                    const void* userIndices,
                    D3DFORMAT userIndexFormat = D3DFMT_UNKNOWN);

    void CreateImplicitSurfaces();
    void ReleaseImplicitSurfaces();
    void UnbindAll();
    void FullViewport();
    // Bound objects hold one reference each, as on the platform.
    template <class T> static void Rebind(T*& slot, T* object) {
        if (slot == object) return;
        if (object) object->AddRef();
        if (slot) slot->Release();
        slot = object;
    }
    HRESULT CheckSize(UINT width, UINT height) const;

    IDirect3D9* direct3d_;
    D3DPRESENT_PARAMETERS parameters_;
    HWND focusWindow_;
    D3D9DeviceState state_;
    HRESULT cooperativeLevel_ = D3D_OK;
    bool inScene_ = false;

    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* autoDepthStencil_ = nullptr;
    IDirect3DSurface9* frontBuffer_ = nullptr;
    RECT lastPresentSource_{};
    RECT lastPresentDestination_{};

    BOOL cursorVisible_ = FALSE;
    POINT cursorPosition_{};
    POINT cursorHotSpot_{};

    D3D9FrameRecord currentFrame_;
    D3D9FrameRecord lastFrame_;
    std::array<uint64_t, D3D9CallCount> totals_{};
    std::array<Failure, D3D9CallCount> failures_{};
    uint32_t presentCount_ = 0;
    bool recordCalls_ = true;
    // An EndScene succeeded and the Present count it saw; a BeginScene with no Present since then
    // starts a new frame record.
    bool sceneEndedUnpresented_ = false;
    uint32_t endedAtPresentCount_ = 0;

    std::set<IDirect3DResource9*> resources_;
    D3D9DrawTarget* drawTarget_ = nullptr;
    std::unique_ptr<D3D9Rasteriser> ownRasteriser_;
    // In front of the draw target while QM_FRAME_TAPE asks for a frame's file.
    std::unique_ptr<D3D9FrameTapeRecorder> tapeRecorder_;
};
