// The battalion's formation moves and sizes.
#include "creatures/g_battalion.h"

#include "base/engine_log.h"
#include "creatures/formation_slots.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

// Measures how much room a battalion's formation takes and sends its members along separate lanes
// to a destination. Both radius getters share one computation and differ only in the spacing added
// at the end. A move pairs members in increasing ID order with path records, runs one group search
// for all of them, then gives each member its own path and the order chosen by the mode. Because
// the search comes before any order, a failed one leaves every member as it was.
float GBattalion::FormationRadius(bool collisionSpacing) const {
    const GUnitCreature* first = FirstMember();
    if (!first) return 0.0f;
    const GFormationPoints* found = Template->Formations.Find(CurrentFormation);
    static const GFormationPoints none;
    const GFormationPoints& points = found ? *found : none;
    const size_t used = std::min(points.size(), members_.size());
    // The bounds start inside out, so the first point replaces all four. Only slots that have a
    // member count: with points (-10, 0), (10, 0), (-10, 20) and two members, dx is 20 and dy 0,
    // half the diagonal is 10, and a spacing of 6 gives 16.
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (size_t i = 0; i < used; ++i) {
        minX = std::min(minX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    // With no points used the bounds are still inside out, so the size is taken as 0 and the
    // radius is the spacing alone.
    const float dx = used ? maxX - minX : 0.0f, dy = used ? maxY - minY : 0.0f;
    const GUnitCreatureTemplate& t = first->CreatureTemplate();
    const float scale = std::max(first->Scale[0], first->Scale[1]);
    const float spacing = !collisionSpacing && t.FormationSpacing > 0.0f ? scale * t.FormationSpacing
                                                                         : scale * t.CollisionRadius;
    return 0.5f * std::sqrt(dx * dx + dy * dy) + spacing;
}

float GBattalion::GetFormationRadius() const {
    return FormationRadius(false);
}

float GBattalion::GetFormationCollisionRadius() const {
    return FormationRadius(true);
}

void GBattalion::MoveInFormation(LuaState& state, const GMapLocation& destination, bool flag, int32_t mode,
                                 uint32_t formationId, std::array<float, 2> facing) {
    GUnitCreature* first = FirstMember();
    if (!first) return;
    const GFormationPoints* points = Template->Formations.Find(CurrentFormation);
    if (!points || points->size() < members_.size()) {
        engine_log << "Battalion " << ID << " cannot move in formation " << CurrentFormation << ": it has "
                   << (points ? points->size() : 0) << " points for " << members_.size() << " members"
                   << std::endl;
        return;
    }
    const gpathmap* pathMap = first->Map->PathMap().get();
    if (!pathMap) return;

    std::vector<formation_member> records(members_.size());
    // Entry i here and records[i] belong to the same member; the loop handing out the paths relies
    // on that pairing.
    std::vector<GUnitCreature*> units;
    units.reserve(members_.size());
    for (const auto& [id, member] : members_) {
        records[units.size()].position = {member->x, member->y, member->MapLevel};
        units.push_back(member);
    }
    cset_formation formation;
    formation.facing = {facing[0], facing[1]};
    formation.next_point = points->data();
    path_point2 minimum{1000000.0f, 1000000.0f}, maximum{-1000000.0f, -1000000.0f};
    // These bounds cover every point of the formation, occupied or not, unlike the radius, which
    // counts only the slots in use.
    for (const path_point2& p : *points) {
        minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y)};
        maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y)};
    }
    formation.bounds_min = minimum;
    formation.extent = {maximum.x - minimum.x, maximum.y - minimum.y};

    const uint64_t mask = first->PathMask();
    const float size = std::max(first->Scale[0], first->Scale[1]) * first->CreatureTemplate().PathingRadius;
    // The y extent goes before the x extent: first the width across the facing, then the depth
    // along it. The 64-bit mask is passed as its low and high halves.
    if (!pathMap->find_formation_paths({destination.x, destination.y, destination.walkLevel},
                                       static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32),
                                       formation.extent.y, formation.extent.x, formation, records, size))
        return;

    for (size_t i = 0; i < records.size(); ++i) {
        // An earlier member's order may have ended this one.
        if (!members_.contains(units[i]->ID) || members_.at(units[i]->ID) != units[i]) continue;
        GUnitCreature& member = *units[i];
        member.Path.swap(records[i].result);
        if (member.Path.empty()) continue;
        // Each member is ordered to the end of its own lane, not to the shared destination, so the
        // formation's spacing survives the arrival.
        const path_waypoint& end = member.Path.back();
        const GMapLocation to{end.x, end.y, end.level};
        if (mode == 0)
            member.WalkTo(state, to, flag, formationId);
        else if (mode == 1)
            member.ClickOnLocation(state, to, flag, formationId);
        else if (mode == 2)
            member.WalkToAttackOnSight(state, to, flag);
    }
}
