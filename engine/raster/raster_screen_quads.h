// Quads and outlines drawn from the corner buffer, their positions and colours fed as vertex-shader
// constants to the built-in quad shaders.
#pragma once

#include "stx/math_vector.h"

class GTexture;

struct RasterPoint2 {
    float x;
    float y;
};

// Two opposite corners; the four corners in order are (x0, y0), (x1, y0), (x1, y1), (x0, y1).
struct RasterRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

using RasterColor = stx::math::vector4<float>;

// Render thread only. Corners are given in order around the quad, in clip space. Pixel shader and
// blend states are the caller's.
void RasterDrawTexturedQuadUV(GTexture* texture, const RasterPoint2 corners[4], float depth,
                              const RasterPoint2 uv[4], const RasterColor& colour);
// Texture coordinates (0, 0), (1, 0), (1, 1), (0, 1).
void RasterDrawTexturedQuad(GTexture* texture, const RasterPoint2 corners[4], float depth,
                            const RasterColor& colour);
// 3-D corners; binds no texture.
void RasterDrawQuadBatch(const stx::math::vector3<float> corners[4], const RasterPoint2 uv[4],
                         const RasterColor& colour);
// The closed outline through the four corners.
void RasterDrawOutline(const RasterPoint2 corners[4], float depth, const RasterColor& colour);
void RasterDrawRectOutline(const RasterRect& rect, float depth, const RasterColor& colour);
