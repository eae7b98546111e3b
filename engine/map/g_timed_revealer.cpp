// GTimedRevealer: copying a player's revealers into a scene and turning them into minimap quads.
#include "map/g_timed_revealer.h"

#include "raster/raster_draw.h"

void CollectTimedRevealers(std::vector<GTimedRevealer>& sceneList, const std::vector<GTimedRevealer>& mapList,
                           int32_t player) {
    sceneList.clear();
    for (const GTimedRevealer& revealer : mapList)
        if (revealer.player == player) sceneList.push_back(revealer);
}

namespace {

void DrawQuadBatch(const GRevealerQuadBuffer& quads) {
    RasterSetVertexShaderConstantF(0, quads.data(), RevealerQuadsPerBatch);
    RasterDrawPrimitive(D3DPT_TRIANGLELIST, 0, RevealerQuadsPerBatch * 2);
}

} // namespace

void DrawTimedRevealerQuads(const std::vector<GTimedRevealer>& sceneList, GRevealerQuadBuffer& quads,
                            uint32_t& quadCount, float minimapX, float minimapY, float minimapWidth,
                            float minimapHeight) {
    for (const GTimedRevealer& revealer : sceneList) {
        if (!(revealer.radius > 0.0f)) continue;
        // A count handed in at or beyond a full batch: the buffer is drawn, never written past.
        if (quadCount >= RevealerQuadsPerBatch) {
            DrawQuadBatch(quads);
            quadCount = 0;
        }
        float* quad = &quads[quadCount * 4];
        quad[0] = (revealer.x - minimapX) * 2.0f / minimapWidth - 1.0f;
        quad[1] = 1.0f - (revealer.y - minimapY) * 2.0f / minimapHeight;
        quad[2] = revealer.radius * 2.0f / minimapWidth;
        quad[3] = revealer.radius * 2.0f / minimapHeight;
        if (++quadCount < RevealerQuadsPerBatch) continue;
        DrawQuadBatch(quads);
        quadCount = 0;
    }
}
