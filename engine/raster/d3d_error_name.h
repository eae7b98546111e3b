// The names of the Direct3D results that creation failures report.
#pragma once

#include "d3d9/d3d9_types.h"

// "D3DERR_INVALIDCALL", "D3DERR_OUTOFVIDEOMEMORY", "E_OUTOFMEMORY", else "UNKNOWN".
const char* D3DErrorName(HRESULT result);
