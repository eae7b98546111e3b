// The ground overlays drawn over the terrain: the circle cursor, the rectangle cursor's outline and
// the path-grid overlay.
#include "render/gfx_terrain_frame.h"

#include "raster/raster_draw.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_screen_quads.h"
#include "raster/raster_state.h"
#include "raster/raster_state_cache.h"
#include "render/gfx_scene.h"

#include <algorithm>
#include <cmath>

namespace {

using Register = std::array<float, 4>;

// A texture spread over the ground: clamped, blended by its alpha, its clear texels left out.
void SetOverlayTextureState(GTexture* texture) {
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterSetTexture(0, texture);
    RasterSetSamplerAddress(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    RasterSetPixelShader(Raster().builtIns.pixelShaders[PixelSimpleTexture]);
    RasterEnableAlphaBlend(D3DBLENDOP_ADD, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
    RasterEnableAlphaTest(0);
}

// The square (left, top) with side 1 / inverseSide, white, then the view-projection, from register 0
// for the cursor shader.
void SetCursorConstants(std::span<const float, 16> viewProjection, float left, float top, float inverseSide,
                        float flag) {
    float constants[6 * 4] = {left, top, inverseSide, flag, 1.0f, 1.0f, 1.0f, 1.0f};
    std::copy(viewProjection.begin(), viewProjection.end(), constants + 8);
    RasterSetVertexShaderConstantF(0, constants, 6);
}

// A section index toward zero, held to [lowest, highest]; a coordinate that is not a number gives lowest.
int64_t SectionOf(float coordinate, int64_t lowest, int64_t highest) {
    const float section = std::trunc(coordinate / GFXSectionSize);
    if (!(section > static_cast<float>(lowest))) return lowest;
    if (section > static_cast<float>(highest)) return highest;
    return static_cast<int64_t>(section);
}

// A point of the ground grid, 4 units up, through the view-projection (x, y and z over w).
stx::math::vector3<float> Projected(std::span<const float, 16> m, float x, float y, float z) {
    const auto row = [&](int r) { return m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3]; };
    const float w = row(3);
    return {row(0) / w, row(1) / w, row(2) / w};
}

// One outline piece between grid vertices a and b, 8 units wide across the line between them.
void DrawOutlinePiece(const GFXScene& view, std::span<const float, 16> viewProjection, int32_t ax, int32_t ay,
                      int32_t bx, int32_t by) {
    const float ha = view.GetElevation(ax, ay) + 4.0f, hb = view.GetElevation(bx, by) + 4.0f;
    // Across a row piece the sides are offset in y, across a column piece in x.
    const float dx = ay == by ? 0.0f : 4.0f, dy = ay == by ? 4.0f : 0.0f;
    const float xa = 32.0f * static_cast<float>(ax), ya = 32.0f * static_cast<float>(ay);
    const float xb = 32.0f * static_cast<float>(bx), yb = 32.0f * static_cast<float>(by);
    const stx::math::vector3<float> corners[4] = {
        Projected(viewProjection, xa - dx, ya - dy, ha), Projected(viewProjection, xb - dx, yb - dy, hb),
        Projected(viewProjection, xb + dx, yb + dy, hb), Projected(viewProjection, xa + dx, ya + dy, ha)};
    const RasterPoint2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    RasterDrawQuadBatch(corners, uv, RasterColor{1.0f, 1.0f, 1.0f, 1.0f});
}

} // namespace

void GFXTerrainFrame::DrawCursorCircle(std::span<const float, 16> viewProjection, uint32_t sectionsAcross,
                                       uint32_t sectionsDown, float radius, bool flag, float x, float y) {
    if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(x) || !std::isfinite(y)) return;
    const int64_t across = sectionsAcross, down = sectionsDown;
    const int64_t column0 = SectionOf(x - radius, 0, across),
                  column1 = SectionOf(x + radius, -1, across - 1) + 1;
    const int64_t row0 = SectionOf(y - radius, 0, down), row1 = SectionOf(y + radius, -1, down - 1) + 1;
    RasterEnableZTestNoWrite();
    SetOverlayTextureState(terrain_.CursorTexture());
    SetCursorConstants(viewProjection, x - radius, y - radius, 0.5f / radius, flag ? 1.0f : 0.0f);
    RasterSetVertexShader(terrain_.CursorShader());
    BindBlocks(D3DCULL_CCW);
    for (int64_t row = row0; row < row1; ++row)
        for (int64_t column = column0; column < column1; ++column)
            GFXDrawTerrainBlock(static_cast<uint32_t>(row * across + column));
}

void GFXTerrainFrame::DrawRectCursor(const GFXScene& view, std::span<const float, 16> viewProjection,
                                     int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 == x1 && y0 == y1) return;
    // Corners are held to the map's grid, so a cursor far outside costs no more than one along its edge.
    const auto across = static_cast<int32_t>(view.tilesAcross), down = static_cast<int32_t>(view.tilesDown);
    x0 = std::clamp(x0, 0, across), x1 = std::clamp(x1, 0, across);
    y0 = std::clamp(y0, 0, down), y1 = std::clamp(y1, 0, down);
    RasterEnableZBuffer();
    RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    RasterDisableAlphaBlendAndTest();
    RasterSetPixelShader(nullptr);
    const auto [left, right] = std::minmax(x0, x1);
    const auto [top, bottom] = std::minmax(y0, y1);
    if (left < right)
        for (int32_t gridRow : {y0, y1})
            for (int32_t c = left; c < right; ++c)
                DrawOutlinePiece(view, viewProjection, c, gridRow, c + 1, gridRow);
    if (top < bottom)
        for (int32_t gridColumn : {x0, x1})
            for (int32_t r = top; r < bottom; ++r)
                DrawOutlinePiece(view, viewProjection, gridColumn, r, gridColumn, r + 1);
}

void GFXTerrainFrame::DrawPathGridOverlay(std::span<const float, 16> viewProjection, uint32_t sectionsAcross,
                                          GTexture* texture, float left, float top, float right, float) {
    // The texture spans one square whose side is right - left; a square of no size shows nothing.
    if (!texture || !(right > left)) return;
    RasterEnableZTestNoWrite();
    SetOverlayTextureState(texture);
    RasterSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    SetCursorConstants(viewProjection, left, top, 1.0f / (right - left), 1.0f);
    RasterSetVertexShader(terrain_.CursorShader());
    BindBlocks(D3DCULL_CCW);
    for (const auto& [column, row] : passLists_.Overlay())
        GFXDrawTerrainBlock(row * sectionsAcross + column);
    RasterSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    RasterSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
}

void GFXTerrainFrame::DrawCursors(const GFXGroundCursors& cursors) {
    if (!vertices_) return;
    const std::span<const float, 16> viewProjection = SceneViewProjection();
    DrawCursorCircle(viewProjection, scene.sectionsAcross, scene.sectionsDown, cursors.circleRadius,
                     cursors.circleFlag, cursors.circleX, cursors.circleY);
    const auto& cells = cursors.rectCells;
    DrawRectCursor(scene, viewProjection, cells[0], cells[1], cells[2], cells[3]);
}

void GFXTerrainFrame::DrawPathGridOverlay() {
    const auto& [left, top, right, bottom] = scene.overlayPlacement;
    if (vertices_)
        DrawPathGridOverlay(SceneViewProjection(), scene.sectionsAcross, scene.overlayTexture.Get(), left,
                            top, right, bottom);
}

constinit EngineService<GFXGroundCursorSource> ground_cursors;
