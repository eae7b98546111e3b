// GProjectileObject: its constructors with their resource uses, the launch solution, the per-step
// flight along the closed-form arc, its twin, cell lists and dump.
#include "objects/g_projectile_object.h"

#include "base/engine_log.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "objects/g_object_id_index.h"
#include "objects/g_twin_flags.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/state.h"
#include "stx/det_math.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

namespace {

// Flies a projectile along an arc from launch until some steps after its hit. The weapon
// constructor takes resource uses, has ComputeAimPoint scatter and lead the target, and lets
// SolveLaunch turn the aim into a velocity through SolveBallistic; the placement constructor uses
// its forward vector as the velocity. From then on each position is computed from the launch
// values and the age, at a quarter time unit per step, so no rounding error builds up. Update
// looks for a hit, moves the object, and then refreshes the twin of one scene slot, which draws
// the same arc.
template <class Resource> void TakeUse(CResourceManager& manager, Resource*& resource) {
    if (resource && !manager.AddRef(resource)) resource = nullptr;
}

// Clears the pointer after the release, so a repeated call releases nothing more.
template <class Resource> void GiveUse(CResourceManager& manager, Resource*& resource) {
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    if (resource) manager.Release(resource);
    resource = nullptr;
}

float Length(const GVector3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The unit vector, or the fallback for a zero (or non-finite) vector.
GVector3 Normalized(const GVector3& v, const GVector3& fallback) {
    const float length = Length(v);
    // The negated comparison catches NaN, which fails every comparison; an overflowed length is
    // infinite and needs the second test.
    if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Right-handed, so x cross y gives z. Swapping the arguments flips the sign and would turn the up
// vectors built from it upside down.
GVector3 Cross(const GVector3& a, const GVector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The result indexes the per-player lists of a cell, so -1 becomes 0 and a number past the end
// becomes the last player.
int32_t ClampPlayer(int32_t player) {
    return std::clamp(player, 0, static_cast<int32_t>(MapCellPlayerCount) - 1);
}

} // namespace

GProjectileObjectTemplate::GProjectileObjectTemplate(const std::string& name)
    : GMapObjectBaseTemplate(GObjectKind::Projectile, name) {
    DoNotShowInEditor = true;
}

GProjectileObjectTemplate::~GProjectileObjectTemplate() {
    // Comes before the early return because script values must stop resolving whether or not the
    // raster state still exists.
    LuaRevokeEngineValue(&Scale);
    if (!raster.exists()) return;
    RasterState& state = *raster;
    GiveUse(state.meshManager, Mesh);
    GiveUse(state.textureManager, Texture);
    GiveUse(state.animationManager, Animation);
}

void GProjectileObjectTemplate::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ScriptClassTags.projectileObjectTemplate, this);
}

GMapObjectBase* GProjectileObjectTemplate::CreateObject(GAIMap& map, uint32_t id,
                                                        const GMapLocation& location, float hover,
                                                        const GVector3& forward, const GVector3& up,
                                                        int32_t player) {
    return new GProjectileObject(map, *this, id, location, hover, forward, up, player);
}

GProjectileObject* GProjectileObjectTemplate::CreateFromWeapon(GAIMap& map, uint32_t id,
                                                               const GVector3& launch, const GVector3& target,
                                                               const GVector3& targetVelocity,
                                                               int32_t player) {
    // The constructor takes its own uses of the mesh, texture and animation; the template keeps
    // the ones it holds.
    return new GProjectileObject(map, *this, id, launch, Gravity, target, targetVelocity, Mesh, Texture,
                                 Animation, player);
}

// The forward vector doubles as the launch velocity, so its length is the speed. InitialPosition
// reads x, y, Elevation and Hover, which the base constructor has set by then.
GProjectileObject::GProjectileObject(GAIMap& map, GProjectileObjectTemplate& objectTemplate, uint32_t id,
                                     const GMapLocation& location, float hover, const GVector3& forward,
                                     const GVector3& up, int32_t player)
    : GModeledObject(GObjectKind::Projectile, map, objectTemplate, id, location, hover, forward, up),
      InitialPosition{x, y, Elevation + Hover}, InitialVelocity(forward), Player(ClampPlayer(player)) {
    // A projectile's elevation is its own height, so its first hit search starts where it flies
    // rather than on the ground below a hovering start.
    Elevation = InitialPosition[2];
}

GProjectileObject::GProjectileObject(GAIMap& map, GProjectileObjectTemplate& objectTemplate, uint32_t id,
                                     const GVector3& launch, float gravity, const GVector3& target,
                                     const GVector3& targetVelocity, GMesh* mesh, GTexture* texture,
                                     GAnimation* animation, int32_t player)
    : GModeledObject(GObjectKind::Projectile, map, objectTemplate, id, {launch[0], launch[1], 0}, 0.0f,
                     {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}),
      InitialPosition(launch), Gravity(gravity), Player(ClampPlayer(player)) {
    RasterState& state = *raster;
    CurMesh = mesh;
    CurTexture = texture;
    CurAnimation = animation;
    // The fields are filled first because TakeUse works on the field itself: it sets it to null if
    // no use could be had, so the destructor gives back only uses that were taken.
    TakeUse(state.meshManager, CurMesh);
    TakeUse(state.textureManager, CurTexture);
    TakeUse(state.animationManager, CurAnimation);
    AnimationPosition = 0.0f;
    AnimationSpeed = 1.0f;
    AnimationLoop = 1;
    Transparency = 1.0f;
    // Comes last: the aim is measured from InitialPosition, and the solver needs Gravity as well.
    SolveLaunch(ComputeAimPoint(target, targetVelocity, objectTemplate.MaxErrorFactor));
}

GProjectileObject::~GProjectileObject() {
    // Point3D values naming the vectors stop resolving instead of reaching freed memory.
    LuaRevokeEngineValue(&InitialPosition);
    LuaRevokeEngineValue(&InitialVelocity);
    LuaRevokeEngineValue(&Scale);
    RasterState& state = *raster;
    GiveUse(state.meshManager, CurMesh);
    GiveUse(state.textureManager, CurTexture);
    GiveUse(state.animationManager, CurAnimation);
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
}

// The list is picked by Player, so Player must not change while the object is linked, or
// UnlinkFromCell would look in another list.
void GProjectileObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.players[static_cast<size_t>(Player)].projectiles, *this);
}

void GProjectileObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.players[static_cast<size_t>(Player)].projectiles, *this);
}

void GProjectileObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.players[static_cast<size_t>(Player)].projectiles);
}

void GProjectileObject::PushToScript(LuaState& state) {
    state.Push(LuaValue{ScriptClassTags.projectileObject, ID});
}

// Shifts the target sideways by a random error and forward along its velocity by a random lead.
// The three draws are made in a fixed order (angle, lead, error); reordering them would give other
// shots from the same random state.
GVector3 GProjectileObject::ComputeAimPoint(const GVector3& target, const GVector3& targetVelocity,
                                            float maxErrorFactor) {
    const GVector3 D{target[0] - InitialPosition[0], target[1] - InitialPosition[1],
                     target[2] - InitialPosition[2]};
    const float d = Length(D);
    // A target at the launch point has no line of sight; its error and lead are 0 whatever the axis.
    const GVector3 u = Normalized(D, {0.0f, 0.0f, 1.0f});
    // Scales by 2 to the power of -32, so a draw of 2147483648 becomes 0.5.
    const auto draw = [this] { return static_cast<float>(NextRandom()) * 0x1p-32f; };
    const float theta = 6.2831855f * draw();
    const float r2 = draw();
    const float speed = ProjectileTemplate().Speed;
    // Between one and three times the distance over the speed. With d 100, Speed 50 and r2 0.5 it
    // is 4, so a target moving at 2 is led by 8. A zero speed gives no lead instead of a division
    // by zero.
    const float lead = speed != 0.0f ? (d + 2.0f * d * r2) / speed : 0.0f;
    // The error grows with the distance: a draw of 0.5 with a factor of 0.1 at distance 100 gives
    // 5.
    const float e = draw() * maxErrorFactor * d;
    // Within about 2.6 degrees of vertical the line of sight is almost parallel to z and their
    // cross product nearly vanishes, so x is used there.
    const GVector3 axis = std::fabs(u[2]) > 0.999f ? GVector3{1.0f, 0.0f, 0.0f} : GVector3{0.0f, 0.0f, 1.0f};
    // c and w are unit vectors at right angles to each other and to the line of sight, so the
    // error moves the aim across that line, not along it.
    const GVector3 c = Normalized(Cross(u, axis), {0.0f, 0.0f, 0.0f});
    const GVector3 w = Normalized(Cross(u, c), {0.0f, 0.0f, 0.0f});
    // Quaternions take half the angle; the matrix below turns c and w by theta about the line of
    // sight.
    const float half = theta * 0.5f;
    const float s = stx::det::Sin(half);
    const float qx = u[0] * s, qy = u[1] * s, qz = u[2] * s, qw = stx::det::Cos(half);
    const float R[3][3] = {
        {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qw * qz), 2 * (qx * qz + qw * qy)},
        {2 * (qx * qy + qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qw * qx)},
        {2 * (qx * qz - qw * qy), 2 * (qy * qz + qw * qx), 1 - 2 * (qx * qx + qy * qy)},
    };
    GVector3 aim;
    for (int i = 0; i < 3; ++i) {
        const float rc = R[i][0] * c[0] + R[i][1] * c[1] + R[i][2] * c[2];
        const float rw = R[i][0] * w[0] + R[i][1] * w[1] + R[i][2] * w[2];
        // Both turned vectors are added with weight e, so the offset is e times the square root of
        // 2 long: an e of 5 moves the aim by about 7.07. Theta only sets its direction.
        aim[i] = target[i] + e * rc + e * rw + targetVelocity[i] * lead;
    }
    return aim;
}

// Picks a launch speed, then the flat or the steep angle that carries it through the aim point.
// The caller has to check the returned speed, because without a usable one the solution comes back
// with its defaults.
GLaunchSolution SolveBallistic(const GVector3& p0, const GVector3& aim, float g,
                               const GProjectileObjectTemplate& t) {
    const float dx = aim[0] - p0[0], dy = aim[1] - p0[1], dz = aim[2] - p0[2];
    const float h = std::sqrt(dx * dx + dy * dy);
    const float d3 = std::sqrt(h * h + dz * dz);
    // Below no gravity every speed reaches the point.
    const float reach = (d3 + dz) * g;
    // The least speed that still reaches the point. With g 10, h 30 and dz 40, d3 is 50, reach is
    // 900 and vmin is 30.
    const float vmin = reach > 0.0f ? std::sqrt(reach) : 0.0f;
    const bool steep =
        t.UseBiggerAngle && std::sqrt(dz * dz + dx * dx + dy * dy) > t.MinDistanceBeforeBiggerAngle;
    float v;
    if (t.Speed - vmin > 0.0f) {
        // Chooses a speed between vmin and Speed, from opposite ends for the two arcs. With vmin
        // 30, Speed 50 and ArcSizeModifier 0.25, a steep shot gets 35 and a flat one 45. MinSpeed
        // is applied afterwards and may lift the result above Speed.
        v = vmin + (t.Speed - vmin) * (steep ? t.ArcSizeModifier : 1.0f - t.ArcSizeModifier);
        if (t.MinSpeed > v) v = t.MinSpeed;
    } else {
        // Speed is no more than the least speed needed, so there is no range to choose from and
        // all of it is used.
        v = t.Speed;
    }
    GLaunchSolution solution;
    if (!(v > 0.0f)) return solution;
    solution.speed = v;
    // Straight above or below: no horizontal direction to aim along, so straight up.
    if (h == 0.0f) {
        solution.forward = {0.0f, 0.0f, 1.0f};
        solution.upward = {1.0f, 0.0f, 0.0f};
        return solution;
    }
    // With v 50, g 10, h 200 and dz 0 this is 2500 - 1600 = 900, so the root is 30. The divisor
    // below is 40, which makes the flat tangent 20 / 40 = 0.5 and the steep one 80 / 40 = 2.
    float discriminant = v * v - (dz + (h * h / (v * v)) * (g * 0.5f)) * 2.0f * g;
    // Negative when the point is out of reach at this speed, or by rounding at the limit; the
    // square root would then be NaN.
    if (discriminant <= 0.0f) discriminant = 0.0f;
    const float root = std::sqrt(discriminant);
    // The lower limit of 1 on gravity keeps the divisor above zero; h and v are both positive by
    // this point.
    const float tangent = (steep ? v + root : v - root) / (std::max(g, 1.0f) * h / v);
    const float phi = stx::det::Atan(tangent);
    const float cosPhi = stx::det::Cos(phi), sinPhi = stx::det::Sin(phi);
    const float hx = dx / h, hy = dy / h;
    solution.forward = {cosPhi * hx, cosPhi * hy, sinPhi};
    // Forward crossed with the horizontal side vector: a level shot along x has its side along y
    // and its up along z.
    solution.upward = Normalized(Cross(solution.forward, {-hy, hx, 0.0f}), {0.0f, 0.0f, 1.0f});
    return solution;
}

void GProjectileObject::SolveLaunch(const GVector3& aim) {
    const GProjectileObjectTemplate& t = ProjectileTemplate();
    const GObjectIDIndex* index = Index();
    std::ostream* log = index ? index->ProjectileLog() : nullptr;
    // The log line is written in two halves, the inputs here and the velocity after solving, so
    // nothing else may write to this log in between.
    if (log)
        *log << index->StepCount() << "\t" << ID << "\t(" << aim[0] << "," << aim[1] << "," << aim[2] << ")\t"
             << t.Speed << "\t" << t.ArcSizeModifier << "\t" << t.MinSpeed << "\t"
             << (t.UseBiggerAngle ? 1 : 0) << "\t" << t.MinDistanceBeforeBiggerAngle;
    const GLaunchSolution solution = SolveBallistic(InitialPosition, aim, Gravity, t);
    // Only reported: the launch goes on with zero velocity, and PositionAt is then left with the
    // fall alone.
    if (!(solution.speed > 0.0f))
        engine_log << "Projectile " << ID << " of " << t.Name << " launched without speed (Speed " << t.Speed
                   << "); it drops from its launch point" << std::endl;
    Forward = solution.forward;
    Upward = solution.upward;
    Elevation = InitialPosition[2];
    for (int i = 0; i < 3; ++i)
        InitialVelocity[i] = solution.forward[i] * solution.speed;
    if (log)
        *log << "\t(" << InitialVelocity[0] << "," << InitialVelocity[1] << "," << InitialVelocity[2]
             << ")\r\n";
}

GVector3 GProjectileObject::PositionAt(float age) const {
    // Four steps make one time unit. At age 8, t is 2, so a velocity of (10, 0, 20) under gravity
    // 10 has moved 20 in x and 40 - 20 = 20 in z.
    const float t = age * 0.25f;
    return {InitialPosition[0] + InitialVelocity[0] * t, InitialPosition[1] + InitialVelocity[1] * t,
            InitialPosition[2] + InitialVelocity[2] * t - Gravity / 2.0f * t * t};
}

// The velocity is per time unit, not per step; divide by 4 for the distance covered in one step.
GVector3 GProjectileObject::VelocityAt(float age) const {
    return {InitialVelocity[0], InitialVelocity[1], InitialVelocity[2] - Gravity * age * 0.25f};
}

// Takes time units, not steps, so callers scale the age first. If the velocity is zero, the old
// Forward is kept.
void GProjectileObject::OrientAlongFlight(float t) {
    Forward = Normalized({InitialVelocity[0], InitialVelocity[1], InitialVelocity[2] - Gravity * t}, Forward);
    // Gravity leaves the horizontal direction alone, so the side is the same for the whole flight
    // and the projectile pitches without rolling.
    const GVector3 side = Normalized({-InitialVelocity[1], InitialVelocity[0], 0.0f}, {0.0f, 0.0f, 0.0f});
    // Straight up or down there is no side: the up vector is fixed along x instead of NaN.
    Upward = side[0] == 0.0f && side[1] == 0.0f ? GVector3{1.0f, 0.0f, 0.0f}
                                                : Normalized(Cross(Forward, side), {1.0f, 0.0f, 0.0f});
}

bool GProjectileObject::Update(uint32_t sceneIndex, GObjectStepPhase, uint32_t&) {
    const uint32_t slot = sceneIndex & 1;
    if (HasHit()) {
        ++AgeStep;
        // After the hit it stays in place while its twin and children are still updated. With
        // HitAge 10.6 it is removed when AgeStep reaches 32, as 32 - 10 is the first difference
        // above 21.
        if (static_cast<float>(AgeStep) - std::trunc(HitAge) > 21.0f) return true;
    } else {
        // Has to run before AgeStep goes up, while GetStepBounds still describes the step about to
        // be flown.
        GMapObjectBase* hit = FindStepHit();
        ++AgeStep;
        // Cuts the last step short at the hit: with AgeStep 11 and HitAge 10.6 the projectile
        // stops at age 10.6.
        const float age = std::min(static_cast<float>(AgeStep), HitAge);
        const float t = age * 0.25f;
        OrientAlongFlight(t);
        const float nx = InitialPosition[0] + InitialVelocity[0] * t;
        const float ny = InitialPosition[1] + InitialVelocity[1] * t;
        // Called while x and y still hold the old position; a true result ends the projectile
        // before they are overwritten.
        if (TrackMove(nx, ny)) return true;
        x = nx;
        y = ny;
        Elevation = InitialPosition[2] + InitialVelocity[2] * t - Gravity / 2.0f * t * t;
        // The position is already that of the hit when this runs. A hit object that is not a BI is
        // passed on as null.
        if (HitBoneIndex >= 0) HandleHit(hit && hit->Is(GObjectKind::BI) ? hit : nullptr);
    }
    // Projectiles draw static meshes only; their children ride on the twin and never fade.
    if (CurMesh && !CurMesh->animated) {
        // Must come before the children are updated, as it creates the twin that the next line
        // dereferences.
        RefreshTwin(slot);
        ChildList.UpdateAll(slot, *Map, false, *twins_[slot]);
    } else {
        if (twins_[slot]) {
            twins_[slot]->detached = true;
            // Fed once more although detached, so the flag gets to the scene copy.
            if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, *twins_[slot]);
        }
        ChildList.ReleaseRenderAll(slot, AnimationPosition);
    }
    AdvanceAnimation();
    return false;
}

void GProjectileObject::RefreshTwin(uint32_t slot) {
    std::unique_ptr<GModeledTwinRecord>& twin = twins_[slot];
    if (!twin) {
        twin = NewTwinRecord<GModeledTwinRecord>(ID, Template, Template->MaxDrawDistance);
    }
    twin->detached = false;
    // The twin flies the same arc between steps and stops at the hit age; children follow it.
    twin->motion = GModeledTwinRecord::Motion::Arc;
    twin->moving = true;
    twin->arcVelocity = InitialVelocity;
    twin->arcStart = InitialPosition;
    // Update has already counted this step, so the twin starts from the step's beginning: AgeStep
    // 5 gives 4. The maximum keeps an age of 0 from giving -1.
    twin->arcStepsSinceLaunch = std::max(AgeStep - 1, 0);
    twin->arcFlightSteps = HitAge;
    twin->arcGravity = Gravity;
    twin->mesh = CurMesh;
    // Null stands for the renderer's default texture.
    twin->texture = CurTexture;
    twin->fadeStart = Transparency;
    twin->scale = Scale;
    GetWorldMatrix(twin->matrix);
    twin->fogSection = CurrentCell ? CurrentCell->fogSectionIndex : 0xffffffffu;
    const int32_t across = static_cast<int32_t>(Map->WorldWidth() / 32.0f);
    const int32_t down = static_cast<int32_t>(Map->WorldHeight() / 32.0f);
    GWaterRecord water;
    // Water is looked up in squares of 32 units, so x 100 falls in column 3. The clamp keeps a
    // projectile beyond the map edge on the grid, 0 to 32 for a width of 1024.
    Map->GetWater(std::clamp(static_cast<int32_t>(x) / 32, 0, across),
                  std::clamp(static_cast<int32_t>(y) / 32, 0, down), water);
    twin->waterHeight = static_cast<float>(water.surface);
    twin->waterValue = static_cast<float>(water.valueB);
    twin->waterColour = water.colour;
    // The record is reused from step to step, so old bits are cleared first; otherwise a NoShadow
    // once set would outlast the transparency that caused it.
    twin->flags &= ~(GTwinFlags::RectangleFootprint | GTwinFlags::CircleFootprint | GTwinFlags::NoShadow |
                     GTwinFlags::NoReflection);
    if (Transparency <= 0.0f) twin->flags |= GTwinFlags::NoShadow;
    if (!Template->HasReflection) twin->flags |= GTwinFlags::NoReflection;
    if (Map->RenderScenes) Map->RenderScenes->FeedModeled(slot, *twin);
}

// Jumps straight to an age on the arc, with no hit search and no limit at HitAge.
void GProjectileObject::SetAge(int32_t age) {
    AgeStep = age;
    const float t = static_cast<float>(age) * 0.25f;
    Forward = Normalized({InitialVelocity[0], InitialVelocity[1], InitialVelocity[2] - Gravity * t}, Forward);
    SetLocation(InitialPosition[0] + InitialVelocity[0] * t, InitialPosition[1] + InitialVelocity[1] * t, 0);
    // Written after SetLocation so that the height on the arc is the one that stays.
    Elevation = InitialPosition[2] + InitialVelocity[2] * t - Gravity / 2.0f * t * t;
}

// Only ever enlarges the box, so the caller has to initialise it.
void GProjectileObject::GetStepBounds(std::array<float, 4>& box) const {
    const auto grow = [&box](float px, float py) {
        box[0] = std::min(box[0], px);
        box[1] = std::min(box[1], py);
        box[2] = std::max(box[2], px);
        box[3] = std::max(box[3], py);
    };
    if (HasHit()) {
        grow(x, y);
        return;
    }
    const GVector3 from = PositionAt(static_cast<float>(AgeStep));
    // Seen from above the path is a straight line, so the two end points bound the whole step. A
    // hit within the step ends it early.
    const GVector3 to = PositionAt(std::min(static_cast<float>(AgeStep + 1), HitAge));
    grow(from[0], from[1]);
    grow(to[0], to[1]);
}

void GProjectileObject::AddToCellBounds(std::array<float, 4>& box) const {
    // Covers the step about to be flown, not just the present point, so the bounds reach as far as
    // the next move.
    GetStepBounds(box);
}

void GProjectileObject::DebugDump(std::ostream& out) {
    GModeledObject::DebugDump(out);
    const auto vector = [&out](const char* name, const GVector3& v) {
        out << "\t" << name << "={" << v[0] << "," << v[1] << "," << v[2] << "}\r\n";
    };
    out << "\tAgeStep=" << AgeStep << "\r\n";
    vector("InitialPosition", InitialPosition);
    vector("InitialVelocity", InitialVelocity);
    out << "\tGravity=" << Gravity << "\r\n";
    out << "\tLauncherID=" << LauncherID << "\r\n";
    out << "\tLauncherWeapon=" << LauncherWeapon << "\r\n";
    out << "\tPlayer=" << Player << "\r\n";
    out << "\tHitRating=" << HitRating << "\r\n";
    out << "\tHitAge=" << HitAge << "\r\n";
    out << "\tHitBoneIndex=" << HitBoneIndex << "\r\n";
}
