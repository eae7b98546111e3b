// A formation member's way into, along and out of its lane, as waypoints.
#include "formation_member_way.h"

#include "cpathmap.h"
#include "formation_paths.h"
#include "path_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A walking step with no owner: the slot at the end of a member's path.
const path_element walking{};

// The member's path while it is worked out: its own way into the lane, then the lane's points after
// the one it joins, read in place.
struct joined_path {
    const std::vector<path_element>& into;
    const path_element* lane;
    size_t size;
    const path_element& operator[](size_t k) const {
        return k < into.size() ? into[k] : lane[k - into.size()];
    }
};

// Where a member's way meets its lane: after lane point `index`; `inBox` when the way there (the
// member's start and the join) lies in the clear box.
struct lane_join {
    size_t index;
    bool inBox;
};

// The member's way to the point of its lane level with it, into `ways.into`.
lane_join join_lane(formation_member_ways& ways, const formation_member& m,
                    const std::vector<path_element>& lane) {
    const path_element& f = lane.front();
    // The join is lane point i, at `cell`.
    size_t i = 0;
    path_cell cell = f.cell;
    if (f.kind == path_step_walk) {
        float dx = 1.0f, dy = 0.0f;
        if (lane.size() > 1 && !path_same_place(lane[0].cell, lane[1].cell)) {
            const float length = path_step_length(lane[0].cell, lane[1].cell);
            dx = static_cast<float>(lane[1].cell.x - lane[0].cell.x) / length;
            dy = static_cast<float>(lane[1].cell.y - lane[0].cell.y) / length;
        }
        const float ex = static_cast<float>(m.start_cell.x - f.cell.x),
                    ey = static_cast<float>(m.start_cell.y - f.cell.y);
        float s = ex * dx + ey * dy + std::abs(ex * dy - ey * dx);
        while (s > 0.0f && lane[i].kind == path_step_walk && i + 1 < lane.size() &&
               lane[i + 1].kind != path_step_teleport) {
            const path_cell& here = lane[i].cell;
            const path_cell& next = lane[i + 1].cell;
            const float length = path_step_length(here, next);
            if (length > s) {
                const float t = s / length;
                cell.x = static_cast<int32_t>(static_cast<float>(here.x) +
                                              t * static_cast<float>(next.x - here.x));
                cell.y = static_cast<int32_t>(static_cast<float>(here.y) +
                                              t * static_cast<float>(next.y - here.y));
                break;
            }
            ++i;
            cell = next;
            s -= length;
        }
    }
    std::vector<path_element>& out = ways.into;
    out.clear();
    const bool inBox = ways.clear.holds(m.start_cell, cell);
    if (!(m.start_cell == cell) && inBox) {
        // Both ends in the clear box: the search would find both usable, in one area and the line
        // between them open, and give the two ends.
        if (!(m.cell == m.start_cell)) out.push_back({m.start_cell, path_step_walk, nullptr});
        out.push_back({cell, path_step_walk, nullptr});
    } else {
        if (!(m.start_cell == cell) &&
            ways.map.search(m.start_cell, cell, ways.sizeClass, ways.maskLow, ways.maskHigh, 0, out) == 0)
            out.clear();
        if (!out.empty() && m.cell == m.start_cell) out.erase(out.begin());
        if (out.empty() || !path_same_place(out.back().cell, cell)) {
            out.push_back(lane[i]);
            out.back().cell = cell;
        }
    }
    return {i, inBox};
}

// Where the path leaves its lane: cut back by the slot's distance past its end, it keeps its elements
// before `at`, then element `at` moved to `cell` unless it stands where the element before it does,
// and runs straight to the slot from there.
struct lane_exit {
    size_t at;
    path_cell cell;
    bool kept;
};

lane_exit leave_lane(const joined_path& path, const path_cell& slot) {
    size_t i = path.size - 1;
    path_cell cell = path[i].cell;
    if (path[i].kind == path_step_walk && path.size >= 2) {
        const path_point2 d = path_step_direction(path[i - 1].cell, cell);
        const float ex = static_cast<float>(cell.x - slot.x), ey = static_cast<float>(cell.y - slot.y);
        float s = ex * d.x + ey * d.y + std::abs(-ex * d.y + ey * d.x);
        while (s > 0.0f && path[i].kind == path_step_walk && i > 0) {
            const path_cell& here = path[i].cell;
            const path_cell& p = path[i - 1].cell;
            const float length = path_step_length(here, p);
            if (length > s) {
                const float t = s / length;
                cell.x =
                    static_cast<int32_t>(static_cast<float>(here.x) + t * static_cast<float>(p.x - here.x));
                cell.y =
                    static_cast<int32_t>(static_cast<float>(here.y) + t * static_cast<float>(p.y - here.y));
                break;
            }
            --i;
            cell = p;
            s -= length;
        }
    }
    return {i, cell, i == 0 || !path_same_place(path[i - 1].cell, cell)};
}

// The member's path from its start cell to the slot: each step's cell and the element whose kind and
// owner it takes.
void list_steps(const joined_path& path, const lane_exit& exit, const path_cell& slot,
                std::vector<formation_member_ways::step>& steps) {
    // Written in place: at most the elements before the exit, the exit point and the slot.
    steps.resize(exit.at + 2);
    formation_member_ways::step* out = steps.data();
    const auto put = [&](const path_cell& cell, const path_element& how) {
        out->cell = cell;
        out->how = &how;
        ++out;
    };
    const size_t into = std::min(exit.at, path.into.size());
    for (size_t k = 0; k < into; ++k)
        put(path.into[k].cell, path.into[k]);
    for (size_t k = path.into.size(); k < exit.at; ++k)
        put(path.lane[k - path.into.size()].cell, path.lane[k - path.into.size()]);
    if (exit.kept) put(exit.cell, path[exit.at]);
    put(slot, walking);
    steps.resize(static_cast<size_t>(out - steps.data()));
}

// Lane points are laid between the band's edges, which can put one on a thin wall or a step of a
// lane across a corner. Walking points on cells the class cannot use are dropped, and a walking
// step whose line is blocked gets the searched way between its ends spliced in, so every member can
// walk its path; a step that no search mends is left as it is. Cells in the clear box are usable and
// lines between them not blocked. Returns whether anything changed, the mended path then in
// `ways.mended`.
bool mend_blocked_steps(formation_member_ways& ways, const path_cell& from) {
    const cpathmap& map = ways.map;
    const formation_clear_box& clear = ways.clear;
    const auto usable = [&](const path_cell& c) { return path_cell_usable(map, c, ways.sizeClass); };
    const std::vector<formation_member_ways::step>& steps = ways.steps;
    std::vector<path_element>& mended = ways.mended;
    bool changed = false;
    path_cell previous = from;
    bool previousInBox = clear.holds(from, from);
    const size_t n = steps.size();
    for (size_t i = 0; i < n; ++i) {
        const path_cell& cell = steps[i].cell;
        const path_element& e = *steps[i].how;
        const bool inBox = clear.holds(cell, cell);
        const bool walk = e.kind == path_step_walk;
        // The last point is the slot, already moved into the destination's area.
        const bool dropped = walk && i + 1 < n && !inBox && !usable(cell);
        const bool spliced =
            !dropped && walk && !(inBox && previousInBox) && cell.level == previous.level &&
            usable(previous) && map.grid(previous.level).is_line_blocked(previous, cell, ways.sizeClass) &&
            map.search(previous, cell, ways.sizeClass, ways.maskLow, ways.maskHigh, 0, ways.between) != 0 &&
            ways.between.size() > 2;
        if ((dropped || spliced) && !changed) {
            changed = true;
            mended.clear();
            for (size_t k = 0; k < i; ++k)
                mended.push_back({steps[k].cell, steps[k].how->kind, steps[k].how->owner});
        }
        if (dropped) continue;
        if (spliced) mended.insert(mended.end(), ways.between.begin() + 1, ways.between.end() - 1);
        previous = cell;
        previousInBox = inBox;
        if (changed) mended.push_back({cell, e.kind, e.owner});
    }
    return changed;
}

} // namespace

void formation_member_way(formation_member_ways& ways, formation_member& m,
                          const std::vector<path_element>& lane, const path_cell& slot, bool slotCellKept) {
    const lane_join join = join_lane(ways, m, lane);
    const joined_path path{ways.into, lane.data() + join.index + 1,
                           ways.into.size() + lane.size() - join.index - 1};
    list_steps(path, leave_lane(path, slot), slot, ways.steps);
    m.result.clear();
    // A path all in the clear box needs no mending: its start and join, its lane points and the slot
    // lie in the box, and the exit point between two of its points.
    const bool inBox = ways.lanesCovered && join.inBox && ways.clear.holds(slot, slot);
    if (!inBox && mend_blocked_steps(ways, m.start_cell)) {
        path_waypoints_from_cells(ways.mended, 0, m.result);
    } else {
        // Written in place, field by field.
        m.result.resize(ways.steps.size());
        for (size_t k = 0; k < ways.steps.size(); ++k)
            path_set_waypoint(m.result[k], ways.steps[k].cell, *ways.steps[k].how);
    }
    if (slotCellKept) {
        m.result.back().x = m.slot.x;
        m.result.back().y = m.slot.y;
    }
}
