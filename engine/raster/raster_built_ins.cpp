// Making and releasing the built-in resources, in their fixed order.
#include "raster/raster_built_ins.h"

#include "d3d9/d3d9.h"
#include "raster/animation_manager.h"
#include "raster/g_animation.h"
#include "raster/g_index_buffer.h"
#include "raster/g_mesh.h"
#include "raster/g_shader.h"
#include "raster/g_vertex_buffer.h"
#include "raster/g_vertex_declaration.h"
#include "raster/quad_index_buffer.h"
#include "raster/raster_outline_batch.h"
#include "raster/raster_quad_batch.h"
#include "raster/raster_state.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Offsets are in bytes. Type and usage are cast because D3DVERTEXELEMENT9 stores them as single
// bytes.
constexpr D3DVERTEXELEMENT9 Element(WORD stream, WORD offset, D3DDECLTYPE type, D3DDECLUSAGE usage,
                                    BYTE index) {
    return {stream, offset, static_cast<BYTE>(type), D3DDECLMETHOD_DEFAULT, static_cast<BYTE>(usage), index};
}

// The list is taken by value, so the end marker goes onto a copy. Direct3D finds the length of a
// declaration by that marker, so nothing may follow it. The pointer passed on is valid only during
// the call.
GVertexDeclaration* Declaration(std::vector<D3DVERTEXELEMENT9> elements) {
    elements.push_back(D3DDECL_END());
    return RasterCreateVertexDeclaration(elements.data());
}

// One element at offset 0 of stream 0, so the type alone decides how many floats the shader gets.
GVertexDeclaration* PositionOnly(D3DDECLTYPE type) {
    return Declaration({Element(0, 0, type, D3DDECLUSAGE_POSITION, 0)});
}

// The mesh vertex layouts: static or skinned in stream 0, optionally tangents in stream 1 and the
// per-instance index in the next stream.
GVertexDeclaration* MeshDeclaration(bool skinned, bool tangents, bool instanced) {
    // Position fills bytes 0-11, normal 12-23 and texture coordinates 24-31, which makes a static
    // vertex 32 bytes.
    std::vector<D3DVERTEXELEMENT9> elements = {
        Element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
        Element(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0),
        Element(0, 24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0),
    };
    // Skinning appends two four-byte elements at 32 and 36, so a skinned vertex takes 40 bytes.
    // UBYTE4N scales a weight byte of 255 to 1.0, while the UBYTE4 indices keep their whole
    // values.
    if (skinned) {
        elements.push_back(Element(0, 32, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0));
        elements.push_back(Element(0, 36, D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_BLENDWEIGHT, 0));
    }
    // The next free stream for the instance index: 1 without tangents, 2 with them.
    WORD stream = 1;
    // Two three-float vectors, 24 bytes per vertex. Usage indices 1 and 2 keep them apart from the
    // mesh's own texture coordinates at index 0.
    if (tangents) {
        elements.push_back(Element(1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1));
        elements.push_back(Element(1, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 2));
        stream = 2;
    }
    // Usage index 1, because a skinned layout already has BLENDINDICES 0. The single float matches
    // the elements of instanceIndexBuffer.
    if (instanced) elements.push_back(Element(stream, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDINDICES, 1));
    return Declaration(elements);
}

// A new vertex buffer of 4-byte floats.
GVertexBuffer* FloatBuffer(const std::vector<float>& floats) {
    // When the lock gives no memory, the buffer is still returned, with nothing written to it.
    auto* buffer = new GVertexBuffer(static_cast<uint32_t>(floats.size()), 4);
    GVertexBufferLock lock = buffer->Lock();
    if (lock.Data()) std::memcpy(lock.Data(), floats.data(), floats.size() * 4);
    return buffer;
}

// 126 slots of four corners make 504 vertices of three floats, the 12-byte layout that declFloat3
// describes.
GVertexBuffer* TextQuadBuffer() {
    auto* buffer = new GVertexBuffer(TextGlyphSlots * 4, 12);
    GVertexBufferLock lock = buffer->Lock();
    if (auto* out = static_cast<float*>(lock.Data()))
        for (uint32_t k = 0; k < TextGlyphSlots; ++k) {
            // The slot number is doubled: slot 3 stores 6 in all four corners, and the last slot,
            // 125, stores 250.
            const float slot = static_cast<float>(2 * k);
            const float corners[4][3] = {{0, 0, slot}, {1, 0, slot}, {0, 1, slot}, {1, 1, slot}};
            // A slot is 4 corners of 3 floats, so slot k starts at float 12k; slot 3 starts at
            // float 36.
            std::memcpy(out + 12 * k, corners, sizeof(corners));
        }
    return buffer;
}

// Must keep the order of RasterPixelShader, since one index picks both the name here and the place
// in pixelShaders.
constexpr const char* PixelShaderNames[PixelShaderCount] = {"raster_notexture",
                                                            "raster_simpletexture",
                                                            "raster_textureonly",
                                                            "raster_alphaonlytexture",
                                                            "raster_alphareplicatetexture",
                                                            "raster_textodepth",
                                                            "raster_textodepthplusalpha",
                                                            "raster_simplesignedtexture",
                                                            "raster_greytexture",
                                                            "raster_redtoall"};

struct ColorTextureEntry {
    const char* name;
    D3DCOLOR value;
};
// Must keep the order of RasterColorTexture, since callers find a texture by that enum. Only
// Transparent has a zero alpha byte.
constexpr ColorTextureEntry ColorTextures[ColorTextureCount] = {
    {"Red", 0xFF000080},         {"Green", 0xFF008000},   {"Blue", 0xFF800000},   {"White", 0xFFFFFFFF},
    {"Gray", 0xFF808080},        {"Black", 0xFF000000},   {"Purple", 0xFF800080}, {"Yellow", 0xFFC0C000},
    {"Transparent", 0x00000000}, {"UpNormal", 0xFF7F7FFF}};

// Null when the manager makes no mesh. The result of fill is not looked at, so a mesh is returned
// even if filling it reported false.
GMesh* MakeMesh(RasterState& r, const char* name, uint32_t vertices, uint32_t triangles, bool skinned,
                bool (*fill)(GMesh&)) {
    GMesh* mesh = r.meshManager.CreateFromData(name, vertices, triangles, skinned);
    if (mesh) fill(*mesh);
    return mesh;
}

// Takes the pointer by reference so the owner's copy becomes null. Deleting null does nothing, so
// resources that were never made, or were already released, need no test.
template <class T> void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

// The release call needs the object, so it must come before the delete.
void ReleaseVertexShader(GVertexShader*& shader) {
    if (!shader) return;
    RasterReleaseVertexShader(shader);
    DeleteAndClear(shader);
}

} // namespace

// Overwrites the pointers without freeing what they held, so a second call needs
// RasterReleaseBuiltIns in between. The shader model and the managers must be ready beforehand.
void RasterCreateBuiltIns() {
    RasterState& r = Raster();
    RasterBuiltIns& b = r.builtIns;
    // Declarations come first because the vertex shaders below are loaded with declFloat1 and
    // declFloat3.
    b.declFloat1 = PositionOnly(D3DDECLTYPE_FLOAT1);
    b.declFloat2 = PositionOnly(D3DDECLTYPE_FLOAT2);
    b.declFloat3 = PositionOnly(D3DDECLTYPE_FLOAT3);
    b.declFloat4 = PositionOnly(D3DDECLTYPE_FLOAT4);
    // For any other shader model instanceIndexBuffer stays null, so code that uses it must depend
    // on the same condition.
    if (r.shaderModel == 0x30) {
        std::vector<float> indices(256);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<float>(i);
        b.instanceIndexBuffer = FloatBuffer(indices);
    }
    b.textShader = RasterLoadVertexShader("raster_text", b.declFloat3);
    b.textQuadBuffer = TextQuadBuffer();
    b.textIndexBuffer = RasterCreateQuadIndexBuffer(TextGlyphSlots);
    // The three quad shaders read one float per vertex, the layout of quadCornerBuffer.
    b.quadShader = RasterLoadVertexShader("raster_quad", b.declFloat1);
    b.quad3DShader = RasterLoadVertexShader("raster_quad3D", b.declFloat1);
    b.quadOutlineShader = RasterLoadVertexShader("raster_quadoutline", b.declFloat1);
    b.quadCornerBuffer = FloatBuffer({0, 1, 2, 3, 0});
    // The fill function gets only a pointer, so this length must cover everything it writes. The
    // outline list below follows the same rule.
    std::vector<float> strip(RasterQuadBatchStripLength);
    RasterFillQuadBatchStrip(strip.data());
    b.quadBatchBuffer = FloatBuffer(strip);
    std::vector<float> outlines(RasterOutlineBatchListLength);
    RasterFillOutlineBatchList(outlines.data());
    b.outlineBatchBuffer = FloatBuffer(outlines);
    // The flags are skinned, tangents, instanced; the eight calls cover every combination.
    b.declSkinned = MeshDeclaration(true, false, false);
    b.declStatic = MeshDeclaration(false, false, false);
    b.declSkinnedInstanced = MeshDeclaration(true, false, true);
    b.declStaticInstanced = MeshDeclaration(false, false, true);
    b.declSkinnedTangent = MeshDeclaration(true, true, false);
    b.declStaticTangent = MeshDeclaration(false, true, false);
    b.declSkinnedTangentInstanced = MeshDeclaration(true, true, true);
    b.declStaticTangentInstanced = MeshDeclaration(false, true, true);
    for (size_t i = 0; i < PixelShaderCount; ++i)
        b.pixelShaders[i] = RasterLoadPixelShader(PixelShaderNames[i]);
    b.defaultAnimation = r.animationManager.CreateIdentity();
    // Takes a reference for the pointer kept here.
    if (b.defaultAnimation) r.animationManager.AddRef(b.defaultAnimation);
    for (size_t i = 0; i < ColorTextureCount; ++i)
        b.colorTextures[i] = r.textureManager.GetColorTexture(ColorTextures[i].name, ColorTextures[i].value);
    // Both spheres use the same sizes and the same fill function; only the skinned flag differs.
    b.geoSphereStatic = MakeMesh(r, "GeoSphere_Static", 27, 48, false, &FillGeoSphere);
    b.geoSphereAni = MakeMesh(r, "GeoSphere_Ani", 27, 48, true, &FillGeoSphere);
    // Six faces with four corners of their own give 24 vertices, and two triangles per face give
    // 12.
    b.cubeStatic = MakeMesh(r, "Cube_Static", 24, 12, false, &FillCube);
}

// Works on a partly made set too, because null entries are skipped or deleted harmlessly.
void RasterReleaseBuiltIns() {
    RasterBuiltIns& b = Raster().builtIns;
    DeleteAndClear(b.quadCornerBuffer);
    DeleteAndClear(b.quadBatchBuffer);
    DeleteAndClear(b.outlineBatchBuffer);
    DeleteAndClear(b.instanceIndexBuffer);
    DeleteAndClear(b.textQuadBuffer);
    DeleteAndClear(b.textIndexBuffer);
    // The loop variable is a reference to the pointer, so the array entry itself is cleared.
    for (GPixelShader*& shader : b.pixelShaders)
        if (shader) {
            RasterReleasePixelShader(shader);
            DeleteAndClear(shader);
        }
    // The list holds the addresses of the members, so the members become null and not copies of
    // them.
    for (GVertexShader** shader : {&b.quadShader, &b.quad3DShader, &b.quadOutlineShader, &b.textShader})
        ReleaseVertexShader(*shader);
    // Declarations go after the shaders that were loaded with them.
    for (GVertexDeclaration** declaration :
         {&b.declFloat1, &b.declFloat2, &b.declFloat3, &b.declFloat4, &b.declStatic, &b.declSkinned,
          &b.declSkinnedInstanced, &b.declStaticInstanced, &b.declStaticTangent, &b.declSkinnedTangent,
          &b.declSkinnedTangentInstanced, &b.declStaticTangentInstanced})
        DeleteAndClear(*declaration);
    // The textures, meshes and animation went with their managers.
    b.defaultAnimation = nullptr;
    // Cleared without deleting, since deleting here would free the managers' objects a second
    // time.
    b.colorTextures.fill(nullptr);
    b.geoSphereStatic = b.geoSphereAni = b.cubeStatic = nullptr;
}
