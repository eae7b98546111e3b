// GFXFogofWar: what the fog-of-war pre-pass draws its circles of vision with: 250 quads whose
// centres and radii come from vertex-shader constants, the circle shader and the circle texture.
#pragma once

#include <cstdint>

class GTexture;
class GVertexBuffer;
struct GVertexDeclaration;
struct GVertexShader;

// Quads one draw places; each vertex carries its quad's number, the register its circle is read from.
constexpr uint32_t GFXFogCirclesPerDraw = 250;
constexpr uint32_t GFXFogCircleVertices = 6 * GFXFogCirclesPerDraw;

class GFXFogofWar {
public:
    // Render thread. A resource that cannot be made stays empty; set-up goes on with the next.
    void SetUp();
    void TakeDown();

    GVertexShader* CircleShader() const { return circleShader_; }
    GVertexBuffer* Quads() const { return quads_; }
    GTexture* ViewCircle() const { return viewCircle_; }

private:
    GVertexDeclaration* declaration_ = nullptr;
    GVertexShader* circleShader_ = nullptr;
    GVertexBuffer* quads_ = nullptr;
    GTexture* viewCircle_ = nullptr;
};

// The 1500 vertices: per quad k the corners (-1, 1), (1, 1), (-1, -1), (1, 1), (1, -1), (-1, -1), each
// with k as its third float.
void GFXFillFogCircleQuads(float* vertices);
