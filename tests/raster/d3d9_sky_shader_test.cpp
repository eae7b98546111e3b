// The sky's vertex shaders put the dome, the stars and the clouds onto the far plane: the renderer
// scales them thousands of units around the eye, beyond the far plane it fits to the visible ground,
// and they must still be drawn (behind everything) rather than clipped away.
#include "d3d9/d3d9_shader_functions.h"

#include <gtest/gtest.h>

#include <array>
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

} // namespace
