// The fog-of-war circle resources.
#include "render/gfx_fog_of_war.h"

#include "raster/g_shader.h"
#include "raster/g_texture.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_buffer_lock.h"
#include "raster/g_vertex_declaration.h"
#include "raster/raster_state.h"
#include "render/gfx_raster_objects.h"

// Builds the geometry and resources for drawing up to 250 circles in one call, and gives them
// back. Each vertex stores only a corner and its quad's number, so the buffer is filled once and
// circles move through shader constants alone. SetUp makes the vertex layout first because the
// circle shader is loaded against it.
void GFXFillFogCircleQuads(float* vertices) {
    constexpr float corners[6][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, -1}};
    for (uint32_t quad = 0; quad < GFXFogCirclesPerDraw; ++quad)
        for (const auto& corner : corners) {
            *vertices++ = corner[0];
            *vertices++ = corner[1];
            *vertices++ = static_cast<float>(quad);
        }
}

void GFXFogofWar::SetUp() {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        D3DDECL_END(),
    };
    declaration_ = RasterCreateVertexDeclaration(elements);
    circleShader_ = RasterLoadVertexShader("fogofwar_circle", declaration_);
    quads_ = new GVertexBuffer(GFXFogCircleVertices, 3 * sizeof(float));
    {
        GVertexBufferLock lock = quads_->Lock();
        // The lock can yield no data; the buffer then stays unfilled and set-up still goes on to
        // the circle texture.
        if (auto* data = static_cast<float*>(lock.Data())) GFXFillFogCircleQuads(data);
    }
    viewCircle_ = Raster().textureManager.Get("Resource/Other/ViewCircle");
}

void GFXFogofWar::TakeDown() {
    ReleaseRasterObject(viewCircle_);
    ReleaseRasterObject(circleShader_);
    ReleaseRasterObject(quads_);
    ReleaseRasterObject(declaration_);
}
