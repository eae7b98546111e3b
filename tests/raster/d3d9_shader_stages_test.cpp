// The object and sky pixel shaders read the texture stages the renderer binds: a mesh's diffuse
// texture on stage 1 and its player mask on stage 2 (stage 0 holds the pass's shadow map), the sky's
// colour texture on stage 0; and a stage without a texture gives the shader's own stand-in colour.
#include "d3d9/d3d9_device_state.h"
#include "d3d9/d3d9_sampler.h"
#include "d3d9_rasteriser_fixture.h"

#include <optional>

namespace {

class ShaderStagesTest : public test::RasteriserFixture {
protected:
    void SetUp() override { SetUpDevice(4, 4); }

    // A point-sampled 1 x 1 texture of that colour, or a stage without a texture.
    D3D9Sampler Stage(std::optional<D3DCOLOR> colour) {
        if (!colour) return D3D9Sampler();
        std::array<DWORD, D3D9DeviceState::SamplerStateCount> states{};
        states[D3DSAMP_MAGFILTER] = states[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        states[D3DSAMP_ADDRESSU] = states[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        return D3D9Sampler(Texture(1, 1, D3DFMT_A8R8G8B8, test::BgraBytes({*colour})), states.data());
    }
};

constexpr D3DCOLOR ShadowRed = 0xFFFF0000, Diffuse = 0xFF336699, MaskOn = 0xFFFFFFFF, MaskOff = 0x00FFFFFF;

struct StageCase {
    const char* shader;
    std::optional<D3DCOLOR> stages[3];
    D3D9Vec4 expected;
};

TEST_F(ShaderStagesTest, PixelShadersReadTheirOwnStages) {
    // Diffuse (0.2, 0.4, 0.6) lit by (0.5, 1, 1) with opacity 0.75; the player colour (1, 0.5, 0).
    const float r = 0x33 / 255.0f, g = 0x66 / 255.0f, b = 0x99 / 255.0f;
    const StageCase cases[] = {
        {"object_nrm_above", {ShadowRed, Diffuse, std::nullopt}, {0.5f * r, g, b, 0.75f}},
        {"object_ovr_below", {ShadowRed, Diffuse, MaskOn}, {0.5f * r, g, b, 0.75f}},
        // No diffuse texture: white, lit.
        {"object_nrm_reflect", {ShadowRed, std::nullopt, std::nullopt}, {0.5f, 1, 1, 0.75f}},
        {"object_nrm_above_mask", {ShadowRed, Diffuse, MaskOn}, {0.5f * r, 0.5f * g, 0, 0.75f}},
        {"object_ovr_above_mask", {ShadowRed, Diffuse, MaskOn}, {0.5f * r, 0.5f * g, 0, 0.75f}},
        {"object_nrm_above_mask", {ShadowRed, Diffuse, MaskOff}, {0.5f * r, g, b, 0.75f}},
        {"object_nrm_below_mask", {ShadowRed, Diffuse, std::nullopt}, {0.5f * r, g, b, 0.75f}},
        // The dome: its colour texture on stage 0, else the stand-in blue (no sun glow here).
        {"sky_color", {Diffuse, std::nullopt, std::nullopt}, {r, g, b, 1}},
        {"sky_color", {std::nullopt, ShadowRed, ShadowRed}, {0.4f, 0.6f, 0.9f, 1}},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.shader);
        const D3D9Sampler samplers[3] = {Stage(c.stages[0]), Stage(c.stages[1]), Stage(c.stages[2])};
        const D3D9Sampler none;
        D3D9PixelContext context;
        context.samplers.fill(&none);
        for (size_t stage = 0; stage < 3; ++stage)
            context.samplers[stage] = &samplers[stage];
        const std::array<std::array<float, 4>, 2> registers{};
        context.constants = D3D9Registers(registers.data(), registers.size());
        std::array<D3D9Vec4, D3D9VaryingCount> v{};
        v[0] = {0.5f, 1, 1, 0.75f};
        v[1] = {0.5f, 0.5f, 0, 0};
        v[2] = {1, 0.5f, 0, 1};
        const D3D9PixelShaderEntry* entry = D3D9FindPixelShader(c.shader);
        ASSERT_NE(entry, nullptr);
        const D3D9Vec4 colour = entry->function(context, v);
        EXPECT_NEAR(colour.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(colour.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(colour.z, c.expected.z, 1e-5f);
        EXPECT_NEAR(colour.w, c.expected.w, 1e-5f);
    }
}

} // namespace
