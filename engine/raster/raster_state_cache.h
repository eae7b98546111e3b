// The cached render and sampler states and the state groups the drawing code sets through them.
#pragma once

#include "d3d9/d3d9_types.h"

#include <cstdint>

class IDirect3DDevice9;

// Straight to the device; a failure is logged ("Raster Error SetRenderState Failed <state> -> <value>")
// and gives false.
bool RasterDeviceSetRenderState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value);
bool RasterDeviceSetSamplerState(IDirect3DDevice9* device, DWORD sampler, D3DSAMPLERSTATETYPE type,
                                 DWORD value);

// Cached writes: a known equal value makes no device call (and no thread check); anything else checks
// the render thread before any device call, then reads an unknown entry back first; a failed write
// leaves the cache as it was, so the same call tries again.
// States 0-209, samplers 0-7 and sampler types 0-14 are cached; others are ignored.
void RasterSetRenderState(D3DRENDERSTATETYPE state, DWORD value);
void RasterSetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
// The cached fill mode, and the cached state of sampler 0, read back first when unknown.
DWORD RasterGetFillMode();
DWORD RasterGetSamplerState(D3DSAMPLERSTATETYPE type);

// Forgets every cached state (set-up), and writes every known one straight to the device (after a
// reset): render states, then per stage its texture-stage states and its sampler's states.
void RasterMarkStatesUnknown();
void RasterReapplyKnownStates();

void RasterEnableZBuffer();
void RasterEnableZTestNoWrite();
void RasterDisableZBuffer();
void RasterEnableAlphaTest(DWORD reference);
void RasterDisableAlphaTest();
void RasterEnableAlphaBlend(DWORD blendOperation, DWORD destinationBlend, DWORD sourceBlend);
void RasterDisableAlphaBlend();
void RasterDisableAlphaBlendAndTest();
void RasterSetAlphaBlendStates();
void RasterSetSamplerAddress(DWORD sampler, DWORD uMode, DWORD vMode);
