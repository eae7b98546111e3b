// Binding device objects to the device, with the bound-object records of the raster state.
#include "raster/raster_bindings.h"

#include "base/engine_log.h"
#include "raster/raster_device_access.h"

namespace {
// Passes bindings to the Direct3D 9 device and notes each in the shared RasterState. The functions
// that set something ask RasterCheckedDevice first; without a device they neither call nor record.
// A failed call is logged, and the record still takes the requested value. Textures, declarations
// and shaders are compared with their records to skip repeated calls, so a binding made past these
// functions would leave those comparisons out of step with the device.
void LogFailure(HRESULT result, const char* line) {
    if (FAILED(result)) engine_log << line << std::endl;
}
} // namespace

void RasterBindStageTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= RasterStageCount) return;
    RasterState& r = Raster();
    // Only a repeated texture is skipped; unbinding with null goes to the device even when the
    // record is already null.
    if (texture && texture == r.stageTextures[stage]) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetTexture(stage, texture), "Raster Error SetTextureFailed Failed");
    r.stageTextures[stage] = texture;
}

void RasterBindStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride) {
    if (stream >= RasterStreamCount) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    // Without a buffer the stride passed in is ignored and zero is set. There is no comparison
    // with the record, so a changed stride on the same buffer still reaches the device.
    if (buffer)
        LogFailure(device->SetStreamSource(stream, buffer, 0, stride), "Raster Error SetStreamSource Failed");
    else
        LogFailure(device->SetStreamSource(stream, nullptr, 0, 0),
                   "Raster Error SetStreamSource(NULL) Failed");
    Raster().streamBuffers[stream] = buffer;
}

void RasterSetStreamSourceFreq(UINT stream, UINT setting) {
    if (stream >= RasterStreamCount) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetStreamSourceFreq(stream, setting), "Raster Error SetStreamSourceFreq Failed");
    // The setting is kept apart from the stream's buffer: binding another buffer does not reset
    // it.
    Raster().streamFrequencies[stream] = setting;
}

void RasterBindStreamSourceAndFreq(UINT stream, IDirect3DVertexBuffer9* buffer, UINT stride, UINT setting) {
    // Each half checks the stream number and the device for itself, so an out-of-range stream
    // changes nothing.
    RasterBindStreamSource(stream, buffer, stride);
    RasterSetStreamSourceFreq(stream, setting);
}

void RasterBindIndices(IDirect3DIndexBuffer9* indices) {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    // Null is a valid request that unbinds the indices; it only selects a different log line.
    LogFailure(device->SetIndices(indices),
               indices ? "Raster Error SetIndices Failed" : "Raster Error SetIndices(NULL) Failed");
    Raster().currentIndexBuffer = indices;
}

namespace {
void BindDeclaration(RasterState& r, IDirect3DVertexDeclaration9* declaration) {
    // Null matches a null record too, so clearing twice costs no second call.
    if (declaration == r.currentVertexDeclaration) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetVertexDeclaration(declaration), "Raster Error SetVertexDeclaration Failed");
    r.currentVertexDeclaration = declaration;
}

void BindShader(RasterState& r, IDirect3DVertexShader9* shader) {
    if (shader == r.currentVertexShader) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetVertexShader(shader), "Raster Error SetVertexShader Failed");
    r.currentVertexShader = shader;
}
} // namespace

void RasterBindVertexShader(IDirect3DVertexDeclaration9* declaration, IDirect3DVertexShader9* shader) {
    RasterState& r = Raster();
    // The two are compared separately, so a new shader with the same declaration makes only one
    // device call.
    BindDeclaration(r, declaration);
    BindShader(r, shader);
}

void RasterBindVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    RasterState& r = Raster();
    BindDeclaration(r, declaration);
    // A shader left from an earlier draw would still process the vertices; with none set, Direct3D
    // 9 uses its fixed-function vertex processing.
    if (r.currentVertexShader) BindShader(r, nullptr);
}

void RasterClearVertexPipeline() {
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    RasterState& r = Raster();
    // Both are cleared without looking at the records, so the device ends up with neither whatever
    // the records said before.
    LogFailure(device->SetVertexDeclaration(nullptr), "Raster Error EmptyVertexDeclaration Failed");
    LogFailure(device->SetVertexShader(nullptr), "Raster Error EmptyVertexShader Failed");
    r.currentVertexDeclaration = nullptr;
    r.currentVertexShader = nullptr;
}

void RasterBindPixelShader(IDirect3DPixelShader9* shader) {
    RasterState& r = Raster();
    // Must compare before the record is changed below; the record is what makes a repeated bind
    // free.
    if (shader == r.currentPixelShader) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetPixelShader(shader), "Raster Error SetPixelShader Failed");
    r.currentPixelShader = shader;
}

void RasterDisablePixelShader() {
    RasterState& r = Raster();
    // A null record means no pixel shader is bound through here, so there is nothing to turn off
    // and the device is not asked for.
    if (!r.currentPixelShader) return;
    IDirect3DDevice9* device = RasterCheckedDevice();
    if (!device) return;
    LogFailure(device->SetPixelShader(nullptr), "Raster Error DisablePixelShader Failed");
    r.currentPixelShader = nullptr;
}
