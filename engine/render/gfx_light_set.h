// GFXLightSet: the point lights that touch a modeled twin in the current frame, in the three fixed
// sizes the lit shader variants take (none, three or six), and their writers into shader constants.
#pragma once

#include "render/gfx_matrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

// Two 4-float vectors: the empty record (position -1, -1, -1, 0, colour 0) adds no light.
struct GFXLightRecord {
    std::array<float, 4> position{-1.0f, -1.0f, -1.0f, 0.0f};
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(GFXLightRecord) == 32);

// One light found by the gathering; a larger key is a stronger light.
struct GFXGatheredLight {
    uint32_t key = 0;
    GFXLightRecord record;
};

using GFXConstantRegister = std::array<float, 4>;
constexpr uint32_t GFXLightSetMaxRecords = 6;

class GFXLightSet {
public:
    // Takes the strongest lights first (largest key; equal keys in the order given): none frees the
    // records, one to three fill a set of three, more fill a set of six and the rest are dropped.
    // The array is reallocated only when the size class changes.
    void Assign(std::span<const GFXGatheredLight> lights);

    // Each writer fills registers (room for 2 x 6) and returns the count; the fourth component of a
    // position is always 0 and of a colour always 2. An empty set writes nothing.
    uint32_t WriteConstants(GFXConstantRegister* registers) const;
    // Positions in the twin's own space: relative to its translation, along its unit axes.
    uint32_t WriteConstantsLocal(const GFXMatrix34& matrix, GFXConstantRegister* registers) const;
    uint32_t WritePositionsLocal(const GFXMatrix34& matrix, GFXConstantRegister* registers) const;
    uint32_t WriteColours(GFXConstantRegister* registers) const;

    uint32_t Count() const { return count_; }
    const GFXLightRecord& Record(uint32_t k) const { return records_[k]; }

private:
    std::unique_ptr<GFXLightRecord[]> records_;
    uint32_t count_ = 0;
};
