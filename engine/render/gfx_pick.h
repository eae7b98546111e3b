// What picking hands between calls: the ray through a drawn pixel, the picked twin's record and the
// object reference text that names it.
#pragma once

#include "render/gfx_map_object_base.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GCamera;

// Nearness is depth beyond the near plane; no query looks deeper than this in front of the eye.
constexpr float GFXPickReach = 5000.0f;
// The near distance picking measures from, never below this.
constexpr float GFXPickSmallestNear = 8.0f;

// The ray from the camera's eye through the screen point (clip coordinates, y upwards), so that the
// camera's projection maps every point of it back onto that point.
GFXPickRay MakePickRay(const GCamera& camera, float clipX, float clipY);

struct GFXPickRecord {
    GFXMapObjectBase* twin = nullptr;
    uint32_t objectId = 0;
    uint32_t sectionX = 0, sectionY = 0;
    // 0 to 8; 0 for twins of objects without a player and for sphere icons.
    uint32_t player = 0;
};

// The five numbers of an object reference text.
struct GFXObjectRef {
    uint32_t mapIndex = 0;
    uint32_t sectionX = 0, sectionY = 0;
    uint32_t player = 0;
    uint32_t objectId = 0;
};

// "map,sectionX,sectionY,player,objectId" in decimal, no blanks.
std::string FormatPickResult(uint32_t mapIndex, const GFXPickRecord& record);
// Exactly five comma-separated unsigned decimal numbers that fit 32 bits, with no sign, blank or other
// character, and a player slot below 9; anything else names nothing.
std::optional<GFXObjectRef> ParseObjectRef(std::string_view text);
