// The raster layer's built-in resources: vertex declarations for every mesh layout, the buffers that
// feed constant-driven quads and text, the raster shaders, ten one-colour textures, three primitive
// meshes and the default animation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class GAnimation;
class GIndexBuffer;
class GMesh;
class GTexture;
class GVertexBuffer;
struct GPixelShader;
struct GVertexDeclaration;
struct GVertexShader;

// The colour textures, in the order they are made.
enum RasterColorTexture : size_t {
    ColorRed,
    ColorGreen,
    ColorBlue,
    ColorWhite,
    ColorGray,
    ColorBlack,
    ColorPurple,
    ColorYellow,
    ColorTransparent,
    ColorUpNormal,
    ColorTextureCount
};

// The pixel shaders, in the order they are made.
enum RasterPixelShader : size_t {
    PixelNoTexture,
    PixelSimpleTexture,
    PixelTextureOnly,
    PixelAlphaOnlyTexture,
    PixelAlphaReplicateTexture,
    PixelTexToDepth,
    PixelTexToDepthPlusAlpha,
    PixelSimpleSignedTexture,
    PixelGreyTexture,
    PixelRedToAll,
    PixelShaderCount
};

constexpr uint32_t TextGlyphSlots = 126;

// Members of the raster state. A resource that could not be made stays null. The buffers, shaders and
// declarations are the raster state's; textures, meshes and the animation belong to their managers.
struct RasterBuiltIns {
    GVertexDeclaration* declFloat1 = nullptr;
    GVertexDeclaration* declFloat2 = nullptr;
    GVertexDeclaration* declFloat3 = nullptr;
    GVertexDeclaration* declFloat4 = nullptr;
    GVertexDeclaration* declSkinned = nullptr;
    GVertexDeclaration* declStatic = nullptr;
    GVertexDeclaration* declSkinnedInstanced = nullptr;
    GVertexDeclaration* declStaticInstanced = nullptr;
    GVertexDeclaration* declSkinnedTangent = nullptr;
    GVertexDeclaration* declStaticTangent = nullptr;
    GVertexDeclaration* declSkinnedTangentInstanced = nullptr;
    GVertexDeclaration* declStaticTangentInstanced = nullptr;
    // Floats 0 .. 255, for instanced drawing; only with shader model 3.
    GVertexBuffer* instanceIndexBuffer = nullptr;
    // Glyph slot k: corners (0, 0), (1, 0), (0, 1), (1, 1) with 2k as the third coordinate.
    GVertexBuffer* textQuadBuffer = nullptr;
    GIndexBuffer* textIndexBuffer = nullptr;
    // Corner numbers 0, 1, 2, 3, 0.
    GVertexBuffer* quadCornerBuffer = nullptr;
    // The joined strips of RasterQuadBatch (raster_quad_batch.h).
    GVertexBuffer* quadBatchBuffer = nullptr;
    // The line list of RasterOutlineBatch (raster_outline_batch.h).
    GVertexBuffer* outlineBatchBuffer = nullptr;
    GVertexShader* textShader = nullptr;
    GVertexShader* quadShader = nullptr;
    GVertexShader* quad3DShader = nullptr;
    GVertexShader* quadOutlineShader = nullptr;
    std::array<GPixelShader*, PixelShaderCount> pixelShaders{};
    GAnimation* defaultAnimation = nullptr;
    std::array<GTexture*, ColorTextureCount> colorTextures{};
    GMesh* geoSphereStatic = nullptr;
    GMesh* geoSphereAni = nullptr;
    GMesh* cubeStatic = nullptr;
};

// Render thread only; called by set-up and take-down through the module hooks.
void RasterCreateBuiltIns();
void RasterReleaseBuiltIns();

// Appends, for s = a and a + 1, the triangles (s, s + b, s + c) and (s, s + d, s + e), advancing the cursor.
void AppendQuadBand(uint16_t*& cursor, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e);
// Fill the three primitive meshes (made with their sizes by the mesh manager); false without buffers.
bool FillGeoSphere(GMesh& mesh);
bool FillCube(GMesh& mesh);
