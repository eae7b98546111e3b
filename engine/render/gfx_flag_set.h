// The per-scene collections the local player's interface shows on top of the twins: rally flags of
// selected buildings, order flags of selected battalions, timed highlights and sinking offsets.
#pragma once

#include "render/gfx_bounds.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class GAnimation;
class GFXModeledObject_Ani_Mask;
class GMapObjectBaseTemplate;
class GMesh;
class GTemplateRegistry;
class GTexture;

struct GFXRallyFlagEntry {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t reserved = 0;
};

struct GFXOrderFlagEntry {
    float sumX = 0.0f, sumY = 0.0f;
    // That of the first sample.
    int32_t walkLevel = 0;
    uint32_t reserved = 0;
    uint32_t count = 0;
    uint8_t moving = 0;
};

// Entries are refilled after every step; the pool holds the flag twins drawn last frame, in entry
// order, reused frame by frame.
template <class Entry> struct GFXFlagSet {
    std::map<uint32_t, Entry> entries;
    std::vector<GFXModeledObject_Ani_Mask*> pool;
    uint32_t ownerPlayer = 0;
};
using GFXRallyFlagSet = GFXFlagSet<GFXRallyFlagEntry>;
using GFXOrderFlagSet = GFXFlagSet<GFXOrderFlagEntry>;

// Adds a creature's destination to its formation's flag; the first sample sets the walk level.
void AddOrderFlagSample(GFXOrderFlagSet& set, uint32_t key, float x, float y, int32_t walkLevel);
// The formation's flag is shown; a key without samples stays absent.
void MarkOrderFlag(GFXOrderFlagSet& set, uint32_t key);

// What flags are drawn with: the engine's rally-flag resources and size, and the "RallyFlag" template.
struct GFXFlagLook {
    const GMapObjectBaseTemplate* flagTemplate = nullptr;
    GMesh* mesh = nullptr;
    // None is shown as the built-in white texture.
    GTexture* texture = nullptr;
    GTexture* playerMask = nullptr;
    // None leaves the flags unanimated.
    GAnimation* animation = nullptr;
    float scale = 1.0f;
};

// The registry's "RallyFlag" template; null (with one log line until it is found again) when the
// registry is missing or holds none.
const GMapObjectBaseTemplate* FindRallyFlagTemplate(const GTemplateRegistry* registry);

struct GFXHighlight {
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
    // Seconds; the entry goes once it has run down to -1.0.
    float timer = 0.0f;
};
using GFXHighlights = std::map<uint32_t, GFXHighlight>;

// One of the map's sink records: an amount of height spread over a number of steps.
struct GFXSinkRecord {
    uint32_t reserved = 0;
    float amount = 0.0f;
    uint32_t reserved2 = 0;
    uint32_t steps = 0;
};

struct GFXSinkOffsets {
    // The step fraction of the frame being drawn; 0 after every synchronisation.
    float scale = 0.0f;
    // Height change per step by object id.
    std::map<uint32_t, float> perStep;
};
