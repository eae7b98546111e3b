// The raster back end's built-in shaders: text and screen quads, and the small pixel shaders.
// Varying 0 carries the colour, varying 1 the texture coordinate, for every shader here.
#include "d3d9/d3d9_raster_shaders.h"

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

// Stage 0's texture at uv, black without one; for one pixel (Vec = D3D9Vec4) or four (D3D9Vec4Lanes).
template <class Vec> Vec Texture0(const D3D9PixelContext& context, const Vec& uv) {
    const D3D9Sampler* s = context.samplers[0];
    return s ? s->Sample(uv.x, uv.y) : D3D9PixelTypes<Vec>::Spread(D3D9Vec4{0, 0, 0, 1});
}

// Text: corner (s, t) of glyph slot q at c2+2q (x, y, width, height), texture cell at c3+2q (u, v,
// du, dv), depth c1.x, colour c0. The vertex carries (s, t, 2q).
void TextVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    const D3D9Vec4 rect = c.At(2 + p.z), cell = c.At(3 + p.z);
    out.position = {rect.x + p.x * rect.z, rect.y + p.y * rect.w, c[1].x, 1};
    out.varyings[0] = c[0];
    out.varyings[1] = {cell.x + p.x * cell.z, cell.y + p.y * cell.w, 0, 0};
}

// Screen quad: corner k (the vertex's one float) at c1+k (x, y, u, v), depth c5.x, colour c0.
void QuadVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 corner = c.At(1 + in[D3D9Input::Position].x);
    out.position = {corner.x, corner.y, c[5].x, 1};
    out.varyings[0] = c[0];
    out.varyings[1] = {corner.z, corner.w, 0, 0};
}

// Quad with whole positions: corner k at c1+k (clip x, y, z, w), texture coordinate c5+k.
void Quad3DVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const float k = in[D3D9Input::Position].x;
    out.position = c.At(1 + k);
    out.varyings[0] = c[0];
    out.varyings[1] = c.At(5 + k);
}

// Outline: corner k at c1+k (x, y, depth, 1), colour c0.
void QuadOutlineVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    out.position = c.At(1 + in[D3D9Input::Position].x);
    out.varyings[0] = c[0];
}

// Vertices already in clip space, moved by the register the instance number names (c0 when the
// declaration has no instance number): the colour and texture coordinate pass through.
void PassThroughVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 offset = c.At(in[D3D9Input::InstanceIndex].x);
    out.position = in[D3D9Input::Position] + D3D9Vec4{offset.x, offset.y, offset.z, 0};
    out.varyings[0] = in[D3D9Input::Color];
    out.varyings[1] = in[D3D9Input::TexCoord0];
}

using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;

// The busiest ones, each written once for one pixel (Vec = D3D9Vec4) and four (D3D9Vec4Lanes).
template <class Vec> Vec NoTexture(const D3D9PixelContext&, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    return v[0];
}
template <class Vec>
Vec SimpleTexture(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    return Texture0(context, v[1]) * v[0];
}
template <class Vec>
Vec TextureOnly(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    return Texture0(context, v[1]);
}

D3D9Vec4 AlphaOnlyTexture(const D3D9PixelContext& context, const Varyings& v) {
    return {v[0].x, v[0].y, v[0].z, v[0].w * Texture0(context, v[1]).w};
}

D3D9Vec4 AlphaReplicateTexture(const D3D9PixelContext& context, const Varyings& v) {
    const float a = Texture0(context, v[1]).w * v[0].w;
    return {a, a, a, a};
}

// The depth shaders show what the vertex shader put into the colour: objects drawn into depth-like
// targets (shadow, fog) compute their value per vertex.
D3D9Vec4 ToDepth(const D3D9PixelContext&, const Varyings& v) { return v[0]; }

D3D9Vec4 ToDepthPlusAlpha(const D3D9PixelContext& context, const Varyings& v) {
    return {v[0].x, v[0].y, v[0].z, Texture0(context, v[1]).w};
}

// Signed textures keep -1 .. 1 in 0 .. 1.
D3D9Vec4 SimpleSignedTexture(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 t = Texture0(context, v[1]);
    return D3D9Vec4{t.x * 2 - 1, t.y * 2 - 1, t.z * 2 - 1, t.w} * v[0];
}

D3D9Vec4 GreyTexture(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 t = Texture0(context, v[1]);
    const float grey = t.x * 0.299f + t.y * 0.587f + t.z * 0.114f;
    return D3D9Vec4{grey, grey, grey, t.w} * v[0];
}

template <class Vec>
Vec RedToAll(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    const auto r = Texture0(context, v[1]).x;
    return {r, r, r, r};
}

const D3D9VertexShaderEntry RasterVertexShaders[] = {
    {"raster_text", &TextVertex, 2},
    {"raster_quad", &QuadVertex, 2},
    {"raster_quad3d", &Quad3DVertex, 2},
    {"raster_quadoutline", &QuadOutlineVertex, 1},
    {"raster_passthrough", &PassThroughVertex, 2},
};

const D3D9PixelShaderEntry RasterPixelShaders[] = {
    {"raster_notexture", QM_PIXEL_FORMS(NoTexture)},
    {"raster_simpletexture", QM_PIXEL_FORMS(SimpleTexture), D3D9Reads(0, D3D9XYZW) | D3D9Reads(1, D3D9XY)},
    {"raster_textureonly", QM_PIXEL_FORMS(TextureOnly), D3D9Reads(1, D3D9XY)},
    {"raster_alphaonlytexture", &AlphaOnlyTexture},
    {"raster_alphareplicatetexture", &AlphaReplicateTexture},
    {"raster_textodepth", &ToDepth},
    {"raster_textodepthplusalpha", &ToDepthPlusAlpha},
    {"raster_simplesignedtexture", &SimpleSignedTexture},
    {"raster_greytexture", &GreyTexture},
    {"raster_redtoall", QM_PIXEL_FORMS(RedToAll), D3D9Reads(1, D3D9XY)},
};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9RasterVertexShaders() { return RasterVertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9RasterPixelShaders() { return RasterPixelShaders; }
