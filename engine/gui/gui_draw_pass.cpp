// GUIRenderList::Draw: the fixed device state of the GUI pass, then every command in sorted order.
//
// Consecutive commands that need the same states (quads of one texture, shader and filtering; outlines;
// texts of one font) form a run: its states are bound once, and its quads, outlines and glyphs go into
// batches that draw many at a time. A batch draws what it holds whenever the colour (or, for quads and
// glyphs, the depth) changes, and every batch is drawn before the next run binds its states, so the
// device draws the same triangles and lines in the same order as drawing each command on its own would.
#include "gui/gui_render_list.h"

#include "raster/g_font_glyph_batch.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_draw.h"
#include "raster/raster_outline_batch.h"
#include "raster/raster_quad_batch.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"

#include <chrono>

namespace {

constexpr D3DSAMPLERSTATETYPE Filters[3] = {D3DSAMP_MIPFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER};
// A coloured quad is the untextured screen quad with the whole texture's coordinates.
constexpr RasterPoint2 WholeTexture[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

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

// Whether b can be drawn with the states bound for a. A portrait sets states of its own.
bool SharesStates(const GUIRenderCommand& a, const GUIRenderCommand& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case GUICommandKind::TexturedQuad:
        return a.texture == b.texture && a.filtering == b.filtering && a.grey == b.grey;
    case GUICommandKind::Text:
        return a.font == b.font;
    case GUICommandKind::Portrait:
        return false;
    default:
        return true;
    }
}

void BindStates(const GUIRenderCommand& command) {
    switch (command.kind) {
    case GUICommandKind::ColoredQuad:
        SetPixelShader(PixelNoTexture);
        RasterSetTexture(0, nullptr);
        break;
    case GUICommandKind::Outline:
        SetPixelShader(PixelNoTexture);
        break;
    case GUICommandKind::TexturedQuad:
        SetSampler0Filters(command.filtering ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        SetPixelShader(command.grey ? PixelGreyTexture : PixelSimpleTexture);
        RasterSetTexture(0, command.texture);
        break;
    case GUICommandKind::Text:
        SetSampler0Filters(D3DTEXF_POINT);
        command.font->BindTextStates();
        break;
    case GUICommandKind::Portrait:
        SetSampler0Filters(D3DTEXF_LINEAR);
        break;
    }
}

} // namespace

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
    RasterQuadBatch quads;
    RasterOutlineBatch outlines;
    GFontGlyphBatch glyphs;
    auto flushAll = [&] {
        quads.Flush();
        outlines.Flush();
        glyphs.Flush();
    };
    const GUIRenderCommand* run = nullptr; // the first command of the run whose states are bound
    for (const uint32_t index : order_) {
        const GUIRenderCommand& command = commands_[index];
        if (!run || !SharesStates(*run, command)) {
            flushAll();
            BindStates(command);
            run = &command;
        }
        switch (command.kind) {
        case GUICommandKind::ColoredQuad:
            quads.Add(command.corners.data(), command.z, WholeTexture, command.colour);
            break;
        case GUICommandKind::TexturedQuad:
            quads.Add(command.corners.data(), command.z, command.uv.data(), command.colour);
            break;
        case GUICommandKind::Outline:
            outlines.Add(command.corners.data(), command.z, command.colour);
            break;
        case GUICommandKind::Text: {
            const GUITextSlot& slot = textSlots_[command.textSlot];
            command.font->DrawText(slot.text, command.first, command.count, command.corners[0].x,
                                   command.corners[0].y, command.z, slot.spans.data(), slot.spans.size(),
                                   command.alpha, false, glyphs);
            break;
        }
        case GUICommandKind::Portrait:
            DrawPortrait(command, playerColours, ambient, sun, time);
            RasterSetPixelShaderVector(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        }
    }
    flushAll();
    Clear();
    for (int i = 0; i < 3; ++i)
        RasterSetSamplerState(0, Filters[i], remembered[i]);
}
