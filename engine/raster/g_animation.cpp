// GAnimation: loading, frame lookup, bone and effect-point poses, the frame cache and events.
#include "raster/g_animation.h"

#include "base/engine_log.h"
#include "raster/stream_bytes_left.h"
#include "stx/abstract_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr char FileId[4] = {'v', '0', '0', '2'};
// The largest float below 2^32: frame numbers of absurd times stop there instead of overflowing.
constexpr float LastFrameNumber = 4294967040.0f;
} // namespace

bool GAnimation::Load(std::shared_ptr<stx::abstract_reader> stream) {
    if (!stream) return false;
    // A file too short for an identifier has none.
    char id[sizeof FileId] = {};
    if (StreamBytesLeft(*stream) >= sizeof id) stream->read(id, sizeof id);
    if (std::memcmp(id, FileId, sizeof id) != 0) {
        engine_log << "Animation Load Error \"" << name << "\" invalid file ID" << std::endl;
        return false;
    }
    AnimationContent content;
    if (!read_animation_chunks(*stream, name, content)) return false;
    static_cast<AnimationContent&>(*this) = std::move(content);
    frameCache.clear();
    return true;
}

void GAnimation::Unload() {
    // Swapped with empty vectors, so the memory goes too and not only the elements.
    std::vector<uint32_t>().swap(boneValues);
    std::vector<AnimationKey>().swap(boneKeys);
    std::vector<AnimationKey>().swap(effectKeys);
    std::vector<AnimationEvent>().swap(events);
    std::vector<AnimationEffectProperty>().swap(effectProperties);
    std::vector<std::shared_ptr<GAnimationFrameMatrices>>().swap(frameCache);
    boneCount = 0;
    effectCount = 0;
}

AnimationFrames GAnimation::FindFrames(float time) const {
    if (frameCount < 2 || !(length > 0)) return {0, 0, 1};
    const float steps = time / frameTime;
    // Negative and non-numeric times count as 0, absurdly large ones stop at the last frame number.
    const uint32_t n = steps >= 1 ? static_cast<uint32_t>(std::min(steps, LastFrameNumber)) : 0;
    const float fraction = (time - static_cast<float>(n) * frameTime) / frameTime;
    return {n % frameCount, (n + 1) % frameCount, fraction};
}

Matrix3x4 AnimationKeyMatrix(const AnimationKey& k) {
    const float x = k.x, y = k.y, z = k.z, w = k.w;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), k.tx},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), k.ty},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), k.tz}}};
}

AnimationKey InterpolateAnimationKeys(const AnimationKey& a, const AnimationKey& b, float f) {
    const bool opposite = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0;
    const float sign = opposite ? -1.0f : 1.0f;
    float q[4] = {a.x + (sign * b.x - a.x) * f, a.y + (sign * b.y - a.y) * f, a.z + (sign * b.z - a.z) * f,
                  a.w + (sign * b.w - a.w) * f};
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& c : q)
        c /= length;
    return {
        q[0], q[1], q[2], q[3], a.tx + (b.tx - a.tx) * f, a.ty + (b.ty - a.ty) * f, a.tz + (b.tz - a.tz) * f};
}

void GAnimation::ComputeFrameMatrices(uint32_t frame, Matrix3x4* out) const {
    const size_t first = size_t{frame} * boneCount;
    for (uint32_t b = 0; b < boneCount; ++b)
        out[b] =
            first + b < boneKeys.size() ? AnimationKeyMatrix(boneKeys[first + b]) : Matrix3x4::Identity();
}

void GAnimation::GetBoneMatrices(bool interpolate, Matrix3x4* out, float time) const {
    const AnimationFrames frames = FindFrames(time);
    if (!interpolate || frames.fraction == 0 || boneKeys.size() < size_t{frameCount} * boneCount) {
        ComputeFrameMatrices(frames.first, out);
        return;
    }
    const AnimationKey* a = boneKeys.data() + size_t{frames.first} * boneCount;
    const AnimationKey* b = boneKeys.data() + size_t{frames.second} * boneCount;
    for (uint32_t bone = 0; bone < boneCount; ++bone)
        out[bone] = AnimationKeyMatrix(InterpolateAnimationKeys(a[bone], b[bone], frames.fraction));
}

GAnimationFrameMatrices* GAnimation::GetFrameTransforms(uint32_t rendererFrame, float time) {
    lastUsedFrame = rendererFrame;
    // The first frame of the lookup is truncate(time / frame time) mod N, and stays frame 0 for an
    // animation without length, where that division has nothing to divide by.
    const uint32_t index = FindFrames(time).first;
    // Without bones nothing proves the frame count (no keys were read for it): no slot per frame.
    if (boneCount == 0) return &noBones_;
    if (frameCache.size() != frameCount) frameCache.resize(frameCount);
    if (index >= frameCache.size()) return nullptr;
    std::shared_ptr<GAnimationFrameMatrices>& slot = frameCache[index];
    if (!slot) {
        auto matrices = std::make_shared<GAnimationFrameMatrices>();
        matrices->boneCount = boneCount;
        matrices->matrices.resize(boneCount);
        ComputeFrameMatrices(index, matrices->matrices.data());
        slot = std::move(matrices);
    }
    return slot.get();
}

void GAnimation::GetBoneTransform(uint32_t effect, Matrix3x4& out, float time) const {
    const AnimationFrames frames = FindFrames(time);
    const size_t a = size_t{frames.first} * effectCount + effect;
    const size_t b = size_t{frames.second} * effectCount + effect;
    if (effect >= effectCount || a >= effectKeys.size() || b >= effectKeys.size()) {
        out = Matrix3x4::Identity();
        return;
    }
    out = AnimationKeyMatrix(InterpolateAnimationKeys(effectKeys[a], effectKeys[b], frames.fraction));
}

uint32_t GAnimation::CountEvents(uint32_t eventId, float from, float to) const {
    uint32_t count = 0;
    for (const AnimationEvent& event : events)
        count += event.id == eventId && from <= event.time && event.time < to;
    return count;
}
