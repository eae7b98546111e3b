// The HDR properties a scene copies from its map every step.
#pragma once

#include <array>
#include <cstdint>

struct GFXHdrSettings {
    // HDREnableToneMaping.
    uint8_t enabled = 1;
    // HDRMinExposure, HDRMiddleGray, HDRBrightCorrection, HDRBloomScale, HDRBrightPassThreshold.
    std::array<float, 5> values{2.0f, 1.0f, 0.5f, 0.25f, 0.3f};
};
