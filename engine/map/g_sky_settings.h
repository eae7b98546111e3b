// GSkySettings: a map's sky record (time of day, sky, satellite and cloud textures and values, sun colour).
#pragma once

#include "raster/g_texture_handle.h"

#include <array>

// Each texture field holds one use of its texture; copying the record takes uses for the copy, and
// assigning a record whose texture is the same leaves that texture's count alone. The render copies
// own records of their own that the step overwrites.
struct GSkySettings {
    float SkyTimeofDay = 6.0f;
    GTextureHandle SkyColorTexture;
    std::array<float, 4> SkyNightStarColor{1.0f, 1.0f, 1.0f, 0.0f};
    // Copied to the render side with the rest; neither a script property nor stored.
    float furtherValue = 1.0f;
    std::array<GTextureHandle, 3> SkySatelliteTexture;
    std::array<float, 3> SkySatelliteAngle{0.0f, 0.0f, 0.0f};
    std::array<float, 3> SkySatellitePitch{90.0f, 90.0f, 90.0f};
    GTextureHandle SkyCloudTexture;
    float SkyCloudStretch = 3.0f;
    float SkyCloudOpacity = 1.0f;
    float SkyCloudCutOff = 0.0f;
    float SkyCloudDirection = 0.0f;
    float SkyCloudSpeed = 0.0f;
    std::array<float, 4> SkySunDrawColor{24.0f, 8.0f, 0.2f, 1.0f};
};

// The sun's unit direction for the renderer, from the map's sun angle and pitch in degrees.
std::array<float, 3> SunDirection(float sunAngle, float sunPitch);
