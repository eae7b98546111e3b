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

using Varyings = std::array<D3D9Vec4, D3D9VaryingCount>;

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

D3D9Vec4 SunLight(const D3D9Vec4& normal, const D3D9Vec4& ambient, const D3D9Vec4& sun, const D3D9Vec4& direction) {
    const float length = std::sqrt(Dot3(normal, normal));
    const float facing = length > 0 ? std::fmax(Dot3(normal, direction) / length, 0.0f) : 0.0f;
    return {ambient.x + sun.x * facing, ambient.y + sun.y * facing, ambient.z + sun.z * facing, 1};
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

D3D9Vec4 Layer(const D3D9PixelContext& context, size_t stage, float u, float v) {
    const D3D9Sampler* s = context.samplers[stage];
    // A layer without its palette shows mid grey, so the ground's shape and light still show.
    return s && s->HasTexture() ? s->Sample(u, v) : D3D9Vec4{0.5f, 0.5f, 0.5f, 1};
}

template <View V> D3D9Vec4 Light(const D3D9PixelContext& context, const Varyings& v) {
    if constexpr (V == Above) {
        const D3D9Registers& c = context.constants;
        return SunLight(v[3], c[3], c[0] + c[1], c[2]);
    } else {
        return v[3];
    }
}

// The layers' colours weighted; where the weights do not add up to one the heaviest layers decide.
template <View V, int Layers> D3D9Vec4 SplatterPixel(const D3D9PixelContext& context, const Varyings& v) {
    const float weights[3] = {std::fmax(v[0].x, 0.0f), std::fmax(v[0].y, 0.0f), std::fmax(v[0].z, 0.0f)};
    const float uv[3][2] = {{v[1].x, v[1].y}, {v[1].z, v[1].w}, {v[2].x, v[2].y}};
    D3D9Vec4 sum{};
    float total = 0;
    for (int k = 0; k < Layers; ++k) {
        sum = sum + Layer(context, static_cast<size_t>(1 + k), uv[k][0], uv[k][1]) * weights[k];
        total += weights[k];
    }
    const D3D9Vec4 colour = total > 0 ? sum * (1.0f / total) : Layer(context, 1, uv[0][0], uv[0][1]);
    const D3D9Vec4 light = Light<V>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, 1};
}

// The extra layer: the first layer's colour with its weight as alpha.
template <View V> D3D9Vec4 ExtraLayerPixel(const D3D9PixelContext& context, const Varyings& v) {
    const D3D9Vec4 colour = Layer(context, 1, v[1].x, v[1].y), light = Light<V>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, std::fmin(std::fmax(v[0].x, 0.0f), 1.0f)};
}

// The four-wide forms of the pixel shaders above, step for step.
D3D9Vec4Lanes Layer(const D3D9PixelContext& context, size_t stage, D3D9PixelFloats u, D3D9PixelFloats v) {
    const D3D9Sampler* s = context.samplers[stage];
    return s && s->HasTexture() ? s->Sample(u, v) : D3D9Vec4Lanes::All({0.5f, 0.5f, 0.5f, 1});
}

D3D9Vec4Lanes SunLight(const D3D9Vec4Lanes& normal, const D3D9Vec4& ambient, const D3D9Vec4& sun,
                       const D3D9Vec4& direction) {
    const D3D9PixelFloats length = SquareRoot(Dot3(normal, normal));
    const D3D9PixelFloats facing = WherePositive(
        length, AtLeastZero(Dot3(normal, D3D9Vec4Lanes::All(direction)) / length), D3D9PixelFloats::All(0));
    const D3D9Vec4Lanes a = D3D9Vec4Lanes::All(ambient), s = D3D9Vec4Lanes::All(sun);
    return {a.x + s.x * facing, a.y + s.y * facing, a.z + s.z * facing, D3D9PixelFloats::All(1)};
}

template <View V> D3D9Vec4Lanes Light(const D3D9PixelContext& context, const D3D9VaryingLanes& v) {
    if constexpr (V == Above) {
        const D3D9Registers& c = context.constants;
        return SunLight(v[3], c[3], c[0] + c[1], c[2]);
    } else {
        return v[3];
    }
}

template <View V, int Layers>
D3D9Vec4Lanes SplatterPixelLanes(const D3D9PixelContext& context, const D3D9VaryingLanes& v) {
    const D3D9PixelFloats weights[3] = {AtLeastZero(v[0].x), AtLeastZero(v[0].y), AtLeastZero(v[0].z)};
    const D3D9PixelFloats uv[3][2] = {{v[1].x, v[1].y}, {v[1].z, v[1].w}, {v[2].x, v[2].y}};
    D3D9Vec4Lanes sum = D3D9Vec4Lanes::All({});
    D3D9PixelFloats total = D3D9PixelFloats::All(0);
    for (int k = 0; k < Layers; ++k) {
        sum = sum + Layer(context, static_cast<size_t>(1 + k), uv[k][0], uv[k][1]) * weights[k];
        total = total + weights[k];
    }
    D3D9Vec4Lanes colour = sum * (D3D9PixelFloats::All(1.0f) / total);
    if (!AllPositive(total)) {
        const D3D9Vec4Lanes first = Layer(context, 1, uv[0][0], uv[0][1]);
        colour = {WherePositive(total, colour.x, first.x), WherePositive(total, colour.y, first.y),
                  WherePositive(total, colour.z, first.z), WherePositive(total, colour.w, first.w)};
    }
    const D3D9Vec4Lanes light = Light<V>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, D3D9PixelFloats::All(1)};
}

template <View V> D3D9Vec4Lanes ExtraLayerPixelLanes(const D3D9PixelContext& context, const D3D9VaryingLanes& v) {
    const D3D9Vec4Lanes colour = Layer(context, 1, v[1].x, v[1].y), light = Light<V>(context, v);
    return {colour.x * light.x, colour.y * light.y, colour.z * light.z, AtMostOne(AtLeastZero(v[0].x))};
}

#define QM_LIT_VERTEX(name, view, layers)                                                                     \
    {name "_l0", &SplatterVertex<view, layers>, 4}, {name "_l3", &SplatterVertex<view, layers>, 4},         \
        {name "_l6", &SplatterVertex<view, layers>, 4}
#define QM_LIT_PIXEL(name, function, lanes)                                                                   \
    {name "_l0", function, lanes}, {name "_l3", function, lanes}, { name "_l6", function, lanes }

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
    QM_LIT_PIXEL("terrain_splatter_above_t1", (&SplatterPixel<Above, 1>), (&SplatterPixelLanes<Above, 1>)),
    QM_LIT_PIXEL("terrain_splatter_above_t2", (&SplatterPixel<Above, 2>), (&SplatterPixelLanes<Above, 2>)),
    QM_LIT_PIXEL("terrain_splatter_above_t3", (&SplatterPixel<Above, 3>), (&SplatterPixelLanes<Above, 3>)),
    QM_LIT_PIXEL("terrain_splatter_above_ext", (&ExtraLayerPixel<Above>), (&ExtraLayerPixelLanes<Above>)),
    {"terrain_splatter_below_t1", &SplatterPixel<Below, 1>, &SplatterPixelLanes<Below, 1>},
    {"terrain_splatter_below_t2", &SplatterPixel<Below, 2>, &SplatterPixelLanes<Below, 2>},
    {"terrain_splatter_below_t3", &SplatterPixel<Below, 3>, &SplatterPixelLanes<Below, 3>},
    {"terrain_splatter_below_ext", &ExtraLayerPixel<Below>, &ExtraLayerPixelLanes<Below>},
    {"terrain_splatter_reflect_t1", &SplatterPixel<Reflect, 1>, &SplatterPixelLanes<Reflect, 1>},
    {"terrain_splatter_reflect_t2", &SplatterPixel<Reflect, 2>, &SplatterPixelLanes<Reflect, 2>},
    {"terrain_splatter_reflect_t3", &SplatterPixel<Reflect, 3>, &SplatterPixelLanes<Reflect, 3>},
    {"terrain_splatter_reflect_ext", &ExtraLayerPixel<Reflect>, &ExtraLayerPixelLanes<Reflect>},
};

#undef QM_LIT_VERTEX
#undef QM_LIT_PIXEL

} // namespace

std::span<const D3D9VertexShaderEntry> D3D9TerrainVertexShaders() { return VertexShaders; }
std::span<const D3D9PixelShaderEntry> D3D9TerrainPixelShaders() { return PixelShaders; }
