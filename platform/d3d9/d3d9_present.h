// Present's copy of the back buffer onto the screen, internal to the stand-in device.
#pragma once

#include "d3d9/d3d9_types.h"

class IDirect3DSurface9;

// Copies the source rectangle of the back buffer onto the screen at the destination rectangle, scaled
// to the nearest pixel and clipped to both surfaces; empty or inverted rectangles copy nothing. The back
// buffer must hold a colour format.
void D3D9PresentCopy(const IDirect3DSurface9& back, const RECT& source, const RECT& destination,
                     IDirect3DSurface9& screen);
