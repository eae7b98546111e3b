// The unit object on the path map: its footprint (queued, stamped, in the cell box), its walk mesh
// and its pass mask, and the place search around it.
#include "units/g_unit_object.h"

#include "map/g_ai_map.h"
#include "map/g_map_cell_points.h"
#include "path/GPathMapChange.h"
#include "path/gpath_mesh_instance.h"
#include "path/gpathmap.h"
#include "units/g_unit_object_template.h"
#include "units/g_unit_world.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the path map in step with a unit's collision footprint and walk mesh, and searches for a
// place beside the unit. A footprint change updates the HasCollision flag first and then queues
// the square around the unit, while StampCollision draws the actual shape into a grid. The walk
// mesh is an instance added to the path map and held here only by a weak pointer; the
// WalkMeshPlaced flag decides whether placing or removing has work to do.
constexpr float MinimumHalfSize = 8.0f;
// One grid cell spans 8 map units, so a half size raised to MinimumHalfSize reaches 8 * 0.125 = 1
// cell from the centre.
constexpr float CellsPerUnit = 0.125f;

bool Differs(float a, float b) {
    return !(a == b);
}

} // namespace

float GUnitObject::GetCollisionRadius() const {
    return UnitTemplate().FootprintRadius(Scale);
}

void GUnitObject::QueueFootprint() {
    // Without the PathLock flag or a path map nothing is queued, though callers have already
    // changed their flags.
    if (!(Flags & GMapObjectFlags::PathLock) || !Map->PathMap()) return;
    const float r = GetCollisionRadius();
    Map->PathMap()->update_area(GPathMapChange(x - r, y - r, x + r, y + r));
}

void GUnitObject::SetScale(float sx, float sy, float sz) {
    if (!Differs(sx, Scale[0]) && !Differs(sy, Scale[1]) && !Differs(sz, Scale[2])) return;
    // Stored before the refreshes because each reads the new scale. The creature record comes
    // along too: searches test its copy of the footprint radius, and the debug check aborts on a
    // stale one.
    Scale = {sx, sy, sz};
    RefreshCreatureRecord(*this);
    RefreshCollisionFootprint();
    RefreshWalkMesh();
}

bool GUnitObject::IsCursorObject() const {
    return UnitWorld().IsCursorObject(*this);
}

void GUnitObject::SetHasCollision(bool on) {
    if (IsCursorObject()) return;
    // Asking for the state the unit already has queues no path map work.
    if (((Flags & GMapObjectFlags::HasCollision) != 0) == on) return;
    if (on)
        Flags |= GMapObjectFlags::HasCollision;
    else
        Flags &= ~GMapObjectFlags::HasCollision;
    QueueFootprint();
}

// Queues the square twice, once with HasCollision clear and once with it set again. The early
// return keeps a unit without collision from gaining the flag here.
void GUnitObject::RefreshCollisionFootprint() {
    if (!(Flags & GMapObjectFlags::HasCollision) || IsCursorObject()) return;
    Flags &= ~GMapObjectFlags::HasCollision;
    QueueFootprint();
    Flags |= GMapObjectFlags::HasCollision;
    QueueFootprint();
}

// A shape other than Rectangle adds the upright square around its radius. A rectangle turns with
// Forward2d, so its corners are added one by one.
void GUnitObject::AddCollisionToBounds(std::array<float, 4>& box) const {
    const GUnitObjectTemplate& t = UnitTemplate();
    if (t.CollisionShape != GCollisionShape::Rectangle) {
        const float r = GetCollisionRadius();
        GrowBounds(box, {x - r, y - r, x + r, y + r});
        return;
    }
    const float fx = Forward2d[0], fy = Forward2d[1];
    const float ax = Scale[0] * fx, ay = Scale[0] * fy;
    const float bx = -Scale[1] * fy, by = Scale[1] * fx;
    const float cx = x + t.CollisionOffset[0] * ax + t.CollisionOffset[1] * bx;
    const float cy = y + t.CollisionOffset[0] * ay + t.CollisionOffset[1] * by;
    const float hw = std::max(t.CollisionWidth * Scale[0], MinimumHalfSize);
    const float hl = std::max(t.CollisionLength * Scale[1], MinimumHalfSize);
    for (const float sw : {-hw, hw})
        for (const float sl : {-hl, hl}) {
            const float px = cx + sw * ax + sl * bx, py = cy + sw * ay + sl * by;
            GrowBounds(box, {px, py, px, py});
        }
}

void GUnitObject::StampCollision(gpathmap& pathMap) {
    const GUnitObjectTemplate& t = UnitTemplate();
    // Level 1 has its own grid; every other level is stamped into grid 0.
    cpathmap_grid& grid = pathMap.grid(MapLevel == 1 ? 1 : 0);
    if (t.CollisionShape == GCollisionShape::Circle) {
        // The floor keeps small units on the grid: a radius of 5 is stamped as 8, one cell.
        const float r = std::max(GetCollisionRadius(), MinimumHalfSize);
        grid.fill_circle({x * CellsPerUnit, y * CellsPerUnit}, r * CellsPerUnit, 0);
        return;
    }
    if (t.CollisionShape != GCollisionShape::Rectangle) return;
    const float fx = Forward2d[0], fy = Forward2d[1];
    const float cx = x + t.CollisionOffset[0] * Scale[0] * fx - t.CollisionOffset[1] * Scale[1] * fy;
    const float cy = y + t.CollisionOffset[0] * Scale[0] * fy + t.CollisionOffset[1] * Scale[1] * fx;
    const float hw = std::max(t.CollisionWidth * Scale[0], MinimumHalfSize);
    const float hl = std::max(t.CollisionLength * Scale[1], MinimumHalfSize);
    // Signs of -1 and 1 pick a corner along the forward direction and along its perpendicular
    // (-fy, fx). The calls below go round the rectangle in order, so neighbouring corners share an
    // edge.
    auto corner = [&](float sw, float sl) {
        return path_point2{(cx + sw * hw * fx - sl * hl * fy) * CellsPerUnit,
                           (cy + sw * hw * fy + sl * hl * fx) * CellsPerUnit};
    };
    grid.fill_quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
}

// Each excluded sub-type clears its bit, shifted past the nine player bits: an exclusion of 0x5
// clears bits 9 and 11 and leaves the player bits set.
uint64_t GUnitObject::GetSearchMask() const {
    return PassMaskPlayerBits | (uint64_t{~UnitTemplate().WalkMeshExcludeSubTypes} << 9);
}

// Asking for the state the flag already shows does nothing, so a repeated call neither adds a
// second instance nor removes one twice.
void GUnitObject::PlaceWalkMesh(bool place) {
    if (IsCursorObject()) return;
    gpathmap* pathMap = Map->PathMap().get();
    if (place && !(Flags & GMapObjectFlags::WalkMeshPlaced)) {
        if (!walkMesh_.expired() && pathMap) pathMap->remove_instance(walkMesh_);
        walkMesh_.reset();
        const GUnitObjectTemplate& t = UnitTemplate();
        // Returns before the flag is set, so a template without a walk mesh never counts as
        // placed.
        if (!t.WalkMesh) return;
        if ((Flags & GMapObjectFlags::PathLock) && pathMap) {
            float rows[3][4];
            GetWorldMatrix(rows);
            path_transform transform{};
            path_transform inverse{};
            const float adjust[2] = {t.WalkMeshAdjustmentHack[0], t.WalkMeshAdjustmentHack[1]};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    transform[r * 4 + c] = rows[r][c];
                // The adjustment moves the mesh along the unit's own first two axes, so it turns
                // and scales with the unit: an adjustment of 3 along an axis scaled by 2 shifts it
                // by 6.
                transform[r * 4 + 3] = rows[r][3] + adjust[0] * rows[r][0] + adjust[1] * rows[r][1];
            }
            for (int axis = 0; axis < 3; ++axis) {
                const float scale = Scale[axis];
                float dot = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    // Column `axis` of the transform is the axis times its scale.
                    const float unit = transform[k * 4 + axis] / scale;
                    // Dividing by the scale twice undoes it: once for the unit axis, once for the
                    // inverse. With scale 2 and offset 10 on one axis, the inverse is 0.5 and -5,
                    // taking 14 back to 2.
                    inverse[axis * 4 + k] = unit / scale;
                    dot += transform[k * 4 + 3] * unit;
                }
                inverse[axis * 4 + 3] = -dot / scale;
            }
            const uint64_t mask = GetSearchMask();
            walkMesh_ = pathMap->add_instance(ID, transform, inverse, static_cast<uint32_t>(mask),
                                              static_cast<uint32_t>(mask >> 32), t.WalkMesh);
        }
        // Set even when no instance was added for want of PathLock or a path map; the removal
        // below copes with an empty pointer.
        Flags |= GMapObjectFlags::WalkMeshPlaced;
        return;
    }
    if (!place && (Flags & GMapObjectFlags::WalkMeshPlaced)) {
        if (const std::shared_ptr<gpath_mesh_instance> instance = walkMesh_.lock(); instance && pathMap) {
            // The bounds are read before the instance goes, as they give the area whose objects
            // are resettled once the mesh is no longer there.
            const path_point3 low = instance->bounds_min(), high = instance->bounds_max();
            pathMap->remove_instance(walkMesh_);
            Map->ResettleObjectsInRect(ID, low.x, low.y, high.x, high.y);
        }
        walkMesh_.reset();
        Flags &= ~GMapObjectFlags::WalkMeshPlaced;
    }
}

// Removal has to come first, since placing does nothing while the flag is set. Adding the instance
// anew takes in the current world matrix, scale and pass mask.
void GUnitObject::RefreshWalkMesh() {
    if (!(Flags & GMapObjectFlags::WalkMeshPlaced)) return;
    PlaceWalkMesh(false);
    PlaceWalkMesh(true);
}

bool GUnitObject::FindPlaceNear(GMapObjectBase& mover, const GMapLocation& near, int32_t passThrough,
                                GMapLocation& out) {
    // The search receives the unit's own place in `out`, so the caller's earlier value is lost
    // even when nothing is found.
    out = {x, y, MapLevel};
    const GUnitObjectTemplate& t = UnitTemplate();
    // A rectangle is searched around by its facing, scaled offset and half sizes, other shapes by
    // radius alone. Neither gets the MinimumHalfSize floor that StampCollision applies.
    if (t.CollisionShape == GCollisionShape::Rectangle)
        return Map->Searches().FindSpawnPlace(
            mover, passThrough, near, out, Forward2d,
            {t.CollisionOffset[0] * Scale[0], t.CollisionOffset[1] * Scale[1]}, t.CollisionWidth * Scale[0],
            t.CollisionLength * Scale[1]);
    return Map->Searches().SearchPlaceNear(mover, passThrough, near, out, GetCollisionRadius(), 1);
}
