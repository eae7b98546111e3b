// GMapRenderScenes: the map's hold on its two render scenes, which the renderer above makes and fills,
// and the one path by which map objects hand it their twin records.
#pragma once

#include <cstdint>

struct GLightTwinRecord;
struct GModeledTwinRecord;
struct GParticleTwinRecord;
struct GSphereIconRecord;
struct GTextTwinRecord;

class GMapRenderScenes {
public:
    virtual ~GMapRenderScenes() = default;

    // Step worker, on the scene copy it writes: the object's twin of that copy follows the record
    // (made, refreshed, replaced or detached).
    virtual void FeedLight(uint32_t /*sceneIndex*/, const GLightTwinRecord& /*record*/) {}
    virtual void FeedSphereIcon(uint32_t /*sceneIndex*/, const GSphereIconRecord& /*record*/) {}
    virtual void FeedModeled(uint32_t /*sceneIndex*/, const GModeledTwinRecord& /*record*/) {}
    // Children's twins (modeled, particle and text) are kept under the child's own ID.
    virtual void FeedParticle(uint32_t /*sceneIndex*/, const GParticleTwinRecord& /*record*/) {}
    virtual void FeedText(uint32_t /*sceneIndex*/, const GTextTwinRecord& /*record*/) {}
    // The object (or child) goes: its twins in both copies are retired.
    virtual void RetireObjectTwins(uint32_t /*objectId*/) {}
};
