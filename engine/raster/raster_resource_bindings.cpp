// The object forms of the binding calls.
#include "raster/raster_resource_bindings.h"

#include "base/engine_log.h"
#include "raster/g_index_buffer.h"
#include "raster/g_shader.h"
#include "raster/g_surface.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/raster_bindings.h"
#include "raster/raster_device_access.h"

// Resolves the object to its device texture and leaves the binding to RasterBindStageTexture. A
// null result takes the same route, so unbinding needs no path of its own.
void RasterSetTexture(DWORD stage, GTexture* texture) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DTexture9* deviceTexture =
        texture && texture->base ? texture->base->GetDeviceTexture(device) : nullptr;
    RasterBindStageTexture(stage, deviceTexture);
}

void RasterSetStreamSource(UINT stream, GVertexBuffer* buffer) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    IDirect3DVertexBuffer9* deviceBuffer = buffer ? buffer->GetDeviceBuffer(device) : nullptr;
    // The stride is read only when there is a device buffer; otherwise stream and stride are
    // cleared together as null and 0.
    RasterBindStreamSource(stream, deviceBuffer, buffer && deviceBuffer ? buffer->GetStride() : 0);
}

void RasterSetStreamSourceAndFreq(UINT stream, GVertexBuffer* buffer, UINT setting) {
    // The setting applies to the stream, not to the buffer, so it is passed on even when the
    // buffer is null.
    RasterSetStreamSource(stream, buffer);
    RasterSetStreamSourceFreq(stream, setting);
}

void RasterSetIndices(GIndexBuffer* indices) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    RasterBindIndices(indices ? indices->GetDeviceBuffer(device) : nullptr);
}

void RasterSetVertexShader(GVertexShader* shader) {
    if (!shader) {
        // Shader and declaration travel as a pair: a null shader has no fields to read, and
        // clearing both keeps an old declaration from staying behind.
        RasterBindVertexShader(nullptr, nullptr);
        return;
    }
    RasterBindVertexShader(shader->d3dDeclaration, shader->shader);
}

void RasterSetPixelShader(GPixelShader* shader) {
    RasterBindPixelShader(shader ? shader->shader : nullptr);
}

void RasterSetRenderTarget(GTexture* texture) {
    // Checked before GetSurface, so the texture is not touched ahead of the thread test.
    RasterCheckRenderThread();
    RasterSetRenderTarget0(texture ? texture->GetSurface() : nullptr);
}

void RasterColorFill(GTexture* texture, D3DCOLOR colour) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device || !texture || !texture->base) return;
    // This function owns the reference it gets here and gives it back at the end, whether or not
    // the fill succeeded; the returns above hold nothing yet.
    IDirect3DSurface9* surface = texture->base->GetSurface(device);
    if (!surface) return;
    // The null rectangle makes the fill cover the whole surface.
    if (FAILED(device->ColorFill(surface, nullptr, colour)))
        engine_log << "Raster Error ColorFill Failed" << std::endl;
    surface->Release();
}

bool RasterUploadTextureData(GTexture* texture, const uint8_t* bytes, size_t count) {
    // Stands ahead of the argument tests, so even an empty upload is checked for its thread.
    RasterCheckRenderThread();
    if (!bytes || count == 0 || !texture) return false;
    return texture->UploadSurfaceData(bytes, count);
}
