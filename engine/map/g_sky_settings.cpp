// GSkySettings: the sun direction the render side derives from a map's sun angle and pitch.
#include "map/g_sky_settings.h"

#include "stx/det_math.h"

std::array<float, 3> SunDirection(float sunAngle, float sunPitch) {
    constexpr float radiansPerDegree = 0.0174532924f;
    const float angle = sunAngle * radiansPerDegree, pitch = sunPitch * radiansPerDegree;
    const float cosPitch = stx::det::Cos(pitch);
    return {stx::det::Cos(angle) * cosPitch, stx::det::Sin(angle) * cosPitch, stx::det::Sin(pitch)};
}
