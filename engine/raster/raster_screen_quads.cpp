// The constant-fed screen quads and outlines.
#include "raster/raster_screen_quads.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"

#include <algorithm>

namespace {

// The strip visits the corners as 0, 1, 3, 2.
constexpr int StripOrder[4] = {0, 1, 3, 2};

// Common start of every shape here. The buffer supplies corner numbers, with which the shader
// picks its corner from the constants, so one buffer serves quads and outlines alike. Setting 1
// means plain drawing, so no instancing left on stream 0 carries over.
void BindCorners(GVertexShader* shader) {
    RasterSetStreamSourceAndFreq(0, Raster().builtIns.quadCornerBuffer, 1);
    RasterSetVertexShader(shader);
}

} // namespace

void RasterDrawTexturedQuadUV(GTexture* texture, const RasterPoint2 corners[4], float depth,
                              const RasterPoint2 uv[4], const RasterColor& colour) {
    RasterSetTexture(0, texture);
    BindCorners(Raster().builtIns.quadShader);
    // The first row is the colour for c0; the other rows start at zero, which also settles c5.y to
    // c5.w, never written below.
    float c[6][4] = {{colour.x, colour.y, colour.z, colour.w}};
    for (int i = 0; i < 4; ++i) {
        // Callers list corners around the quad, but a strip needs them in zigzag. For i = 2 this
        // gives corner 3 and for i = 3 corner 2, so the two triangles are 0, 1, 3 and 1, 3, 2, and
        // they fill the quad.
        const int corner = StripOrder[i];
        c[1 + i][0] = corners[corner].x;
        c[1 + i][1] = corners[corner].y;
        c[1 + i][2] = uv[corner].x;
        c[1 + i][3] = uv[corner].y;
    }
    c[5][0] = depth;
    RasterSetVertexShaderConstantF(0, &c[0][0], 6);
    RasterDrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void RasterDrawTexturedQuad(GTexture* texture, const RasterPoint2 corners[4], float depth,
                            const RasterColor& colour) {
    // Each corner of the quad takes the matching corner of the texture, so the whole image shows
    // exactly once.
    const RasterPoint2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    RasterDrawTexturedQuadUV(texture, corners, depth, uv, colour);
}

void RasterDrawQuadBatch(const stx::math::vector3<float> corners[4], const RasterPoint2 uv[4],
                         const RasterColor& colour) {
    // Whatever texture is on stage 0 stays there, so the caller binds it before this call.
    BindCorners(Raster().builtIns.quad3DShader);
    // Nine registers: colour in c0, positions in c1 to c4, texture coordinates in c5 to c8. For i
    // = 2, corner 3 fills c3 and c7.
    float c[9][4] = {{colour.x, colour.y, colour.z, colour.w}};
    for (int i = 0; i < 4; ++i) {
        const int corner = StripOrder[i];
        const float position[4] = {corners[corner].x, corners[corner].y, corners[corner].z, 1.0f};
        const float texture[4] = {uv[corner].x, uv[corner].y, 0.0f, 0.0f};
        std::copy_n(position, 4, c[1 + i]);
        std::copy_n(texture, 4, c[5 + i]);
    }
    RasterSetVertexShaderConstantF(0, &c[0][0], 9);
    RasterDrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void RasterDrawOutline(const RasterPoint2 corners[4], float depth, const RasterColor& colour) {
    BindCorners(Raster().builtIns.quadOutlineShader);
    float c[5][4] = {{colour.x, colour.y, colour.z, colour.w}};
    for (int i = 0; i < 4; ++i) {
        // StripOrder is not used here: a line strip follows the perimeter, and the order 0, 1, 3,
        // 2 would draw the diagonals 1 to 3 and 2 to 0. Depth travels as each corner's z instead
        // of in a register of its own.
        const float corner[4] = {corners[i].x, corners[i].y, depth, 1.0f};
        std::copy_n(corner, 4, c[1 + i]);
    }
    RasterSetVertexShaderConstantF(0, &c[0][0], 5);
    // Five corner numbers: the last, 0 again, closes the loop.
    RasterDrawPrimitive(D3DPT_LINESTRIP, 0, 4);
}

void RasterDrawRectOutline(const RasterRect& rect, float depth, const RasterColor& colour) {
    // Neighbouring entries differ in one coordinate, so each line of the outline runs along an
    // edge.
    const RasterPoint2 corners[4] = {
        {rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
    RasterDrawOutline(corners, depth, colour);
}
