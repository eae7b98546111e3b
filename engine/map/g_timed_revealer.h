// GTimedRevealer: a circle of the fog of war one player sees during a number of steps, and its minimap quads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct GTimedRevealer {
    int32_t player = 0;
    float x = 0.0f, y = 0.0f;
    float radius = 0.0f;
    // Counted down once per fog pass; an entry that starts at 0 or below never reaches 0 and stays.
    int32_t stepsLeft = 0;
};

// The quads one draw call takes: one vertex-shader register (centre x, centre y, half width, half
// height) per quad.
constexpr uint32_t RevealerQuadsPerBatch = 250;
using GRevealerQuadBuffer = std::array<float, RevealerQuadsPerBatch * 4>;

// The scene's list becomes the map's entries of that player, in order.
void CollectTimedRevealers(std::vector<GTimedRevealer>& sceneList, const std::vector<GTimedRevealer>& mapList,
                           int32_t player);

// Appends a quad for every entry with a positive radius, in the minimap's -1 .. 1 space over the world
// rectangle (minimapX, minimapY, width, height); a full buffer is drawn (250 constants, 500 triangles)
// and refilled from 0. What is left in the buffer is the caller's to draw.
void DrawTimedRevealerQuads(const std::vector<GTimedRevealer>& sceneList, GRevealerQuadBuffer& quads,
                            uint32_t& quadCount, float minimapX, float minimapY, float minimapWidth,
                            float minimapHeight);
