// The vertex shaders of the shadow map and of the fog of war. Their pixel shaders are the small raster
// ones: "raster_textodepth" (and "raster_textodepthplusalpha" for cut-out textures) shows the depth
// these put into the colour, "raster_redtoall" and "raster_textureonly" the fog texture at the
// texture coordinate.
//
// Shadow map: a point's depth is its third shadow clip row, 0 at the light and 1 at the far end of
// the shadow volume; the colour is (depth, depth, depth, 1) over a target cleared to white.
// - "terrain_shadow": c0 .. c2 the clip rows, c3.x added to the ground elevation (pushing the ground
//   away from a high sun so that it does not shadow itself); the rest of c3 is not used.
// - "object_shd_static", "object_shd_animated": c0 the direction toward the sun and the texel size
//   (not used here); c1.x the stride of the instance array that follows, each block the three clip
//   rows times the instance's world matrix, then three registers per bone.
// Fog of war: the texture coordinate maps the point's world x and y onto its fog section's texture.
// - "terrain_fogofwar": c0 .. c3 the view-projection, c5 (1 / width, 1 / height, -left / width,
//   -top / height) of the section in world units.
// - "object_fow_static", "object_fow_animated": c0.x the stride, each block from c1 the projection
//   (4 rows), the rows from object space to the fog texture's u and v, then three registers per bone.
//   The meshes land on the depths their main pass wrote: the pass tests for equal depth.
// - "fogofwar_circle": circles of vision into the fog textures; the quad corner (x, y) of circle k
//   (the vertex's blend index) scales ck (clip centre x, y, radius across, radius down).
#include "d3d9/d3d9_shadow_fog_shaders.h"

#include "d3d9/d3d9_skinning.h"

namespace {

D3D9Vec4 DepthColour(float depth) {
    return {depth, depth, depth, 1};
}

void TerrainShadowVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    const D3D9Vec4 ground{p.x, p.y, p.z + c[3].x, 1};
    out.position = {Dot4(c[0], ground), Dot4(c[1], ground), Dot4(c[2], ground), 1};
    out.varyings[0] = DepthColour(out.position.z);
}

template <bool Animated>
void ObjectShadowVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const float r = 2 + in[D3D9Input::InstanceIndex].x * c[1].x;
    D3D9Vec4 position, normal;
    D3D9MeshVertex<Animated>(in, c, r + 3, position, normal);
    out.position = {Dot4(c.At(r), position), Dot4(c.At(r + 1), position), Dot4(c.At(r + 2), position), 1};
    out.varyings[0] = DepthColour(out.position.z);
    // Cut-out textures keep their shape in the shadow through the alpha test.
    out.varyings[1] = in[D3D9Input::TexCoord0];
}

void TerrainFogVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    const D3D9Vec4 world{p.x, p.y, p.z, 1};
    out.position = D3D9Project(c, 0, world);
    const D3D9Vec4 section = c[5];
    out.varyings[0] = {1, 1, 1, 1};
    out.varyings[1] = {world.x * section.x + section.z, world.y * section.y + section.w, 0, 0};
}

template <bool Animated>
void ObjectFogVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const float r = 1 + in[D3D9Input::InstanceIndex].x * c[0].x;
    D3D9Vec4 position, normal;
    D3D9MeshVertex<Animated>(in, c, r + 6, position, normal);
    out.position = D3D9Project(c, r, position);
    out.varyings[0] = {1, 1, 1, 1};
    out.varyings[1] = {Dot4(c.At(r + 4), position), Dot4(c.At(r + 5), position), 0, 0};
}

void FogCircleVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 corner = in[D3D9Input::Position];
    const D3D9Vec4 circle = c.At(in[D3D9Input::BlendIndices].x);
    out.position = {circle.x + corner.x * circle.z, circle.y + corner.y * circle.w, 0, 1};
    out.varyings[0] = {1, 1, 1, 1};
    // The circle's texture spans the quad, its top row at the top.
    out.varyings[1] = {0.5f + 0.5f * corner.x, 0.5f - 0.5f * corner.y, 0, 0};
}

const D3D9VertexShaderEntry VertexShaders[] = {
    {"terrain_shadow", &TerrainShadowVertex, 1},
    {"object_shd_static", &ObjectShadowVertex<false>, 2},
    {"object_shd_animated", &ObjectShadowVertex<true>, 2},
    {"terrain_fogofwar", &TerrainFogVertex, 2},
    {"object_fow_static", &ObjectFogVertex<false>, 2},
    {"object_fow_animated", &ObjectFogVertex<true>, 2},
    {"fogofwar_circle", &FogCircleVertex, 2},
};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9ShadowFogVertexShaders() {
    return VertexShaders;
}
