// Point-light gathering: the lights that reach a terrain section or a modeled twin, ranked by
// brightness over squared distance, of which the strongest six are kept.
#pragma once

#include "render/gfx_light_set.h"

#include <array>
#include <cstdint>
#include <span>

class GFXScene;
class GFXLightObject;

// A gathered light: position and reach, colour and cap, as the light twin holds them.
GFXLightRecord GFXLightRecordOf(const GFXLightObject& light);

// The candidates of one question, strongest first; only the six strongest are kept, but every
// candidate is counted. Among equal weights the one added last comes first.
class GFXLightRanking {
public:
    struct Entry {
        float weight;
        GFXLightRecord record;
    };

    // A light of brightness 0 (or less, or not a number) adds nothing and is skipped; a weight that is
    // not a number counts as 0, so the order stays total.
    void Add(float brightness, float squaredDistance, const GFXLightRecord& record);
    uint32_t Candidates() const { return candidates_; }
    std::span<const Entry> Strongest() const { return {entries_.data(), kept_}; }

private:
    std::array<Entry, GFXLightSetMaxRecords> entries_{};
    uint32_t kept_ = 0;
    uint32_t candidates_ = 0;
};

// The lights of the 3 x 3 sections around section (sx, sy) that reach its ground square, at most
// six, strongest first; returns their number.
uint32_t GatherSectionLights(const GFXScene& scene, uint32_t sx, uint32_t sy,
                             std::array<GFXLightRecord, GFXLightSetMaxRecords>& out);
// The lights that reach the sphere, ranked into the twin's light set; returns the candidates'
// number. A centre that is not finite counts as 0 and one far outside picks the edge sections.
uint32_t GatherTwinLights(const GFXScene& scene, const GFXVec3& centre, float radius, GFXLightSet& lights);
