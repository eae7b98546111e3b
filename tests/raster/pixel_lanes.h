// Helpers for the tests that hold four-wide pixel shaders and samples to their one-pixel forms.
#pragma once

#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_shader_functions.h"

#include <array>
#include <cstring>

namespace test {

// Four pixels' varyings, pixel by pixel.
using FourPixelVaryings = std::array<std::array<D3D9Vec4, D3D9VaryingCount>, 4>;

// A pixel shader's four-wide form run on four pixels, the result of each pixel apart.
inline std::array<D3D9Vec4, 4> ShadeFour(const D3D9PixelShaderEntry& entry, const D3D9PixelContext& context,
                                         const FourPixelVaryings& pixels) {
    D3D9VaryingLanes lanes;
    for (size_t k = 0; k < D3D9VaryingCount; ++k)
        lanes[k] = D3D9LanesOf({pixels[0][k], pixels[1][k], pixels[2][k], pixels[3][k]});
    return D3D9PixelsOf(entry.lanes(context, lanes));
}

inline bool SameBits(const D3D9Vec4& a, const D3D9Vec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sampler states with this filter for magnification and minification and this address mode on both axes.
inline std::array<DWORD, D3D9DeviceState::SamplerStateCount> SamplerStates(DWORD filter, DWORD address) {
    std::array<DWORD, D3D9DeviceState::SamplerStateCount> states{};
    states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = filter;
    states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = address;
    return states;
}

} // namespace test
