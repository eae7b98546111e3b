// The terrain's splatter shaders: up to three palette layers blended by the weights the vertices
// carry, lit by sun and ambient; the extra layer blends one more layer over what is drawn.
//
// Vertex: SHORT4 position (x, y, elevation, water), the ground normal, and sixteen weight bytes in
// COLOR1 .. COLOR4, each 255 - weight. From the per-draw block's first register: the masks of the
// third, second and first layers (four registers each, picking one byte of the sixteen) and the
// scale vector (1 / (32 x stretch) per layer, 2 x water level). Above water the projection is c1 .. c4
// and the pixel shader lights with its c0 .. c3 (sun in and out of shadow, the direction toward the sun, ambient);
// below water and in the reflection the vertex shader lights from c0 .. c3. Point lights, the shadow
// map and the water clip are not shown.
#include "d3d9/d3d9_terrain_shaders.h"

#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_sampler.h"

#include <cmath>

namespace {

enum View { Above, Below, Reflect };

// Register of the projection's first row and of the per-draw block, by view.
constexpr size_t ProjectionRegister(View v) { return v == Above ? 1 : v == Below ? 5 : 4; }
constexpr float BlockRegister(View v) { return v == Above ? 8 : v == Below ? 12 : 11; }

float Weight(const D3D9VertexInput& in, const D3D9Registers& c, float mask) {
    float inverse = 0;
    const D3D9Input inputs[4] = {D3D9Input::Weights0, D3D9Input::Weights1, D3D9Input::Weights2,
                                 D3D9Input::Weights3};
    for (int i = 0; i < 4; ++i)
        inverse += Dot4(c.At(mask + static_cast<float>(i)), in[inputs[i]]);
    return 1.0f - inverse;
}

// Sun and ambient light on a normal, for one pixel or vertex (D3D9Vec4) or four pixels (D3D9Vec4Lanes).
template <class Vec>
Vec SunLight(const Vec& normal, const D3D9Vec4& ambient, const D3D9Vec4& sun, const D3D9Vec4& direction) {
    using T = D3D9PixelTypes<Vec>;
    const auto length = SquareRoot(Dot3(normal, normal));
    const auto facing =
        WherePositive(length, AtLeastZero(Dot3(normal, T::Spread(direction)) / length), T::Spread(0.0f));
    const Vec a = T::Spread(ambient), s = T::Spread(sun);
    return {a.x + s.x * facing, a.y + s.y * facing, a.z + s.z * facing, T::Spread(1.0f)};
}

template <View V, int Layers> void SplatterVertex(const D3D9VertexInput& in, const D3D9Registers& c, D3D9VertexOutput& out) {
    const D3D9Vec4 p = in[D3D9Input::Position];
    const D3D9Vec4 world{p.x, p.y, p.z, 1};
    constexpr size_t m = ProjectionRegister(V);
    out.position = {Dot4(c[m], world), Dot4(c[m + 1], world), Dot4(c[m + 2], world), Dot4(c[m + 3], world)};
    const float block = BlockRegister(V);
    const D3D9Vec4 scale = c.At(block + 12);
    // Layer k's mask: the first at block + 8, the second at block + 4, the third at block.
    out.varyings[0] = {Weight(in, c, block + 8), Layers > 1 ? Weight(in, c, block + 4) : 0.0f,
                       Layers > 2 ? Weight(in, c, block) : 0.0f, 0};
    out.varyings[1] = {world.x * scale.x, world.y * scale.x, world.x * scale.y, world.y * scale.y};
    out.varyings[2] = {world.x * scale.z, world.y * scale.z, 0, 0};
    if constexpr (V == Above)
        out.varyings[3] = in[D3D9Input::Normal];
    else
        out.varyings[3] = SunLight(in[D3D9Input::Normal], c[0], c[1] + c[2], c[3]);
}

// The pixel shaders, each written once for one pixel (Vec = D3D9Vec4) and four (D3D9Vec4Lanes).
template <class Vec>
Vec Layer(const D3D9PixelContext& context, size_t stage, typename D3D9PixelTypes<Vec>::Float u,
          typename D3D9PixelTypes<Vec>::Float v) {
    const D3D9Sampler* s = context.samplers[stage];
    // A layer without its palette shows mid grey, so the ground's shape and light still show.
    return s && s->HasTexture() ? s->Sample(u, v) : D3D9PixelTypes<Vec>::Spread(D3D9Vec4{0.5f, 0.5f, 0.5f, 1});
}

template <View V, class Vec>
Vec Light(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    if constexpr (V == Above) {
        const D3D9Registers& c = context.constants;
        return SunLight(v[3], c[3], c[0] + c[1], c[2]);
    } else {
        return v[3];
    }
}

// The layers' colours weighted; where the weights do not add up to one the heaviest layers decide.
template <View V, int Layers, class Vec>
Vec SplatterPixel(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    using T = D3D9PixelTypes<Vec>;
    using Float = typename T::Float;
    const Float weights[3] = {AtLeastZero(v[0].x), AtLeastZero(v[0].y), AtLeastZero(v[0].z)};
    const Float uv[3][2] = {{v[1].x, v[1].y}, {v[1].z, v[1].w}, {v[2].x, v[2].y}};
    Vec sum = T::Spread(D3D9Vec4{});
    Float total = T::Spread(0.0f);
    for (int k = 0; k < Layers; ++k) {
        sum = sum + Layer<Vec>(context, static_cast<size_t>(1 + k), uv[k][0], uv[k][1]) * weights[k];
        total = total + weights[k];
    }
    Vec colour = sum * (T::Spread(1.0f) / total);
    if (!AllPositive(total)) colour = WherePositive(total, colour, Layer<Vec>(context, 1, uv[0][0], uv[0][1]));
    const Vec light = Light<V, Vec>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, T::Spread(1.0f)};
}

// The extra layer: the first layer's colour with its weight as alpha.
template <View V, class Vec>
Vec ExtraLayerPixel(const D3D9PixelContext& context, const typename D3D9PixelTypes<Vec>::Varyings& v) {
    const Vec colour = Layer<Vec>(context, 1, v[1].x, v[1].y), light = Light<V, Vec>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, AtMostOne(AtLeastZero(v[0].x))};
}

// What the splatter pixels read: the layers' weights and coordinates, and the normal or light.
constexpr uint16_t SplatterReads(int layers) {
    return D3D9Reads(0, layers > 2 ? D3D9XYZ : layers > 1 ? D3D9XY : D3D9X) |
           D3D9Reads(1, layers > 1 ? D3D9XYZW : D3D9XY) | (layers > 2 ? D3D9Reads(2, D3D9XY) : 0) |
           D3D9Reads(3, D3D9XYZ);
}
constexpr uint16_t ExtraLayerReads = D3D9Reads(0, D3D9X) | D3D9Reads(1, D3D9XY) | D3D9Reads(3, D3D9XYZ);

#define QM_LIT_VERTEX(name, view, layers)                                                                     \
    {name "_l0", &SplatterVertex<view, layers>, 4}, {name "_l3", &SplatterVertex<view, layers>, 4},         \
        {name "_l6", &SplatterVertex<view, layers>, 4}
#define QM_LIT_PIXEL(name, reads, ...)                                                                        \
    {name "_l0", QM_PIXEL_FORMS(__VA_ARGS__), reads}, {name "_l3", QM_PIXEL_FORMS(__VA_ARGS__), reads},         \
        {name "_l6", QM_PIXEL_FORMS(__VA_ARGS__), reads}

const D3D9VertexShaderEntry VertexShaders[] = {
    {"terrain_splatter_above_t1", &SplatterVertex<Above, 1>, 4},
    {"terrain_splatter_above_t2", &SplatterVertex<Above, 2>, 4},
    {"terrain_splatter_above_t3", &SplatterVertex<Above, 3>, 4},
    QM_LIT_VERTEX("terrain_splatter_below_t1", Below, 1),
    QM_LIT_VERTEX("terrain_splatter_below_t2", Below, 2),
    QM_LIT_VERTEX("terrain_splatter_below_t3", Below, 3),
    QM_LIT_VERTEX("terrain_splatter_reflect_t1", Reflect, 1),
    QM_LIT_VERTEX("terrain_splatter_reflect_t2", Reflect, 2),
    QM_LIT_VERTEX("terrain_splatter_reflect_t3", Reflect, 3),
};

const D3D9PixelShaderEntry PixelShaders[] = {
    QM_LIT_PIXEL("terrain_splatter_above_t1", SplatterReads(1), SplatterPixel, Above, 1),
    QM_LIT_PIXEL("terrain_splatter_above_t2", SplatterReads(2), SplatterPixel, Above, 2),
    QM_LIT_PIXEL("terrain_splatter_above_t3", SplatterReads(3), SplatterPixel, Above, 3),
    QM_LIT_PIXEL("terrain_splatter_above_ext", ExtraLayerReads, ExtraLayerPixel, Above),
    {"terrain_splatter_below_t1", QM_PIXEL_FORMS(SplatterPixel, Below, 1), SplatterReads(1)},
    {"terrain_splatter_below_t2", QM_PIXEL_FORMS(SplatterPixel, Below, 2), SplatterReads(2)},
    {"terrain_splatter_below_t3", QM_PIXEL_FORMS(SplatterPixel, Below, 3), SplatterReads(3)},
    {"terrain_splatter_below_ext", QM_PIXEL_FORMS(ExtraLayerPixel, Below), ExtraLayerReads},
    {"terrain_splatter_reflect_t1", QM_PIXEL_FORMS(SplatterPixel, Reflect, 1), SplatterReads(1)},
    {"terrain_splatter_reflect_t2", QM_PIXEL_FORMS(SplatterPixel, Reflect, 2), SplatterReads(2)},
    {"terrain_splatter_reflect_t3", QM_PIXEL_FORMS(SplatterPixel, Reflect, 3), SplatterReads(3)},
    {"terrain_splatter_reflect_ext", QM_PIXEL_FORMS(ExtraLayerPixel, Reflect), ExtraLayerReads},
};

#undef QM_LIT_VERTEX
#undef QM_LIT_PIXEL

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9TerrainVertexShaders() { return VertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9TerrainPixelShaders() { return PixelShaders; }
