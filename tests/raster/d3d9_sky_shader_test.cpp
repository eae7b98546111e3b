// The sky's vertex shaders put the dome, the stars and the clouds onto the far plane: the renderer
// scales them thousands of units around the eye, beyond the far plane it fits to the visible ground,
// and they must still be drawn (behind everything) rather than clipped away.
#include "d3d9/d3d9_lanes.h"
#include "d3d9/d3d9_shader_functions.h"
#include "pixel_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>
#include <vector>

namespace {

struct SkyCase {
    const char* shader;
    size_t projection; // first register of the projection rows
};

TEST(SkyShaders, VerticesBeyondTheFarPlaneLandJustInsideIt) {
    constexpr float nearPlane = 8, farPlane = 2000, k = farPlane / (farPlane - nearPlane);
    const SkyCase cases[] = {{"sky_color", 1}, {"sky_stars", 2}, {"sky_cloud", 2}};
    // Eye at the origin looking along +z; points in front of it, near and far beyond the far plane.
    const std::array<float, 3> points[] = {{100, 50, 5000}, {-3, 7, 200000}, {40, -20, 500}};
    for (const SkyCase& c : cases) {
        SCOPED_TRACE(c.shader);
        std::vector<std::array<float, 4>> registers(c.projection + 4, std::array<float, 4>{});
        registers[c.projection] = {1, 0, 0, 0};
        registers[c.projection + 1] = {0, 1, 0, 0};
        registers[c.projection + 2] = {0, 0, k, -nearPlane * k};
        registers[c.projection + 3] = {0, 0, 1, 0};
        const D3D9Registers constants(registers.data(), registers.size());
        const D3D9VertexShaderEntry* entry = D3D9FindVertexShader(c.shader);
        ASSERT_NE(entry, nullptr);
        for (const auto& p : points) {
            D3D9VertexInput in{};
            in.inputs[static_cast<size_t>(D3D9Input::Position)] = {p[0], p[1], p[2], 1};
            D3D9VertexOutput out{};
            entry->function(in, constants, out);
            EXPECT_FLOAT_EQ(out.position.x, p[0]);
            EXPECT_FLOAT_EQ(out.position.y, p[1]);
            EXPECT_FLOAT_EQ(out.position.w, p[2]);
            EXPECT_LT(out.position.z, out.position.w) << "clipped by the far plane at distance " << p[2];
            EXPECT_GT(out.position.z, 0.9999f * out.position.w) << "in front of the ground at distance " << p[2];
        }
    }
}

// The dome's glow, facing^sharpness, is left out of the four-wide form wherever it is known to be
// zero: every lane must keep the bits of the one-pixel form near the sun and far from it, for soft,
// sharp and odd sharpness values and for directions of any length.
TEST(SkyShaders, DomeLanesKeepTheOnePixelBits) {
    const D3D9PixelShaderEntry* entry = D3D9FindPixelShader("sky_color");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->lanes, nullptr);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float sharpnesses[] = {-4.0f, 0.5f, 1.0f, 2.5f, 7.0f, 64.0f, 149.0f, 150.0f, 151.0f, 3000.0f, 1.0e6f, inf, nan};
    // How far each direction strays from the sun: from a hair (glow near full) to the far side.
    const float strays[] = {0.0f, 1.0e-4f, 1.0e-3f, 0.01f, 0.03f, 0.1f, 0.2f, 0.5f, 1.0f, 3.0f};
    const D3D9Vec4 sun{0.3f, 0.5f, 0.8124038f, 0};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), scale(0.25f, 4000.0f);
    for (const float sharpness : sharpnesses) {
        std::array<std::array<float, 4>, 2> registers = {{{sun.x, sun.y, sun.z, 0}, {0.9f, 0.7f, 0.4f, sharpness}}};
        D3D9PixelContext context;
        context.constants = D3D9Registers(registers.data(), registers.size());
        for (int round = 0; round < 400; ++round) {
            test::FourPixelVaryings pixels{};
            for (size_t i = 0; i < 4; ++i) {
                const float stray = strays[(static_cast<size_t>(round) * 4 + i) % std::size(strays)];
                const float length = scale(random);
                pixels[i][1] = {0.5f, 0.25f * static_cast<float>(i), 0, 0};
                pixels[i][2] = {(sun.x + stray * unit(random)) * length, (sun.y + stray * unit(random)) * length,
                                (sun.z + stray * unit(random)) * length, 0};
            }
            // No direction at all, and straight away from the sun.
            if (round % 7 == 0) pixels[static_cast<size_t>(round) % 4][2] = {};
            if (round % 11 == 0) pixels[static_cast<size_t>(round + 1) % 4][2] = {-sun.x, -sun.y, -sun.z, 0};
            const std::array<D3D9Vec4, 4> four = test::ShadeFour(*entry, context, pixels);
            for (size_t i = 0; i < 4; ++i) {
                const D3D9Vec4 one = entry->function(context, pixels[i]);
                EXPECT_TRUE(test::SameBits(one, four[i]))
                    << "sharpness " << sharpness << ", direction (" << pixels[i][2].x << ", " << pixels[i][2].y
                    << ", " << pixels[i][2].z << "): (" << one.x << ", " << one.y << ", " << one.z << ") against ("
                    << four[i].x << ", " << four[i].y << ", " << four[i].z << ")";
            }
        }
    }
}

} // namespace
