// GProjectileObject and GProjectileObjectTemplate: a missile in flight. At launch it works out, once,
// an aim point and a velocity that carries it there on a parabola under its own gravity; from then on
// its place is a closed-form function of its age in steps, so nothing is integrated and skipping
// ahead costs nothing. After a hit it stays where it struck for 21 steps; off the map it leaves at once.
#pragma once

#include "objects/g_modeled_object.h"
#include "objects/g_twin_records.h"
#include "objects/hittable_table.h"

#include <array>
#include <iosfwd>
#include <memory>

class GProjectileObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit GProjectileObjectTemplate(const std::string& name);
    // Gives back the uses of the resources; Point3D values naming Scale stop resolving.
    ~GProjectileObjectTemplate() override;
    GTemplateTypeBits GetTypeBits() const override { return 0x4; }
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    // A weapon's shot with this template's gravity and resources; the caller files it.
    GProjectileObject* CreateFromWeapon(GAIMap& map, uint32_t id, const GVector3& launch,
                                        const GVector3& target, const GVector3& targetVelocity,
                                        int32_t player);

    // One use of each held by the template.
    GMesh* Mesh = nullptr;
    GTexture* Texture = nullptr;
    GAnimation* Animation = nullptr;
    std::array<float, 3> Scale{1.0f, 1.0f, 1.0f};
    float Speed = 350.0f;
    float MinSpeed = 0.0f;
    float ArcSizeModifier = 0.0f;
    bool UseBiggerAngle = false;
    float MinDistanceBeforeBiggerAngle = 0.0f;
    float Gravity = 70.0f;
    float MaxErrorFactor = 0.01f;
    float MaxAdjustAngle = 10.0f;
    HittableTable HittableAlliedTypes;
    HittableTable HittableNeutralTypes;
    HittableTable HittableEnemyTypes{true};
    CLuaObjectRef OnLaunch;
    CLuaObjectRef OnHit;
};

// The ballistic solution of a launch, kept apart from the object so it can be checked alone.
struct GLaunchSolution {
    GVector3 forward{1.0f, 0.0f, 0.0f};
    GVector3 upward{0.0f, 0.0f, 1.0f};
    float speed = 0.0f;
};
// The launch speed and direction from p0 to the aim point under gravity g with the template's
// settings (see SolveLaunch). A point straight above or below (no horizontal distance) launches
// straight up; a speed of 0 or less gives no velocity.
GLaunchSolution SolveBallistic(const GVector3& p0, const GVector3& aim, float g,
                               const GProjectileObjectTemplate& t);

class GProjectileObject : public GModeledObject {
public:
    static constexpr float NotHit = 1000000.0f;
    static constexpr int32_t NoHitBone = -255;

    // Made through the template: flies along the forward vector at 1 unit a second, no gravity.
    GProjectileObject(GAIMap& map, GProjectileObjectTemplate& objectTemplate, uint32_t id,
                      const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                      int32_t player);
    // A launch: from the launch point at the target, with the resources given (a use taken of each).
    GProjectileObject(GAIMap& map, GProjectileObjectTemplate& objectTemplate, uint32_t id,
                      const GVector3& launch, float gravity, const GVector3& target,
                      const GVector3& targetVelocity, GMesh* mesh, GTexture* texture, GAnimation* animation,
                      int32_t player);
    ~GProjectileObject() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    // One step of flight; true when the projectile is to be removed.
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    // The twins follow the arc by themselves.
    void SetRenderPosition(float, float, float) override {}
    void DebugDump(std::ostream& out) override;
    void AddToCellBounds(std::array<float, 4>& box) const override;

    // The aim point: the target moved by its velocity over a lead time, plus an error across the
    // line of sight; three draws of the projectile's generator.
    GVector3 ComputeAimPoint(const GVector3& target, const GVector3& targetVelocity, float maxErrorFactor);
    // Sets Forward, Upward, Elevation and InitialVelocity for the aim point (and writes the log line).
    void SolveLaunch(const GVector3& aim);
    // Moves the projectile to the point of its arc at the age.
    void SetAge(int32_t age);
    // Grows (min x, min y, max x, max y) to take in the path of the coming step.
    void GetStepBounds(std::array<float, 4>& box) const;
    // The arc at age a (steps, possibly fractional).
    GVector3 PositionAt(float age) const;
    GVector3 VelocityAt(float age) const;
    bool HasHit() const { return static_cast<float>(AgeStep) >= HitAge; }

    GProjectileObjectTemplate& ProjectileTemplate() const {
        return static_cast<GProjectileObjectTemplate&>(*Template);
    }
    const GModeledTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }

    int32_t AgeStep = 0;
    GVector3 InitialPosition{};
    GVector3 InitialVelocity{};
    float Gravity = 0.0f;
    uint32_t LauncherID = 0;
    int32_t LauncherWeapon = -1;
    int32_t Player = 0;
    int32_t HitRating = 0;
    float HitAge = NotHit;
    int32_t HitBoneIndex = NoHitBone;

    // The search of the coming step's path: on a hit, HitAge becomes its age and HitBoneIndex 0. The
    // object struck, or null for the ground or no hit.
    GMapObjectBase* FindStepHit();
    // Hands a found hit once to the launcher's weapon and the template's OnHit; target may be null.
    void HandleHit(GMapObjectBase* target);

private:
    void OrientAlongFlight(float t);
    void RefreshTwin(uint32_t slot);

    std::array<std::unique_ptr<GModeledTwinRecord>, 2> twins_;
};
