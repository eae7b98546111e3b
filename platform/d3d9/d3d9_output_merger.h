// What happens to a pixel after rasterisation: depth and stencil tests, the pixel shader, the alpha
// test, blending and the write into the target, with the render states of one draw read once.
#pragma once

#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_shader_functions.h"

#include <cstdint>

class IDirect3DSurface9;

class D3D9OutputMerger {
public:
    // Null target: nothing is written. The clip rectangle is the part of the target the draw may
    // touch (viewport, scissor, target and depth surface sizes).
    D3D9OutputMerger(const D3D9DeviceState& state, IDirect3DSurface9* target);

    int32_t ClipLeft() const { return clipLeft_; }
    int32_t ClipTop() const { return clipTop_; }
    int32_t ClipRight() const { return clipRight_; }
    int32_t ClipBottom() const { return clipBottom_; }
    bool IsEmpty() const { return clipLeft_ >= clipRight_ || clipTop_ >= clipBottom_; }

    // Whether the pixel (inside the clip rectangle) at depth z passes depth and stencil; a failing
    // pixel has had its stencil updated already.
    bool TestDepthStencil(int32_t x, int32_t y, float z) const;
    // Finishes a pixel that passed: alpha test, stencil and depth writes, blend, colour write.
    void Write(int32_t x, int32_t y, float z, D3D9Vec4 colour) const;

private:
    D3D9Vec4 ReadTarget(const uint8_t* pixel) const;
    void WriteTarget(uint8_t* pixel, const D3D9Vec4& colour) const;
    void UpdateStencil(uint8_t* pixel, DWORD operation) const;
    D3D9Vec4 Blend(const D3D9Vec4& source, const D3D9Vec4& destination) const;

    IDirect3DSurface9* target_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
    D3DFORMAT targetFormat_{};
    D3DFORMAT depthFormat_{};
    bool floatTarget_ = false;
    int32_t clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;

    bool depthTest_ = false;
    bool depthWrite_ = false;
    DWORD depthFunction_ = D3DCMP_ALWAYS;
    float minZ_ = 0, maxZ_ = 1;

    bool stencil_ = false;
    DWORD stencilFunction_ = D3DCMP_ALWAYS;
    DWORD stencilFail_ = D3DSTENCILOP_KEEP, stencilDepthFail_ = D3DSTENCILOP_KEEP,
          stencilPass_ = D3DSTENCILOP_KEEP;
    uint32_t stencilReference_ = 0, stencilMask_ = 0xFF, stencilWriteMask_ = 0xFF;

    bool alphaTest_ = false;
    DWORD alphaFunction_ = D3DCMP_ALWAYS;
    uint32_t alphaReference_ = 0;

    bool blend_ = false;
    DWORD sourceBlend_ = D3DBLEND_ONE, destinationBlend_ = D3DBLEND_ZERO, blendOperation_ = D3DBLENDOP_ADD;
    bool separateAlpha_ = false;
    DWORD sourceBlendAlpha_ = D3DBLEND_ONE, destinationBlendAlpha_ = D3DBLEND_ZERO,
          blendOperationAlpha_ = D3DBLENDOP_ADD;
    D3D9Vec4 blendFactor_{};
    DWORD writeMask_ = 0xF;
};
