// The cursor object's template, orientation, footprint and per-frame twin.
#include "render/g_cursor_object.h"

#include "base/engine_log.h"
#include "map/g_water_record.h"
#include "objects/g_template_registry.h"
#include "objects/object_orientation.h"
#include "path/gpathmap.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_scene.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "units/g_unit_object_template.h"

#include <algorithm>
#include <cmath>

namespace {

// The twin is made under this id and its highlight is erased by it, so both uses must keep the
// same value.
constexpr uint32_t CursorObjectId = 0xFFFFFFFFu;
// The least radius or half side in the obstruction test, so a tiny footprint is still tested over
// 16 units across.
constexpr float SmallestFootprint = 8.0f;
constexpr float GhostOpacity = 0.5f;
constexpr std::array<float, 4> InvalidColour{1.0f, 0.0f, 0.0f, 1.0f};
constexpr float InvalidTimer = 5.0f;

const GUnitObjectTemplate* UnitTemplate(const GMapObjectBaseTemplate* objectTemplate) {
    return objectTemplate ? objectTemplate->As<GUnitObjectTemplate>() : nullptr;
}

template <class Resource> Resource* Current(const std::map<int32_t, Resource*>& list, int32_t key) {
    return GUnitObjectTemplate::Entry(list, key);
}

void SetNumber(LuaState& state, LuaTable& table, const char* key, float value) {
    table.Set(LuaValue::String(state.global->NewStringFromText(key)), LuaValue::Number(value));
}

} // namespace

float CursorAnimationTime(float length, uint32_t stepCount) {
    // Written as a negation so that a length that is not a number also gives 0. Past this test the
    // whole part is at least 1, which keeps the modulo below from dividing by zero.
    if (!(length >= 1.0f)) return 0.0f;
    // Converting a float beyond the range of uint32_t is undefined, hence the clamp. Length 10.7
    // at step 23 gives whole 10, remainder 3 and time 0.75.
    const uint32_t whole = length >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(length);
    return static_cast<float>(stepCount % whole) * 0.25f;
}

void GCursorObject::SetType(const std::string& name, const GTemplateRegistry* registry) {
    // A bad name is logged at every call here, unlike in CopyFrom. Success clears the flag, so a
    // later miss by a scene copying this object is reported again.
    if (ChangeType(name, registry))
        templateMissing_ = false;
    else
        LogTypeNotFound();
}

bool GCursorObject::ChangeType(const std::string& name, const GTemplateRegistry* registry) {
    if (!template_ && name.empty()) return true;
    if (template_ && name.empty()) {
        // The twin holds a raw pointer to the template, set in Update, so it has to go before the
        // template is let go.
        if (twin_) {
            twin_->Unlink();
            twin_->Destroy();
            twin_ = nullptr;
        }
        template_.reset();
        ReleaseResources();
        return true;
    }
    std::shared_ptr<GMapObjectBaseTemplate> found = registry ? registry->FindTemplateShared(name) : nullptr;
    // Nothing has been changed up to here, so a missing registry, an unknown name or another kind
    // of object leaves the current template, resources and twin as they were.
    if (!found || !found->Is(GObjectKind::UnitObject)) return false;
    // Compares the objects, not the names: a registry that now holds a new template under the old
    // name goes on and is taken afresh.
    if (found == template_) return true;
    ReleaseResources();
    Take(std::move(found));
    return true;
}

void GCursorObject::LogTypeNotFound() {
    RunLoggingSafely([] { engine_log << "Type not found for Cursor Unit" << std::endl; });
}

void GCursorObject::Take(std::shared_ptr<GMapObjectBaseTemplate> objectTemplate) {
    // Every newly taken template starts upright and facing along x. CopyFrom therefore sets its
    // orientation only after ChangeType.
    forward = {1.0f, 0.0f, 0.0f};
    up = {0.0f, 0.0f, 1.0f};
    template_ = std::move(objectTemplate);
    // Dereferenced without a test: ChangeType has already checked that the template is a unit
    // object.
    const GUnitObjectTemplate& unit = *template_->As<GUnitObjectTemplate>();
    mesh_.Set(Current(unit.Meshes, unit.DefaultMesh));
    animation_.Set(Current(unit.Animations, unit.DefaultAnimation));
    texture_.Set(Current(unit.Textures, unit.DefaultTexture));
    mask_.Set(Current(unit.Textures, unit.DefaultPlayerMask));
    hasCollision = unit.HasCollision ? 1 : 0;
    collisionOffsetForward = unit.CollisionOffset[0];
    collisionOffsetSide = unit.CollisionOffset[1];
    collisionRadius = unit.CollisionRadius;
    collisionWidth = unit.CollisionWidth;
    collisionLength = unit.CollisionLength;
    // Compared with Circle and Rectangle later; with collision on, any other value makes
    // IsObstructed answer true.
    collisionKind = static_cast<uint32_t>(unit.CollisionShape);
    height = unit.CollisionHeight;
}

void GCursorObject::ReleaseResources() {
    mesh_.Set(nullptr);
    texture_.Set(nullptr);
    mask_.Set(nullptr);
    animation_.Set(nullptr);
}

void GCursorObject::SetOrientation(float spin, float lean, float leanDirection) {
    OrientationFromAngles(forward, up, spin, lean, leanDirection);
}

void GCursorObject::Rotate(const GFXVec3& axis, float angle) {
    RotateOrientation(forward, up, axis, angle);
}

void GCursorObject::CopyFrom(const GCursorObject& other, const GTemplateRegistry* registry) {
    // The two scenes copy each other at every step: a template gone from the registry is reported
    // once, by whichever copy first misses it, until the name is found again.
    const bool found = ChangeType(other.template_ ? other.template_->Name : std::string(), registry);
    // The other copy's flag carries the news across. If A misses the name while copying B, it logs
    // and sets its own flag; when B then copies A and misses too, it finds A's flag set and stays
    // silent.
    if (!found && !other.templateMissing_) LogTypeNotFound();
    templateMissing_ = !found;
    // Copied even when the template was not found, so the ghost that was kept still follows the
    // mouse.
    invalid = other.invalid;
    location = other.location;
    forward = other.forward;
    up = other.up;
    scale = other.scale;
}

void GCursorObject::GetInfo(LuaState& state) const {
    if (!template_) {
        state.PushNil();
        return;
    }
    LuaTableBuilder builder;
    state.PushNewTable(builder);
    // The new table is on top of the stack only until something else is pushed, so it is fetched
    // right away.
    LuaTable& table = *state.ToTable(-1);
    LuaSetFieldString(builder, "Template", template_->Name.c_str());
    LuaSetFieldBoolean(builder, "Invalid", invalid != 0);
    SetNumber(state, table, "PosX", location.x);
    SetNumber(state, table, "PosY", location.y);
    SetNumber(state, table, "MapLevel", static_cast<float>(location.level));
    float spin = 0.0f, lean = 0.0f, leanDirection = 0.0f;
    // Only the two vectors are stored, so the angles are worked out from them at each call.
    AnglesFromOrientation(spin, lean, leanDirection, forward, up);
    SetNumber(state, table, "Spin", spin);
    SetNumber(state, table, "Lean", lean);
    SetNumber(state, table, "LeanDirection", leanDirection);
    const bool rectangle = collisionKind == Rectangle;
    // The template's sizes are half extents. A collisionWidth of 10 with a forward offset of 3
    // gives Width 20 and MinWidth -7. Kinds other than Rectangle report collisionWidth for both
    // sides.
    SetNumber(state, table, "Width", 2.0f * collisionWidth);
    SetNumber(state, table, "Length", 2.0f * (rectangle ? collisionLength : collisionWidth));
    SetNumber(state, table, "MinWidth", collisionOffsetForward - collisionWidth);
    SetNumber(state, table, "MinLength",
              collisionOffsetSide - (rectangle ? collisionLength : collisionWidth));
}

bool GCursorObject::IsObstructed(const GFXScene& scene) const {
    if (!hasCollision) return false;
    const gpathmap* pathMap = scene.PathMap();
    const auto level = static_cast<int32_t>(location.level);
    if (collisionKind == Rectangle) {
        const float fx = forward[0], fy = forward[1];
        // The side is forward's ground part turned a quarter turn to the left: (1, 0) gives (0,
        // 1).
        const float sx = -fy, sy = fx;
        const float cx = location.x + fx * collisionOffsetForward + sx * collisionOffsetSide;
        const float cy = location.y + fy * collisionOffsetForward + sy * collisionOffsetSide;
        // Half sides along forward and side. With centre (100, 50), forward (1, 0), a = 10 and b =
        // 8, the corners passed are (90, 42), (90, 58), (110, 58) and (110, 42), in order round
        // the rectangle.
        const float a = std::max(collisionWidth, SmallestFootprint);
        const float b = std::max(collisionLength, SmallestFootprint);
        // No path map: nothing is walkable.
        return !pathMap || !pathMap->is_quad_walkable({cx - fx * a - sx * b, cy - fy * a - sy * b},
                                                      {cx - fx * a + sx * b, cy - fy * a + sy * b},
                                                      {cx + fx * a + sx * b, cy + fy * a + sy * b},
                                                      {cx + fx * a - sx * b, cy + fy * a - sy * b}, level);
    }
    if (collisionKind == Circle)
        return !pathMap || !pathMap->is_circle_walkable(location.x, location.y, level,
                                                        std::max(collisionRadius, SmallestFootprint));
    // A footprint of an unknown kind cannot be tested and counts as obstructed.
    return true;
}

GFXMatrix34 GCursorObject::GetMatrix(const GFXScene& scene) const {
    // Up (0, 0, 1) and forward (1, 0, 0) give side (0, 1, 0). Normalising keeps the side at unit
    // length when up and forward are not quite perpendicular, so only scale sets the size.
    const GFXVec3 side = Normalised(Cross(up, forward));
    const float z = scene.GetGroundHeight(location.x, location.y, static_cast<int32_t>(location.level));
    // The columns are forward, side, up and position, each axis multiplied by its own scale. The
    // location has no height of its own, so z is the ground height on its level.
    return {forward[0] * scale[0], side[0] * scale[1], up[0] * scale[2], location.x,
            forward[1] * scale[0], side[1] * scale[1], up[1] * scale[2], location.y,
            forward[2] * scale[0], side[2] * scale[1], up[2] * scale[2], z};
}

void GCursorObject::RetireTwin() {
    // The pointer is dropped at once, so a retired twin is not touched again from here and the
    // next RefreshTwin starts without one.
    if (twin_) twin_->Retire();
    twin_ = nullptr;
}

GFXModeledObject& GCursorObject::RefreshTwin(GFXScene& scene) {
    // The helper works on a pair of twins; the ghost has one, so the second slot stays null and
    // the index is 0.
    GFXTwinPair twins{twin_, nullptr};
    const GUnitObjectTemplate& unit = *template_->As<GUnitObjectTemplate>();
    twin_ = RefreshMaskedModeledTwin(twins, 0, scene, CursorObjectId, template_.get(), mesh_.Get(),
                                     mask_.Get() != nullptr, unit.MaxDrawDistance);
    return *twin_;
}

void GCursorObject::Update(GFXScene& scene, uint32_t stepCount) {
    if (!template_ || !template_->Is(GObjectKind::UnitObject)) {
        RetireTwin();
        return;
    }
    // Without a mesh the twin is only detached and twin_ keeps it, so it can be used again once a
    // mesh is there.
    if (!mesh_.Get()) {
        if (twin_) twin_->Detach();
        return;
    }
    // Needs a unit template and a mesh, which the two tests above ensure. Everything below is set
    // anew each frame, because the template, location or orientation may have changed since the
    // last one.
    GFXModeledObject& twin = RefreshTwin(scene);
    twin.objectTemplate = template_.get();
    twin.matrix = GetMatrix(scene);
    twin.SetMesh(mesh_.Get());
    twin.texture.Set(texture_.Get() ? texture_.Get() : GFXWhiteTexture());
    twin.SetMaskTexture(mask_.Get());
    // The time follows from the step count alone, so the pose stands still while no steps run.
    if (GAnimation* animation = animation_.Get())
        twin.SetAnimation(animation, CursorAnimationTime(animation->length, stepCount));
    else
        twin.SetAnimation(nullptr, 0.0f);
    twin.opacity = GhostOpacity;
    twin.fadeSlope = 0.0f;
    twin.fogSection = scene.FindFogSection(location.x, location.y);
    twin.scale = scale;
    const GWaterRecord& water = scene.WaterAt(location.x, location.y);
    twin.waterHeight = water.surface;
    twin.waterDepth = water.valueB;
    twin.waterColour = water.colour;
    twin.flags &= ~(GFXTwinFlags::RectangleFootprint | GFXTwinFlags::CircleFootprint);
    twin.playerIndex = 0;
    twin.groundRadius = 0.0f;
    const GUnitObjectTemplate* unit = UnitTemplate(template_.get());
    // The flag says "no shadow", so a template that casts one clears the bit and one that does not
    // sets it; reflection works the same way.
    twin.flags =
        unit->CastsShadow ? twin.flags & ~GFXTwinFlags::NoShadow : twin.flags | GFXTwinFlags::NoShadow;
    twin.flags = template_->HasReflection ? twin.flags & ~GFXTwinFlags::NoReflection
                                          : twin.flags | GFXTwinFlags::NoReflection;
    twin.PlaceInSection(scene, location.x, location.y);
    // The highlight is renewed at each frame while the placement is invalid and removed at the
    // first Update after that ends.
    if (invalid)
        scene.SetHighlight(twin, InvalidColour, InvalidTimer);
    else
        scene.highlights.erase(CursorObjectId);
}
