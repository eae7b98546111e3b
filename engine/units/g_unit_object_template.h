// GUnitObjectTemplate: the template of units (static models, and the base of BI templates): resource
// lists, the collision footprint, the walk mesh, render choices and the unit events.
#pragma once

#include "objects/g_map_object_base_template.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>

class GAnimation;
class GMesh;
class GTexture;
struct GTakenResourceUses;
struct gpath_mesh_real;

namespace GCollisionShape {
constexpr int32_t None = 0;
constexpr int32_t Circle = 1;
constexpr int32_t Rectangle = 2;
} // namespace GCollisionShape

class GUnitObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit GUnitObjectTemplate(const std::string& name, GObjectKind kind = GObjectKind::UnitObject);
    // Script values of the template's lists and vectors stop resolving.
    ~GUnitObjectTemplate() override;

    GTemplateTypeBits GetTypeBits() const override { return 0x1; }
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    // Unit templates of every kind make child meshes.
    GChildMapObjectBase* CreateChild(GModeledObject& parent, const GChildObjectArgs& args) override;

    // The larger of the two horizontal scale factors times CollisionRadius.
    float FootprintRadius(const std::array<float, 3>& scale) const {
        return std::max(scale[0], scale[1]) * CollisionRadius;
    }
    // The list entry of exactly that index; null when absent.
    template <class R> static R* Entry(const std::map<int32_t, R*>& list, int32_t index) {
        const auto found = list.find(index);
        return found == list.end() ? nullptr : found->second;
    }
    // Sets the shape: the circle takes the radius for all three sizes; the rectangle's radius is
    // the length of its half-diagonal.
    void SetCollisionRadius(float radius);
    void SetCollisionWidth(float width);
    void SetCollisionLength(float length);
    // The walk mesh of that name from the walk-mesh registry (loaded on first use); a name that
    // leaves the resource tree is refused with a log line and leaves the template without one.
    void SetWalkMesh(const std::string& name);
    // One use per unit, corpse and child mesh of the template: UseCount and one use of every mesh,
    // texture and animation of the lists, recorded in taken (an entry that cannot be loaded becomes
    // null; a negative default mesh, texture or animation index becomes the first index left holding
    // a resource). Removing gives back exactly what was taken.
    virtual void AddInstanceResources(GTakenResourceUses& taken);
    void RemoveInstanceResources(GTakenResourceUses& taken);

    // Mesh and animation entries stored by scripts hold one use each, given back when an entry is
    // replaced and when the template goes.
    std::map<int32_t, GMesh*> Meshes;
    // Textures, normal maps, player masks and overlays.
    std::map<int32_t, GTexture*> Textures;
    std::map<int32_t, GAnimation*> Animations;
    int32_t DefaultMesh = -1;
    int32_t DefaultTexture = -1;
    int32_t DefaultNormalMap = -1;
    int32_t DefaultAnimation = -1;
    int32_t DefaultPlayerMask = -1;
    int32_t DefaultOverlay = -1;
    std::shared_ptr<gpath_mesh_real> WalkMesh;
    int32_t CollisionShape = GCollisionShape::None;
    float CollisionRadius = 1.0f;
    // Width runs along forward, length along the side axis, both from the centre.
    float CollisionWidth = 1.0f;
    float CollisionLength = 1.0f;
    // Along forward and along the side axis.
    std::array<float, 2> CollisionOffset{0.0f, 0.0f};
    float CollisionHeight = -1.0f;
    bool HasCollision = true;
    bool CastsShadow = true;
    bool Selectable = true;
    bool Targetable = true;
    bool FadeTop = false;
    bool ForceGaia = false;
    // Kept for scripts to read back.
    bool HasGravity = true;
    bool Floats = false;
    bool RecordInstances = false;
    bool ObstructsView = false;
    uint8_t SlopeReaction = 0;
    uint8_t WaterReaction = 0;
    std::array<float, 3> DefaultScale{1.0f, 1.0f, 1.0f};
    std::array<float, 2> WalkMeshAdjustmentHack{0.0f, 0.0f};
    uint32_t WalkMeshExcludeSubTypes = 0;
    CLuaObjectRef OnCreation;
    CLuaObjectRef OnDestruction;
    CLuaObjectRef OnHeartBeat;
    CLuaObjectRef OnReload;
};
