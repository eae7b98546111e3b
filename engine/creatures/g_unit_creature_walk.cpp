// The creature's movement along its path: teleports and garrison entries on the way, the slow-down
// behind moving creatures ahead, blocked path ends, and the push away from fighting neighbours.
// Runs for every creature every step, so it neither allocates nor sorts beyond a fixed buffer.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "map/g_map_cell_points.h"
#include "path/gpathmap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

namespace A = GCreatureActionType;

float SizeOf(const GUnitObject& unit) {
    return std::max(unit.Scale[0], unit.Scale[1]);
}

float Distance(float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    return std::sqrt(dx * dx + dy * dy);
}

path_location PathLocation(const GMapLocation& l) {
    return {l.x, l.y, l.walkLevel};
}

// Visits the other creatures on the level that `wanted` takes and whose collision circle reaches into
// the circle around where they are going. The map's search places a creature where the installed unit
// services say it is going; the creature's own PositionEnd is tested here too (the same place under
// the creatures' services). The search picks the creatures `wanted` marks from its own copies of their
// marks, and calls the visit directly: no function object per candidate.
template <class Visit>
void ForEachCreatureNear(GUnitCreature& self, float px, float py, int32_t level, float radius,
                         GNeighbourWanted wanted, Visit&& visit) {
    self.Map->ForEachCreatureNear(self, px, py, level, radius, wanted, [&](GMapObjectBase& candidate, float) {
        GUnitCreature* c = candidate.As<GUnitCreature>();
        if (!c) return;
        const float reach = c->GetCollisionRadius() + radius;
        const float dx = c->PositionEnd[0] - px;
        const float dy = c->PositionEnd[1] - py;
        const float d2 = dx * dx + dy * dy;
        if (reach * reach > d2) visit(*c, d2);
    });
}

// A neighbour search for the creatures bearing the marks, and what the visit reads of each creature
// found (every creature holds them where the asking one does): its PositionEnd and the member.
template <class Member>
GNeighbourWanted Marked(const GUnitCreature& self, uint8_t marks, const Member& read) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(static_cast<const GMapObjectBase*>(&self));
    return {
        marks,
        {reinterpret_cast<uintptr_t>(&self.PositionEnd) - start, reinterpret_cast<uintptr_t>(&read) - start}};
}

} // namespace

bool GUnitCreature::MoveStep(LuaState& state, float speed) {
    if (Walk(speed)) {
        FaceTowards(PositionEnd[0], PositionEnd[1]);
        return true;
    }
    if (!Path.empty())
        Stuck(state);
    else
        Idle(state);
    return false;
}

bool GUnitCreature::PassTeleport(float& remaining, GMapLocation& cur, uint32_t& ownerId) {
    float left = remaining;
    float px = cur.x;
    float py = cur.y;
    for (size_t i = 0; i < Path.size(); ++i) {
        const path_waypoint& step = Path[i];
        if (i > 0 && step.kind == path_step_teleport) {
            remaining = left;
            cur = {step.x, step.y, step.level};
            ownerId = step.teleporter_owner;
            if (i + 1 < Path.size()) Path[i + 1].teleporter_time = step.teleporter_time;
            Path.erase(Path.begin(), Path.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return true;
        }
        const float d = Distance(px, py, step.x, step.y);
        if (left < d) return false;
        left -= d;
        px = step.x;
        py = step.y;
    }
    return false;
}

float GUnitCreature::CrowdLimit(const GMapLocation& cur, float limit) {
    const float reach = SizeOf(*this) * CreatureTemplate().FollowingDistance;
    const std::array<float, 2> own = Forward2d;
    const GNeighbourWanted moving = Marked(*this, GNeighbourMarks::Moving, Forward2d);
    ForEachCreatureNear(*this, cur.x, cur.y, cur.walkLevel, reach, moving, [&](GUnitCreature& c, float) {
        // The speed is read only for the creatures ahead that go the same way.
        const float d = c.Forward2d[0] * own[0] + c.Forward2d[1] * own[1];
        if (d <= 0.0f) return;
        const float fx = own[0] + c.Forward2d[0];
        const float fy = own[1] + c.Forward2d[1];
        if (!(c.x * fx + c.y * fy > cur.x * fx + cur.y * fy)) return;
        const float speed = (c.Action.Type() & A::Running) ? c.RunSpeed : c.WalkSpeed;
        const float spacing = SizeOf(c) * c.CreatureTemplate().FollowingDistance + reach;
        const float k = std::min(Distance(cur.x, cur.y, c.x, c.y) / spacing, 1.0f);
        limit = std::min(limit, ((1.0f - d) + k) * 0.5f * speed * 0.25f);
    });
    return limit;
}

bool GUnitCreature::AdvanceAlongPath(const GMapLocation& start, GMapLocation& point, float distance,
                                     size_t& passed) {
    passed = 0;
    while (passed < Path.size()) {
        const path_waypoint& step = Path[passed];
        const float d = Distance(point.x, point.y, step.x, step.y);
        if (distance < d) {
            const float f = distance / d;
            point.x += (step.x - point.x) * f;
            point.y += (step.y - point.y) * f;
            return true;
        }
        distance -= d;
        point = {step.x, step.y, step.level};
        ++passed;
    }
    const bool heavy = CreatureTemplate().HeavyWeight;
    bool blocked = false;
    const GNeighbourWanted striking = Marked(*this, GNeighbourMarks::FightsInPlace, Flags);
    ForEachCreatureNear(*this, point.x, point.y, point.walkLevel, GetCollisionRadius(), striking,
                        [&](GUnitCreature& c, float) {
                            if (heavy && !c.CreatureTemplate().HeavyWeight) return;
                            if (c.Flags & GMapObjectFlags::HasCollision) blocked = true;
                        });
    if (!blocked) return true;
    // Back at the start nothing was passed, so the blocked end stays on the path.
    point = start;
    passed = 0;
    return false;
}

bool GUnitCreature::Walk(float speed) {
    if (Path.empty() || WalkSpeed <= 0.0f || (Flags & GMapObjectFlags::PathLock)) return false;
    GUnitCreatureTemplate& t = CreatureTemplate();
    const float size = SizeOf(*this);
    const float collision = GetCollisionRadius();
    const float pathing = size * t.PathingRadius;
    const uint64_t mask = PathMask();
    const bool ordered = (Flags & GCreatureFlags::Ordered) != 0;
    const GMapLocation destination{destination_->x, destination_->y, destination_->walkLevel};
    GMapLocation cur = Location();
    if (const gpathmap* pathMap = Map->PathMap().get()) {
        const path_location here = PathLocation(cur);
        if (pathMap->has_clearance(here, pathing) &&
            !pathMap->can_walk_straight(here, PathLocation(destination), static_cast<uint32_t>(mask),
                                        static_cast<uint32_t>(mask >> 32), 0, pathing)) {
            Path.clear();
            return false;
        }
    }
    float remaining = speed * 0.25f;
    uint32_t ownerId = 0;
    while (PassTeleport(remaining, cur, ownerId)) {
        if (ownerId != 0) {
            x = cur.x;
            y = cur.y;
            MapLevel = cur.walkLevel;
            RefreshCreatureRecord(*this);
            SetPositionEnd(x, y);
            Map->ObjectQueues().QueueGarrisonEntry(ownerId, ID);
            return true;
        }
        if (!Map->Searches().IsAreaClear(*this, cur.x, cur.y, cur.walkLevel, collision) &&
            !Map->Searches().FindPlaceOnCircle(*this, cur, collision, collision))
            return false;
        x = cur.x;
        y = cur.y;
        MapLevel = cur.walkLevel;
        RefreshCreatureRecord(*this);
        SetPositionEnd(x, y);
        if (!FindPathTo(destination, ordered)) return false;
    }
    const float limit = CrowdLimit(cur, remaining);
    GMapLocation end = cur;
    if (limit > 0.0f) {
        size_t passed = 0;
        const bool advanced = AdvanceAlongPath(cur, end, limit, passed);
        Path.erase(Path.begin(), Path.begin() + static_cast<std::ptrdiff_t>(passed));
        if (!advanced) return false;
    }
    SetPositionEnd(end.x, end.y);
    MapLevel = end.walkLevel;
    return true;
}

void GUnitCreature::Separate() {
    GUnitCreatureTemplate& t = CreatureTemplate();
    const float size = SizeOf(*this);
    const float reach = size * t.FollowingDistance;
    const bool heavy = t.HeavyWeight;
    // The nearest neighbours by squared distance; beyond the buffer only nearer ones replace the last.
    constexpr size_t Kept = 16;
    std::array<std::pair<float, GUnitCreature*>, Kept> near{};
    size_t count = 0;
    const GNeighbourWanted striking = Marked(*this, GNeighbourMarks::FightsInPlace, Flags);
    ForEachCreatureNear(*this, PositionEnd[0], PositionEnd[1], MapLevel, reach, striking,
                        [&](GUnitCreature& c, float d2) {
                            const GUnitCreatureTemplate& ct = c.CreatureTemplate();
                            if (heavy && !ct.HeavyWeight) return;
                            if (!(c.Flags & GMapObjectFlags::HasCollision) || !ct.FriendlyCollision) return;
                            if (count == Kept && !(d2 < near[Kept - 1].first)) return;
                            size_t at = count < Kept ? count++ : Kept - 1;
                            // Equal distances keep their visiting order.
                            while (at > 0 && near[at - 1].first > d2) {
                                near[at] = near[at - 1];
                                --at;
                            }
                            near[at] = {d2, &c};
                        });
    if (count == 0) return;
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const GUnitCreature& c = *near[i].second;
        const float dx = x - c.PositionEnd[0];
        const float dy = y - c.PositionEnd[1];
        const float d2 = dx * dx + dy * dy;
        if (!(d2 > 0.0f)) continue;
        const float spacing = SizeOf(c) * c.CreatureTemplate().FollowingDistance + reach;
        const float d = std::sqrt(d2);
        const float w = std::min(std::max((spacing - d) / spacing, 0.0f), 1.0f);
        sumX += w * dx / d;
        sumY += w * dy / d;
    }
    if (sumX != 0.0f || sumY != 0.0f) {
        const float length = std::sqrt(sumX * sumX + sumY * sumY);
        sumX /= length;
        sumY /= length;
    }
    const float vx = PositionEnd[0] - x;
    const float vy = PositionEnd[1] - y;
    float dirX = sumX;
    float dirY = sumY;
    if (vx != 0.0f || vy != 0.0f) {
        const float v = std::sqrt(vx * vx + vy * vy);
        const float ux = sumX + vx / v;
        const float uy = sumY + vy / v;
        if (ux != 0.0f || uy != 0.0f) {
            const float u = std::sqrt(ux * ux + uy * uy);
            dirX = ux / u;
            dirY = uy / u;
        } else {
            dirX = vy;
            dirY = -vx;
        }
    }
    const float push = engine_settings->collisionForce * 0.25f;
    const path_location candidate{x + dirX * push, y + dirY * push, MapLevel};
    const gpathmap* pathMap = Map->PathMap().get();
    if (!pathMap || pathMap->has_clearance(candidate, size * t.PathingRadius))
        SetPositionEnd(candidate.x, candidate.y);
}
