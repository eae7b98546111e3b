// The unit template: object creation and the collision sizes.
#include "units/g_unit_object_template.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_map_cell.h"
#include "objects/resource_uses.h"
#include "path/walk_mesh_registry.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/script_resource_fields.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_child_modeled_object.h"
#include "units/g_unit_object.h"
#include "units/resource_name.h"
#include "units/unit_script_classes.h"

#include <algorithm>
#include <cmath>

GUnitObjectTemplate::GUnitObjectTemplate(const std::string& name, GObjectKind kind)
    : GMapObjectBaseTemplate(kind, name) {}

// Gives back the resource uses first, which needs no script state, and only then cuts the script
// handles.
GUnitObjectTemplate::~GUnitObjectTemplate() {
    // Script-filled mesh and animation entries each hold one use (texture entries hold none).
    for (auto& [index, mesh] : Meshes)
        ReleaseScriptMesh(mesh);
    for (auto& [index, animation] : Animations)
        ReleaseScriptAnimation(animation);
    // Without a main script state there are no handles left to revoke, and the next line would go
    // through a null pointer.
    if (!LuaEngineMainState || !LuaEngineMainState->global) return;
    LuaEngineHandles& handles = LuaEngineMainState->global->engineHandles;
    // Handles are revoked by the address they were made for, so each list and vector needs its own
    // call; a handle left out would point into freed memory once the template is gone.
    handles.Revoke(&Meshes);
    handles.Revoke(&Textures);
    handles.Revoke(&Animations);
    handles.Revoke(DefaultScale.data());
    handles.Revoke(WalkMeshAdjustmentHack.data());
}

// Pushes exactly one value on either path, nil while the class tag is still 0, so the caller's
// stack count holds.
void GUnitObjectTemplate::PushToScript(LuaState& state) {
    if (UnitScriptClasses.smObjectTemplate == 0) {
        state.PushNil();
        return;
    }
    LuaPushEngineValue(state, UnitScriptClasses.smObjectTemplate, this);
}

// The player argument is ignored here, and the object gets the kind UnitObject whatever kind the
// template itself was built with.
GMapObjectBase* GUnitObjectTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                  float hover, const GVector3& forward, const GVector3& up,
                                                  int32_t) {
    return new GUnitObject(GObjectKind::UnitObject, map, *this, id, location, hover, forward, up);
}

// An empty or refused name stores null and so drops the walk mesh set before; the name is checked
// before the registry is asked.
void GUnitObjectTemplate::SetWalkMesh(const std::string& name) {
    WalkMesh = name.empty() || !IsResourceTreeName(name, "Walk mesh") ? nullptr : get_walk_mesh(name);
}

// UseCount rises ahead of the raster test, so units are counted without graphics too, and
// RemoveInstanceResources lowers it at the same point to keep the two in step.
void GUnitObjectTemplate::AddInstanceResources(GTakenResourceUses& taken) {
    ++UseCount;
    // Without a raster state (a simulation without graphics) nothing is loaded or counted.
    if (!raster.exists()) return;
    RasterState& state = Raster();
    TakeResourceUses(state.meshManager, Meshes, DefaultMesh, taken.meshes);
    TakeResourceUses(state.textureManager, Textures, DefaultTexture, taken.textures);
    TakeResourceUses(state.animationManager, Animations, DefaultAnimation, taken.animations);
}

void GUnitObjectTemplate::RemoveInstanceResources(GTakenResourceUses& taken) {
    --UseCount;
    if (!raster.exists()) return;
    RasterState& state = Raster();
    // The uses come from the record in taken and not from the lists, since scripts may have
    // changed the entries after the unit took them.
    GiveResourceUses(state.meshManager, taken.meshes);
    GiveResourceUses(state.textureManager, taken.textures);
    GiveResourceUses(state.animationManager, taken.animations);
}

// A circle overwrites width and length as well, so a later switch to a rectangle starts from this
// radius for the side that is not set.
void GUnitObjectTemplate::SetCollisionRadius(float radius) {
    ++FootprintShapeEdits;
    CollisionShape = GCollisionShape::Circle;
    CollisionRadius = CollisionWidth = CollisionLength = radius;
}

// The length keeps its value and the radius is worked out again from both: width 3 with length 4
// gives radius 5. Both are half extents, so this circle reaches the corners.
void GUnitObjectTemplate::SetCollisionWidth(float width) {
    ++FootprintShapeEdits;
    CollisionShape = GCollisionShape::Rectangle;
    CollisionWidth = width;
    CollisionRadius = std::sqrt(CollisionWidth * CollisionWidth + CollisionLength * CollisionLength);
}

// Mirrors SetCollisionWidth; since each setter recomputes the radius from both sides, setting
// width and length in either order ends in the same shape.
void GUnitObjectTemplate::SetCollisionLength(float length) {
    ++FootprintShapeEdits;
    CollisionShape = GCollisionShape::Rectangle;
    CollisionLength = length;
    CollisionRadius = std::sqrt(CollisionWidth * CollisionWidth + CollisionLength * CollisionLength);
}

GChildMapObjectBase* GUnitObjectTemplate::CreateChild(GModeledObject& parent, const GChildObjectArgs& args) {
    return new GChildModeledObject(parent, args);
}
