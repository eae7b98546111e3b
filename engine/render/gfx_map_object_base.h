// GFXMapObjectBase: the render twin a game object keeps in each of its map's two scenes, with its
// flags, its place in a section list and its retirement to the scene for deletion.
#pragma once

#include "objects/g_twin_flags.h"
#include "render/gfx_matrix.h"
#include "render/gfx_twin_list.h"
#include "stx/linked_list_child.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

class GFXMapObjectMovement;
class GFXScene;
class GMapObjectBaseTemplate;
struct GFXSceneSection;

// The bits of GFXMapObjectBase::flags.
namespace GFXTwinFlags = GTwinFlags;

// The pick ray of picking: origin, direction and the plane that measures view depth (depth beyond
// the near plane), with the camera's projection rows and the screen point for the walk-mesh test.
struct GFXPickRay {
    GFXVec3 origin{};
    GFXVec3 direction{};
    GFXVec3 depthNormal{};
    float depthDistance = 0.0f;
    // The camera's x, y, z and w rows, row-major.
    std::array<float, 16> projection{};
    float clipX = 0.0f, clipY = 0.0f;

    float DepthOf(const GFXVec3& point) const {
        return depthNormal[0] * point[0] + depthNormal[1] * point[1] + depthNormal[2] * point[2] +
               depthDistance;
    }
};

// Twins are made by GFXScene::NewTwin in the scene's pool and deleted by Destroy. A twin is touched
// only by the thread owning its scene; Retire is the one call that locks.
class GFXMapObjectBase : public stx::linked_list_child {
public:
    GFXMapObjectBase(const GFXMapObjectBase&) = delete;
    GFXMapObjectBase& operator=(const GFXMapObjectBase&) = delete;

    // Runs the destructor and gives the memory back to the scene's pool.
    void Destroy();
    // Removes the twin from its kind's list in its section; the section reference stays.
    void Unlink();
    // Appends the twin at the tail of its kind's list in the section and grows that list's bounds.
    void LinkToSection(GFXSceneSection& section);
    // Grows the current section list's bounds by the twin's bounds.
    void Refresh();
    // Keeps the twin in the section of its own scene under (x, y): refreshed there, or moved there from
    // its old list.
    void PlaceInSection(GFXScene& scene, float x, float y);
    // Hands the twin to its scene for deletion at the next point where no step worker runs.
    void Retire();
    // The object shows nothing in this scene until it is refreshed or created again.
    void Detach();

    virtual bool HitTest(const GFXPickRay& ray, float& inOutDepth) const;
    virtual void Describe(std::ostream& out) const;
    // The matrix the twin is drawn with between movements, for the kinds that keep one.
    virtual const GFXMatrix34* StoredMatrix() const { return nullptr; }
    virtual GFXVec3 Scale() const { return {1.0f, 1.0f, 1.0f}; }

    // The step's motion, set by the owning object's update after the twin is created or refreshed.
    // Standing still empties the movement; an interpolator of the needed kind held by this twin alone
    // is reused.
    void SetMovementStrait(const GFXVec3& from, const GFXVec3& to);
    void SetMovementStraitAndTurning(const GFXVec3& from, const GFXVec3& to, const GFXVec3& fromDirection,
                                     const GFXVec3& toDirection);
    void SetMovementArc(const GFXVec3& velocity, const GFXVec3& start, float gravity,
                        int32_t stepsSinceLaunch, float flightSteps);
    // The parent is the twin of the parent object's id in this twin's scene, looked up every frame.
    void SetMovementChild(uint32_t parentId, const GFXVec3& offset, const GFXVec3& axisA,
                          const GFXVec3& axisB);

    GFXMapObjectBase* Next() const { return static_cast<GFXMapObjectBase*>(next); }
    GFXMapObjectBase* Previous() const { return static_cast<GFXMapObjectBase*>(prev); }
    GFXTwinKind Kind() const { return kind_; }
    GFXScene& Scene() const { return *scene_; }
    GFXSceneSection* Section() const { return section_; }
    bool Linked() const { return linked_; }

    uint32_t flags = 0;
    std::shared_ptr<GFXMapObjectMovement> movement;
    const GMapObjectBaseTemplate* objectTemplate = nullptr;
    uint32_t objectId = 0;
    uint32_t ownerId = 0;
    float viewDistance = 0.0f;

protected:
    GFXMapObjectBase(GFXTwinKind kind, uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate,
                     float viewDistance);
    ~GFXMapObjectBase() override = default;
    // Grows the list of the twin's kind in its section by the twin's bounds.
    virtual void GrowBounds(GFXTwinList& list) const = 0;

private:
    template <class Movement> Movement& NeedMovement();

    friend class GFXScene;

    GFXTwinKind kind_;
    // Set by the retirement under the twin mutex: a twin retired twice is deleted once.
    bool retired_ = false;
    // Whether the twin is in its section's list (a head twin has no links of its own to say so).
    bool linked_ = false;
    GFXScene* scene_ = nullptr;
    GFXSceneSection* section_ = nullptr;
    std::size_t poolSize_ = 0;
};
