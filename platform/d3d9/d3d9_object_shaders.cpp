// The object shaders: instanced plain and overlay meshes, static and skinned, in the above-water,
// below-water and reflection views, and the highlight outline's pair.
//
// The sun direction points toward the sun. Instance data lies in a register array: its first register holds the stride, instance i's block
// starts stride × i registers after it. A block holds the object-space sun direction (w: opacity),
// the projection (4 rows), the shadow rows (3), the tint, the player colour, then, by view, the
// ambient colour (above water) or the clip plane and water block; then two registers per point
// light and three per bone. Point lights, shadows, clipping and the water colour are not shown.
#include "d3d9/d3d9_object_shaders.h"

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9/d3d9_skinning.h"

#include <cmath>

namespace {

enum View { Above, Below, Reflect };

template <View V, bool Animated, int Lights>
void InstancedMeshVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    // Above water the array follows two shared registers, otherwise three.
    constexpr float ArrayStart = V == Above ? 2 : 3;
    constexpr float BlockRegisters = V == Above ? 11 : V == Below ? 16 : 11;
    const float r = ArrayStart + 1 + in[D3D9Input::InstanceIndex].x * c.At(ArrayStart).x;
    D3D9Vec4 position, normal;
    D3D9MeshVertex<Animated>(in, c, r + BlockRegisters + 2 * Lights, position, normal);
    const D3D9Vec4 sun = c.At(r), tint = c.At(r + 8);
    const D3D9Vec4 ambient = V == Above ? c.At(r + 10) : c[0];
    const D3D9Vec4 direct = V == Above ? c[0] + c[1] : c[1] + c[2];
    const float length = std::sqrt(Dot3(normal, normal));
    const float facing = length > 0 ? std::fmax(Dot3(normal, sun) / length, 0.0f) : 0.0f;
    const D3D9Vec4 light = ambient + direct * facing;
    out.position = D3D9Project(c, r + 1, position);
    out.varyings[0] = {light.x * tint.x, light.y * tint.y, light.z * tint.z, sun.w};
    out.varyings[1] = in[D3D9Input::TexCoord0];
    out.varyings[2] = c.At(r + 9);
}

// Highlight outline: r0 colour, r1 a clip-space shift, r2 .. r5 the projection, bones from r6.
template <bool Animated> void OutlineVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    D3D9Vec4 position, normal;
    D3D9MeshVertex<Animated>(in, c, 6, position, normal);
    out.position = D3D9Project(c, 2, position);
    out.position.x += c[1].x * out.position.w;
    out.position.y += c[1].y * out.position.w;
    out.varyings[0] = c[0];
    out.varyings[1] = in[D3D9Input::TexCoord0];
}

// The pixel shaders, each written once for one pixel (Vec = D3D9Vec4) and four (D3D9Vec4Lanes). The
// pass binds the shadow map (or white) on stage 0; the mesh's own textures start at stage 1.
constexpr size_t DiffuseStage = 1, MaskStage = 2;

template <class Vec>
Vec Sampled(const D3D9PixelContext& context, size_t stage, const typename D3D9PixelTypes<Vec>::Varyings& v,
            const D3D9Vec4& unbound) {
    const D3D9Sampler* s = context.samplers[stage];
    return s && s->HasTexture() ? s->Sample(v[1].x, v[1].y) : D3D9PixelTypes<Vec>::Spread(unbound);
}

// Lit texture; the texture's alpha is its own.
template <class Vec> Vec MeshPixel(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    return Sampled<Vec>(context, DiffuseStage, v, {1, 1, 1, 1}) * v[0];
}

// The mask's alpha tints the texture toward the player colour; the mesh is opaque but for its opacity.
template <class Vec>
Vec MaskedMeshPixel(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using T = D3D9PixelTypes<Vec>;
    const Vec t = Sampled<Vec>(context, DiffuseStage, v, {1, 1, 1, 1});
    const auto m = Sampled<Vec>(context, MaskStage, v, {0, 0, 0, 0}).w;
    const Vec player = v[2];
    const auto keep = T::Spread(1.0f) - m;
    return {t.x * (keep + player.x * m) * v[0].x, t.y * (keep + player.y * m) * v[0].y,
            t.z * (keep + player.z * m) * v[0].z, v[0].w};
}

#define QM_MESH_VIEW(base, view, View)                                                                             \
    {base "_" view "_static_l0", &InstancedMeshVertex<View, false, 0>, 3},                                        \
        {base "_" view "_static_l3", &InstancedMeshVertex<View, false, 3>, 3},                                    \
        {base "_" view "_static_l6", &InstancedMeshVertex<View, false, 6>, 3},                                    \
        {base "_" view "_animated_l0", &InstancedMeshVertex<View, true, 0>, 3},                                   \
        {base "_" view "_animated_l3", &InstancedMeshVertex<View, true, 3>, 3},                                   \
        {base "_" view "_animated_l6", &InstancedMeshVertex<View, true, 6>, 3}

const D3D9VertexShaderEntry VertexShaders[] = {
    QM_MESH_VIEW("object_nrm", "above", Above),
    QM_MESH_VIEW("object_nrm", "below", Below),
    QM_MESH_VIEW("object_nrm", "reflect", Reflect),
    {"object_pln_static", &OutlineVertex<false>, 2},
    {"object_pln_animated", &OutlineVertex<true>, 2},
};

#undef QM_MESH_VIEW

// The light and opacity, the texture coordinate, and the masked ones' player colour.
constexpr uint16_t MeshReads = D3D9Reads(0, D3D9XYZW) | D3D9Reads(1, D3D9XY);
constexpr uint16_t MaskedMeshReads = MeshReads | D3D9Reads(2, D3D9XYZ);

const D3D9PixelShaderEntry PixelShaders[] = {
    {"object_nrm_above", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_nrm_above_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
    {"object_nrm_below", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_nrm_below_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
    {"object_nrm_reflect", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_nrm_reflect_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
    {"object_ovr_above", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_ovr_above_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
    {"object_ovr_below", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_ovr_below_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
    {"object_ovr_reflect", QM_PIXEL_FORMS(MeshPixel), MeshReads},
    {"object_ovr_reflect_mask", QM_PIXEL_FORMS(MaskedMeshPixel), MaskedMeshReads},
};

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9ObjectVertexShaders() { return VertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9ObjectPixelShaders() { return PixelShaders; }
