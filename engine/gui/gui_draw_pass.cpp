// GUIRenderList::Draw: the fixed device state of the GUI pass, then every command in sorted order.
#include "gui/gui_render_list.h"

#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

#include <chrono>

namespace {

constexpr D3DSAMPLERSTATETYPE Filters[3] = {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER};

void SetSampler0Filters(DWORD value) {
    for (const D3DSAMPLERSTATETYPE filter : Filters)
        RasterSetSamplerState(0, filter, value);
}

// Portrait animations run on the time since the first GUI pass of the process.
float SecondsSinceFirstPass() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<float>(Clock::now() - start).count();
}

void SetPixelShader(RasterPixelShader shader) {
    RasterSetPixelShader(Raster().builtIns.pixelShaders[shader]);
}

} // namespace

void GUIRenderList::DrawCommand(const GUIRenderCommand& command) {
    switch (command.kind) {
    case GUICommandKind::ColoredQuad:
        SetPixelShader(PixelNoTexture);
        RasterDrawTexturedQuad(nullptr, command.corners.data(), command.z, command.colour);
        break;
    case GUICommandKind::Outline:
        SetPixelShader(PixelNoTexture);
        RasterDrawOutline(command.corners.data(), command.z, command.colour);
        break;
    case GUICommandKind::TexturedQuad:
        SetSampler0Filters(command.filtering ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        SetPixelShader(command.grey ? PixelGreyTexture : PixelSimpleTexture);
        RasterDrawTexturedQuadUV(command.texture, command.corners.data(), command.z, command.uv.data(),
                                 command.colour);
        break;
    case GUICommandKind::Text: {
        SetSampler0Filters(D3DTEXF_POINT);
        const GUITextSlot& slot = textSlots_[command.textSlot];
        command.font->DrawText(slot.text, command.first, command.count, command.corners[0].x,
                               command.corners[0].y, command.z, slot.spans.data(), slot.spans.size(),
                               command.alpha, false);
        break;
    }
    case GUICommandKind::Portrait:
        break; // drawn by the pass itself, which has the colours and the time
    }
}

void GUIRenderList::Draw(const std::vector<std::array<float, 3>>& playerColours,
                         const std::array<float, 3>& ambient, const std::array<float, 3>& sun) {
    RasterClearDepthStencil(0, 1.0f);
    RasterEnableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
    DWORD remembered[3];
    for (int i = 0; i < 3; ++i)
        remembered[i] = RasterGetSamplerState(Filters[i]);
    RasterSetPixelShaderVector(1.0f, 0.0f, 0.0f, 0.0f);
    Sort();
    const float time = SecondsSinceFirstPass();
    for (const uint32_t index : order_) {
        const GUIRenderCommand& command = commands_[index];
        if (command.kind != GUICommandKind::Portrait) {
            DrawCommand(command);
            continue;
        }
        SetSampler0Filters(D3DTEXF_LINEAR);
        DrawPortrait(command, playerColours, ambient, sun, time);
        RasterSetPixelShaderVector(1.0f, 0.0f, 0.0f, 0.0f);
    }
    Clear();
    for (int i = 0; i < 3; ++i)
        RasterSetSamplerState(0, Filters[i], remembered[i]);
}
