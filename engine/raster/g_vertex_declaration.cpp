// Vertex declarations on the device.
#include "raster/g_vertex_declaration.h"

#include "base/engine_log.h"
#include "raster/raster_device_access.h"

// Ties a device vertex declaration to a heap object: creation passes the object to the caller, and
// deleting it releases its one device reference without consulting useCount.
GVertexDeclaration::~GVertexDeclaration() {
    if (declaration) declaration->Release();
}

GVertexDeclaration* RasterCreateVertexDeclaration(const D3DVERTEXELEMENT9* elements) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DVertexDeclaration9* created = nullptr;
    if (!device || FAILED(device->CreateVertexDeclaration(elements, &created)) || !created) {
        engine_log << "Raster Error CreateVertexDeclaration Failed" << std::endl;
        return nullptr;
    }
    auto* declaration = new GVertexDeclaration;
    declaration->declaration = created;
    return declaration;
}
