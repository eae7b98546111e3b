// Direct3D result names for the log.
#include "raster/d3d_error_name.h"

// Compares the result with three codes in turn and returns a string literal, which callers must
// not free.
const char* D3DErrorName(HRESULT result) {
    if (result == D3DERR_INVALIDCALL) return "D3DERR_INVALIDCALL";
    if (result == D3DERR_OUTOFVIDEOMEMORY) return "D3DERR_OUTOFVIDEOMEMORY";
    if (result == E_OUTOFMEMORY) return "E_OUTOFMEMORY";
    return "UNKNOWN";
}
