// Releasing the raster objects of the render modules.
#include "render/gfx_raster_objects.h"

#include "raster/g_mesh.h"
#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_state.h"

// Gives back what a caller's pointer holds and then nulls that pointer, so a second call on the
// same holder does nothing. Shaders release their device side before the wrapper is deleted,
// buffers and declarations are deleted outright, and textures and meshes return one use to their
// manager.
void ReleaseRasterObject(GVertexShader*& shader) {
    if (shader) RasterReleaseVertexShader(shader);
    delete shader;
    shader = nullptr;
}

void ReleaseRasterObject(GPixelShader*& shader) {
    if (shader) RasterReleasePixelShader(shader);
    delete shader;
    shader = nullptr;
}

void ReleaseRasterObject(GVertexBuffer*& buffer) {
    delete buffer;
    buffer = nullptr;
}

void ReleaseRasterObject(GVertexDeclaration*& declaration) {
    delete declaration;
    declaration = nullptr;
}

void ReleaseRasterObject(GTexture*& texture) {
    // The manager counts under its lock, never below zero.
    if (texture && raster.exists()) Raster().textureManager.Release(texture);
    texture = nullptr;
}

void ReleaseRasterObject(GMesh*& mesh) {
    // Without the raster state there is no manager to tell, so the holder is merely emptied.
    if (mesh && raster.exists()) Raster().meshManager.Release(mesh);
    mesh = nullptr;
}
