// The render twins of map objects as data: what an object writes for one scene copy each step, for
// the render scene to draw. Records only; drawing and section placement belong to the renderer.
#pragma once

#include "objects/g_twin_flags.h"
#include "objects/particle_emitter_settings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class GAnimation;
class GMapObjectBaseTemplate;
class GMesh;
class GTexture;
struct GWaterRecord;

// What every twin carries: the object it stands for, its template and its draw distance, and whether
// it is detached (kept but not drawn in its scene copy).
struct GTwinRecord {
    uint32_t objectId = 0;
    const GMapObjectBaseTemplate* objectTemplate = nullptr;
    float maxDrawDistance = 0.0f;
    bool detached = false;
};

// A fresh record of an object's twin.
template <class Record>
std::unique_ptr<Record> NewTwinRecord(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                                      float maxDrawDistance) {
    auto record = std::make_unique<Record>();
    record->objectId = objectId;
    record->objectTemplate = objectTemplate;
    record->maxDrawDistance = maxDrawDistance;
    return record;
}

// The editor's sphere icon of a light.
struct GSphereIconRecord : GTwinRecord {
    std::array<float, 3> position{};
    float size = 0.0f;
    std::array<float, 4> colour{};
};

// A point light as the renderer draws it.
struct GLightTwinRecord : GTwinRecord {
    std::array<float, 3> position{};
    float cap = 0.0f;
    std::array<float, 3> colour{};
    float range = 0.0f;
    float brightness = 0.0f;
};

// A mesh drawn with its animation, texture and world matrix (markers and other modeled objects).
struct GModeledTwinRecord : GTwinRecord {
    // Twin flags: 0x1, 0x2, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x800, 0x2000 and 0x4000 as the
    // twin keeps them; 0x1000 here forces a new twin at the next update (the creature switch says
    // whether the twin is a creature's).
    static constexpr uint32_t Renew = 0x1000;
    bool animated = false;
    // Drawn with a player-colour mask texture.
    bool masked = false;
    uint32_t flags = 0;
    GMesh* mesh = nullptr;
    GAnimation* animation = nullptr;
    float animationTime = 0.0f;
    GTexture* texture = nullptr;
    GTexture* normalMap = nullptr;
    GTexture* overlay = nullptr;
    // The player-colour mask drawn with the player's colours.
    GTexture* maskTexture = nullptr;
    float matrix[3][4]{};
    float fadeStart = 1.0f;
    float fadeSlope = 0.0f;
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    float waterHeight = 0.0f;
    float waterValue = 0.0f;
    uint32_t waterColour = 0;
    int32_t player = 0;
    float view = 0.0f;
    // The fog-of-war section whose record the twin reads (all bits set for none), and the point by
    // which the scene files it into a section.
    uint32_t fogSection = 0xffffffffu;
    std::array<float, 2> sectionPoint{};
    // The object moved this step and is drawn moving between steps; a child's twin then follows
    // its parent's at its offset.
    bool moving = false;
    // A creature's twin (kept through refreshes of a fitting kind) and the largest animation time
    // shown.
    bool creature = false;
    float animationEnd = 1000000.0f;
    // How the twin moves over the step: standing, straight from moveFrom to moveTo, straight while
    // its facing turns from turnFrom to turnTo, or along a projectile's arc.
    enum class Motion : uint8_t { Still, Straight, Turning, Arc };
    Motion motion = Motion::Still;
    std::array<float, 3> moveFrom{}, moveTo{}, turnFrom{}, turnTo{};
    // The arc: launch velocity (units a second) and point, gravity, the steps flown when this step
    // began and the age at which the flight ends (the twin stops there and fades out).
    std::array<float, 3> arcVelocity{}, arcStart{};
    float arcGravity = 0.0f;
    int32_t arcStepsSinceLaunch = 0;
    float arcFlightSteps = 0.0f;
    // A child's twin: the child's own ID (objectId is then the parent's) and its place in the
    // parent's frame, which the moving twin follows.
    uint32_t childId = 0;
    std::array<float, 3> childPosition{}, childForward{}, childUp{};
};

// A marker without a twin of its own, left in the scene copy so the interface's searches find it.
struct GMarkerEntry {
    uint32_t id = 0;
    const GMapObjectBaseTemplate* objectTemplate = nullptr;
    float x = 0.0f;
    float y = 0.0f;
};

// A particle emitter: the whole emitter record (its texture with one use of the twin's own), the
// world matrix and the fog section the renderer reads its visibility from.
struct GParticleTwinRecord : GTwinRecord {
    ParticleEmitterSettings settings;
    float matrix[3][4]{};
    bool noReflection = false;
    uint32_t fogSectionIndex = 0xffffffffu;
    // A child emitter's twin (flag 8 of the renderer's twin flags): objectId is the parent's, childId
    // the emitter's own. While the parent moves between steps the twin follows it at the emitter's
    // place in the parent's frame.
    bool child = false;
    uint32_t childId = 0;
    bool moving = false;
    std::array<float, 3> childPosition{}, childForward{}, childUp{};
};

// A text label attached to an object: objectId is the parent's, childId the label's own. The renderer
// draws the text; the record carries where and what.
struct GTextTwinRecord : GTwinRecord {
    static constexpr uint32_t Detached = GTwinFlags::Detached;
    uint32_t flags = 0;
    uint32_t childId = 0;
    std::array<float, 3> position{};
    std::string text;
    // The parent moves between steps; the label then follows it at its place in the parent's frame.
    bool moving = false;
    std::array<float, 3> childPosition{}, childForward{}, childUp{};
};

// The water records of a map: the largest column and row index and the row length.
struct GWaterGridView {
    const GWaterRecord* records = nullptr;
    uint32_t maxColumn = 0;
    uint32_t maxRow = 0;
    uint32_t rowLength = 0;
};

// Whether the label is drawn: within its own template's draw distance of the camera, inside the view
// (the caller's frustum test, or skipped), and not detached. Then aboveWater and belowWater tell the
// side of the water surface under it (neither when it stands exactly at the surface).
bool TextTwinVisible(const GTextTwinRecord& twin, const std::array<float, 3>& camera, bool inView,
                     const GWaterGridView& water, bool& aboveWater, bool& belowWater);
