// GCursorObject: the placement ghost of a unit template that follows the mouse while the player
// chooses where to put it, drawn half transparent (red while declared invalid) and tested against the
// walk meshes for obstruction. Main thread only; each scene holds one.
#pragma once

#include "raster/gfx_resource_ref.h"
#include "render/gfx_matrix.h"

#include <cstdint>
#include <memory>
#include <string>

class GFXModeledObject;
class GFXScene;
class GMapObjectBaseTemplate;
class GTemplateRegistry;
class LuaState;

struct GCursorLocation {
    float x = 0.0f, y = 0.0f;
    // 0 ground, 1 walk mesh.
    uint32_t level = 0;
};

class GCursorObject {
public:
    // The footprint kinds.
    static constexpr uint32_t Circle = 1, Rectangle = 2;

    GCursorObject() = default;
    GCursorObject(const GCursorObject&) = delete;
    GCursorObject& operator=(const GCursorObject&) = delete;

    // A unit-object template of the registry by name (another kind or none is logged and changes
    // nothing); the empty name clears the cursor object, deleting its twin. The current template's
    // own name keeps everything.
    void SetType(const std::string& name, const GTemplateRegistry* registry);
    // From (1, 0, 0) and (0, 0, 1): spin about z, then lean about (-sin d, cos d, 0) unless lean is 0.
    void SetOrientation(float spin, float lean, float leanDirection);
    // Turns forward and up about the (unnormalised) axis.
    void Rotate(const GFXVec3& axis, float angle);
    // The other scene's cursor object: its template by name, then invalid, location, forward, up and
    // scale. A template the registry no longer holds keeps the current one and is logged once, not
    // again by later copies, until the name is found again.
    void CopyFrom(const GCursorObject& other, const GTemplateRegistry* registry);
    // Pushes nil without a template, else a new table of the template, state, orientation angles and
    // footprint.
    void GetInfo(LuaState& state) const;
    // Whether the footprint (never smaller than 8 units from its centre) leaves walkable ground on
    // the location's level; false without collision.
    bool IsObstructed(const GFXScene& scene) const;
    // Forward, side and up scaled, at the location on the scene's ground.
    GFXMatrix34 GetMatrix(const GFXScene& scene) const;
    // Once per frame on the scene that holds it: the twin shown, hidden or retired as the template
    // says, animated by the step count.
    void Update(GFXScene& scene, uint32_t stepCount);

    const GMapObjectBaseTemplate* Template() const { return template_.get(); }
    const GFXModeledObject* Twin() const { return twin_; }
    GMesh* Mesh() const { return mesh_.Get(); }
    GTexture* Texture() const { return texture_.Get(); }
    GTexture* Mask() const { return mask_.Get(); }
    GAnimation* Animation() const { return animation_.Get(); }

    // Written by the interface; location clamped into the map there.
    uint8_t invalid = 0;
    GCursorLocation location;
    GFXVec3 forward{1.0f, 0.0f, 0.0f};
    GFXVec3 up{0.0f, 0.0f, 1.0f};
    GFXVec3 scale{1.0f, 1.0f, 1.0f};

    // From the template.
    uint8_t hasCollision = 1;
    float collisionOffsetForward = 0.0f, collisionOffsetSide = 0.0f;
    float collisionRadius = 1.0f;
    float collisionWidth = 1.0f;
    float collisionLength = -1.0f;
    uint32_t collisionKind = Circle;
    float height = -1.0f;

private:
    // SetType without the log; false when the name gives no unit-object template (nothing changed).
    bool ChangeType(const std::string& name, const GTemplateRegistry* registry);
    static void LogTypeNotFound();
    void Take(std::shared_ptr<GMapObjectBaseTemplate> objectTemplate);
    void ReleaseResources();
    void RetireTwin();
    GFXModeledObject& RefreshTwin(GFXScene& scene);

    // Shared, so a registry change cannot free the template under the ghost.
    std::shared_ptr<GMapObjectBaseTemplate> template_;
    GFXResourceRef<GMesh> mesh_;
    GFXResourceRef<GTexture> texture_;
    GFXResourceRef<GTexture> mask_;
    GFXResourceRef<GAnimation> animation_;
    // Made in the scene that holds the cursor object, which deletes it with its sections.
    GFXModeledObject* twin_ = nullptr;
    // The last copy's template name found nothing usable in the registry (and was logged).
    bool templateMissing_ = false;
};

// The animation time of the ghost at a step count: a quarter second per step of the step count modulo
// the whole number in the animation's length; a length below 1 gives time 0.
float CursorAnimationTime(float length, uint32_t stepCount);
