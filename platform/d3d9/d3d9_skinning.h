// What the instanced mesh shaders share: skinning by bone registers and projecting by register rows.
// Every pass that draws a mesh again over its own pixels (depth test "equal") moves and projects it
// with these, so the second pass finds the same depths to the bit.
#pragma once

#include "d3d9/d3d9_shader_functions.h"

// Position and normal moved by up to four bones of three registers each, from register first.
inline void D3D9Skin(const D3D9VertexInput& in, const D3D9Registers& c, float first, D3D9Vec4& position,
                     D3D9Vec4& normal) {
    const D3D9Vec4 indices = in[D3D9Input::BlendIndices], weights = in[D3D9Input::BlendWeight];
    const float bone[4] = {indices.x, indices.y, indices.z, indices.w};
    const float weight[4] = {weights.x, weights.y, weights.z, weights.w};
    D3D9Vec4 p{}, n{};
    for (int k = 0; k < 4; ++k) {
        if (weight[k] == 0) continue;
        const float at = first + 3 * bone[k];
        const D3D9Vec4 rows[3] = {c.At(at), c.At(at + 1), c.At(at + 2)};
        p = p + D3D9Vec4{Dot4(rows[0], position), Dot4(rows[1], position), Dot4(rows[2], position), 0} *
                    weight[k];
        n = n + D3D9Vec4{Dot3(rows[0], normal), Dot3(rows[1], normal), Dot3(rows[2], normal), 0} * weight[k];
    }
    position = {p.x, p.y, p.z, 1};
    normal = n;
}

// The point p through the four rows from register first.
inline D3D9Vec4 D3D9Project(const D3D9Registers& c, float first, const D3D9Vec4& p) {
    return {Dot4(c.At(first), p), Dot4(c.At(first + 1), p), Dot4(c.At(first + 2), p),
            Dot4(c.At(first + 3), p)};
}

// The mesh vertex's position (w = 1) and normal (w = 0), skinned from register bones when Animated.
template <bool Animated>
void D3D9MeshVertex(const D3D9VertexInput& in, const D3D9Registers& c, float bones, D3D9Vec4& position,
                    D3D9Vec4& normal) {
    position = in[D3D9Input::Position];
    normal = in[D3D9Input::Normal];
    position.w = 1;
    normal.w = 0;
    if constexpr (Animated) D3D9Skin(in, c, bones, position, normal);
}
