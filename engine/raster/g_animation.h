// GAnimation: a skeletal animation of the animation manager, read from "<name>.twa": bone and effect
// point keys per frame, timed events, effect properties, and the cached bone matrices of drawn frames.
#pragma once

#include "raster/matrix3x4.h"
#include "raster/resource_managed.h"

#include <cstdint>
#include <memory>
#include <vector>

// The unit of every per-frame track: 28 bytes in the file.
struct AnimationKey {
    float x, y, z, w;
    float tx, ty, tz;
};
static_assert(sizeof(AnimationKey) == 28);

struct AnimationEvent {
    uint32_t id;
    float time;
};

struct AnimationEffectProperty {
    uint32_t propertyId = 0;
    uint32_t valueCount = 0;
    std::vector<uint32_t> values;
    // frame count x value count, frame-major.
    std::vector<uint32_t> frameValues;
};

// The bone matrices of one frame, shared by every object drawn with that frame.
struct GAnimationFrameMatrices {
    uint32_t boneCount = 0;
    std::vector<Matrix3x4> matrices;
};

// Two frames and how far the time lies between them.
struct AnimationFrames {
    uint32_t first = 0;
    uint32_t second = 0;
    float fraction = 1;
};

// Everything a file gives; read whole into a fresh copy, so a refused file changes nothing.
struct AnimationContent {
    uint32_t frameCount = 0;
    // The length in simulation steps of a quarter second.
    uint32_t stepCount = 0;
    // Seconds, stepCount x 0.25 once loaded.
    float length = 0;
    float frameTime = 0;
    Vector3 boxMinimum;
    Vector3 boxMaximum;
    Vector3 centre;
    float radius = 0;
    float horizontalRadius = 0;
    std::vector<uint32_t> boneValues;
    uint32_t boneCount = 0;
    // frameCount x boneCount keys, frame-major.
    std::vector<AnimationKey> boneKeys;
    uint32_t effectCount = 0;
    std::vector<AnimationKey> effectKeys;
    std::vector<AnimationEvent> events;
    std::vector<AnimationEffectProperty> effectProperties;
};

// Loading and unloading run under the manager's lock. Once loaded, every query except
// GetFrameTransforms only reads, so the step worker samples effect points and events while the main
// thread draws; GetFrameTransforms fills the frame cache and belongs to the main thread. A loaded
// animation always has at least one frame, with keys for every bone and effect point in each.
class GAnimation : public CResourceManaged, public AnimationContent {
public:
    using CResourceManaged::CResourceManaged;
    ~GAnimation() override { Unload(); }

    // Reads an animation file. A file not beginning with "v002" or damaged (counts beyond its end, no
    // frames) is logged and refused; nothing of the animation changes then.
    bool Load(std::shared_ptr<stx::abstract_reader> stream) override;
    bool IsLoaded() override { return boneCount > 0 || effectCount > 0; }
    // Frame count, length, frame time and box stay.
    void Unload() override;

    // The frames around a time and the fraction between them; frame 0 with fraction 1 for animations
    // of fewer than two frames or no length. After the last frame the second wraps to frame 0.
    AnimationFrames FindFrames(float time) const;
    // The bone matrices of one frame, uninterpolated, into boneCount matrices.
    void ComputeFrameMatrices(uint32_t frame, Matrix3x4* out) const;
    // The pose at a time into boneCount matrices, interpolated between frames when asked.
    void GetBoneMatrices(bool interpolate, Matrix3x4* out, float time) const;
    // The cached bone matrices of the frame at a time, never interpolated; records the renderer's
    // frame number for TrimFrameCaches. Main thread only. Owned by the cache.
    GAnimationFrameMatrices* GetFrameTransforms(uint32_t rendererFrame, float time);
    // The interpolated transform of one effect point; the identity for an index past the last.
    void GetBoneTransform(uint32_t effect, Matrix3x4& out, float time) const;
    // Events of that id with from <= time < to.
    uint32_t CountEvents(uint32_t eventId, float from, float to) const;

    // Drops the cached matrices of every frame.
    void ClearFrameCache() { frameCache.clear(); }

    uint32_t lastUsedFrame = 0;
    std::vector<std::shared_ptr<GAnimationFrameMatrices>> frameCache;

private:
    // What every frame of an animation without bones gives.
    GAnimationFrameMatrices noBones_;
};

// The matrix of a rotation quaternion and a translation.
Matrix3x4 AnimationKeyMatrix(const AnimationKey& key);
// Interpolates the rotation along the shorter way (q and -q are one rotation) and renormalises it;
// the translation linearly.
AnimationKey InterpolateAnimationKeys(const AnimationKey& a, const AnimationKey& b, float fraction);

// Reads the header and chunks after the "v002" identifier into content; false with a log line
// naming the animation when the file is damaged.
bool read_animation_chunks(stx::abstract_reader& stream, const std::string& name, AnimationContent& content);
