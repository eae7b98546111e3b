// The formation path search: common start, leader path, slots, the simple way or the lanes, and
// each member's way into, along and out of its lane.
#include "formation_paths.h"

#include "formation_clear_box.h"
#include "formation_lanes.h"
#include "path_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

float step_length(const path_cell& a, const path_cell& b) {
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

bool same_place(const path_cell& a, const path_cell& b) {
    return a.x == b.x && a.y == b.y;
}

// The start cells of the members on their common level, all in the most common area, and the
// common start between them; false when a member cannot be placed or no area is common.
bool common_start(const cpathmap& map, uint8_t sizeClass, std::vector<formation_member>& members,
                  path_cell& start) {
    int32_t onLevel1 = 0;
    for (formation_member& m : members) {
        m.cell = path_cell_of(m.position);
        onLevel1 += m.cell.level == 1 ? 1 : -1;
    }
    const int32_t level = onLevel1 > 0 ? 1 : 0;
    std::map<uint16_t, int32_t> counts;
    uint16_t label = 0;
    int32_t best = 0;
    // Each member's label, kept for the snap below.
    thread_local std::vector<uint16_t> labels;
    labels.clear();
    for (formation_member& m : members) {
        m.start_cell = {m.cell.x, m.cell.y, level};
        if (!map.snap_to_passable(m.start_cell, sizeClass, path_start_snap_radius)) return false;
        const uint16_t l = map.areas().get_label(sizeClass, m.start_cell.x, m.start_cell.y, level);
        labels.push_back(l);
        if (l == 0) continue;
        // At equal counts the label that reached the count first stays.
        if (++counts[l] > best) best = counts[l], label = l;
    }
    if (label == 0) return false;
    int64_t sumX = 0, sumY = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        formation_member& m = members[i];
        // A cell already in the area is where the snap would leave it.
        if (labels[i] != label && !map.snap_to_area(m.start_cell, sizeClass, label, path_start_snap_radius))
            return false;
        sumX += m.start_cell.x;
        sumY += m.start_cell.y;
    }
    const auto count = static_cast<int64_t>(members.size());
    start = {static_cast<int32_t>(sumX / count), static_cast<int32_t>(sumY / count), level};
    return map.snap_to_area(start, sizeClass, label, path_start_snap_radius);
}

// The slot's cell moved into the destination's area, within the slot's distance from it. A cell of
// the clear box is in the box's one area: when that is the destination's, the cell stays.
path_cell slot_cell_in_area(const cpathmap& map, const formation_member& m, const path_cell& destination,
                            uint8_t sizeClass, uint16_t label, const formation_clear_box& clear = {}) {
    path_cell cell = path_cell_of(m.slot);
    if (clear.area() == label && clear.holds(cell, cell)) return cell;
    const int32_t reach = std::max(std::abs(destination.x - cell.x), std::abs(destination.y - cell.y)) + 1;
    map.snap_to_area(cell, sizeClass, label, reach);
    return cell;
}

void finish_waypoints(formation_member& m, const std::vector<path_element>& cells, size_t first,
                      bool slotCellKept) {
    m.result.clear();
    path_waypoints_from_cells(cells, first, m.result);
    if (slotCellKept && !m.result.empty()) {
        m.result.back().x = m.slot.x;
        m.result.back().y = m.slot.y;
    }
}

// Each member searches its own way to its slot; a member without a way gets no path.
void solve_group_simple(const cpathmap& map, const path_cell& destination, uint8_t sizeClass,
                        uint32_t maskLow, uint32_t maskHigh, std::vector<formation_member>& members) {
    const uint16_t label = map.areas().get_label(sizeClass, destination.x, destination.y, destination.level);
    std::vector<path_element> cells;
    for (formation_member& m : members) {
        const path_cell slot = slot_cell_in_area(map, m, destination, sizeClass, label);
        m.result.clear();
        cells.clear();
        if (map.search(m.start_cell, slot, sizeClass, maskLow, maskHigh, 0, cells) == 0 || cells.empty())
            continue;
        finish_waypoints(m, cells, cells.front().cell == m.cell ? 1 : 0, slot == path_cell_of(m.slot));
    }
}

// Whether the destination lies in the circle around the members' bounding-box centre that reaches
// the farthest member, boundary included.
bool within_spread(const std::vector<formation_member>& members, const path_location& destination) {
    float minX = members[0].position.x, maxX = minX, minY = members[0].position.y, maxY = minY;
    for (const formation_member& m : members) {
        minX = std::min(minX, m.position.x);
        maxX = std::max(maxX, m.position.x);
        minY = std::min(minY, m.position.y);
        maxY = std::max(maxY, m.position.y);
    }
    const float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    // Squared distances: libm's hypot may differ between peers in its last bit.
    const auto squared = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    float radius = 0.0f;
    for (const formation_member& m : members)
        radius = std::max(radius, squared(m.position.x, m.position.y));
    return squared(destination.x, destination.y) <= radius;
}

// The member's way to the point of its lane level with it, then along the lane.
void join_lane(const cpathmap& map, const formation_clear_box& clear, const formation_member& m,
               const std::vector<path_element>& lane, uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
               std::vector<path_element>& out) {
    const path_element& f = lane.front();
    path_element join = f;
    size_t joinIndex = 0;
    if (f.kind == path_step_walk) {
        float dx = 1.0f, dy = 0.0f;
        if (lane.size() > 1 && !same_place(lane[0].cell, lane[1].cell)) {
            const float length = step_length(lane[0].cell, lane[1].cell);
            dx = static_cast<float>(lane[1].cell.x - lane[0].cell.x) / length;
            dy = static_cast<float>(lane[1].cell.y - lane[0].cell.y) / length;
        }
        const float ex = static_cast<float>(m.start_cell.x - f.cell.x),
                    ey = static_cast<float>(m.start_cell.y - f.cell.y);
        float s = ex * dx + ey * dy + std::abs(ex * dy - ey * dx);
        size_t i = 0;
        while (s > 0.0f && lane[i].kind == path_step_walk && i + 1 < lane.size() &&
               lane[i + 1].kind != path_step_teleport) {
            const float length = step_length(lane[i].cell, lane[i + 1].cell);
            if (length > s) {
                const float t = s / length;
                join = lane[i];
                join.cell.x =
                    static_cast<int32_t>(static_cast<float>(lane[i].cell.x) +
                                         t * static_cast<float>(lane[i + 1].cell.x - lane[i].cell.x));
                join.cell.y =
                    static_cast<int32_t>(static_cast<float>(lane[i].cell.y) +
                                         t * static_cast<float>(lane[i + 1].cell.y - lane[i].cell.y));
                break;
            }
            ++i;
            join = lane[i];
            s -= length;
        }
        joinIndex = i;
    }
    out.clear();
    if (!(m.start_cell == join.cell) && clear.holds(m.start_cell, join.cell)) {
        // Both ends in the clear box: the search would find both usable, in one area and the line
        // between them open, and give the two ends.
        if (!(m.cell == m.start_cell)) out.push_back({m.start_cell, path_step_walk, nullptr});
        out.push_back({join.cell, path_step_walk, nullptr});
    } else {
        if (!(m.start_cell == join.cell) &&
            map.search(m.start_cell, join.cell, sizeClass, maskLow, maskHigh, 0, out) == 0)
            out.clear();
        if (!out.empty() && m.cell == m.start_cell) out.erase(out.begin());
        if (out.empty() || !same_place(out.back().cell, join.cell)) out.push_back(join);
    }
    out.insert(out.end(), lane.begin() + static_cast<ptrdiff_t>(joinIndex) + 1, lane.end());
}

// Cuts the path back by the slot's distance past its end and runs it straight to the slot.
void leave_lane(const path_cell& slot, std::vector<path_element>& path) {
    if (path.empty()) {
        path.push_back({slot, path_step_walk, nullptr});
        return;
    }
    size_t cut = path.size() - 1;
    path_element point = path[cut];
    if (path[cut].kind == path_step_walk && path.size() >= 2) {
        const path_point2 d = path_end_direction(path);
        const path_cell& e = path[cut].cell;
        const float ex = static_cast<float>(e.x - slot.x), ey = static_cast<float>(e.y - slot.y);
        float s = ex * d.x + ey * d.y + std::abs(-ex * d.y + ey * d.x);
        size_t i = cut;
        while (s > 0.0f && path[i].kind == path_step_walk && i > 0) {
            const path_element& p = path[i - 1];
            const float length = step_length(path[i].cell, p.cell);
            if (length > s) {
                const float t = s / length;
                point.cell.x = static_cast<int32_t>(static_cast<float>(path[i].cell.x) +
                                                    t * static_cast<float>(p.cell.x - path[i].cell.x));
                point.cell.y = static_cast<int32_t>(static_cast<float>(path[i].cell.y) +
                                                    t * static_cast<float>(p.cell.y - path[i].cell.y));
                break;
            }
            cut = i - 1;
            point = p;
            s -= length;
            --i;
        }
    }
    path.erase(path.begin() + static_cast<ptrdiff_t>(cut), path.end());
    if (path.empty() || !same_place(path.back().cell, point.cell)) path.push_back(point);
    path.push_back({slot, path_step_walk, nullptr});
}

// Lane points are laid between the band's edges, which can put one on a thin wall or a step of a
// lane across a corner. Walking points on cells the class cannot use are dropped, and a walking
// step whose line is blocked gets the searched way between its ends spliced in, so every member can
// walk its path; a step that no search mends is left as it is.
// Lines in the clear box are known not to be blocked. `mended` and `between` are working lists kept
// by the caller from one member to the next.
void mend_blocked_steps(const cpathmap& map, uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                        const path_cell& from, const formation_clear_box& clear,
                        std::vector<path_element>& path, std::vector<path_element>& mended,
                        std::vector<path_element>& between) {
    const auto usable = [&](const path_cell& c) {
        return static_cast<uint32_t>(c.level) < static_cast<uint32_t>(map.level_count()) &&
               map.grid(c.level).get(static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y)) >= sizeClass;
    };
    mended.clear();
    path_cell previous = from;
    for (size_t i = 0; i < path.size(); ++i) {
        path_element& e = path[i];
        // The last point is the slot, already moved into the destination's area.
        if (e.kind == path_step_walk && !usable(e.cell) && i + 1 < path.size()) continue;
        if (e.kind == path_step_walk && e.cell.level == previous.level && usable(previous) &&
            !clear.holds(previous, e.cell) &&
            map.grid(previous.level).is_line_blocked(previous, e.cell, sizeClass) &&
            map.search(previous, e.cell, sizeClass, maskLow, maskHigh, 0, between) != 0 && between.size() > 2)
            mended.insert(mended.end(), between.begin() + 1, between.end() - 1);
        previous = e.cell;
        mended.push_back(std::move(e));
    }
    path.swap(mended);
}

// The box around every member's start and slot, unsettled.
formation_clear_box members_box(const std::vector<formation_member>& members) {
    formation_clear_box clear;
    for (const formation_member& m : members) {
        clear.include(m.start_cell.x, m.start_cell.y);
        const path_cell slot = path_cell_of(m.slot);
        clear.include(slot.x, slot.y);
    }
    return clear;
}

// Scanning a clear box pays when it costs less than walking the members' lines through it would.
int64_t clear_cells_per_span(const std::vector<formation_member>& members) {
    return 16 * static_cast<int64_t>(members.size());
}

// The clear box around every member's start and slot and every lane point, on the common level. The
// lanes were built with the box around the starts, slots and spans: when that one was settled and
// holds every lane point it serves (a box holding those cells all open), else it is scanned again
// with the lane points.
formation_clear_box clear_box_of(const cpathmap& map, uint8_t sizeClass, int32_t level,
                                 const std::vector<formation_member>& members,
                                 const formation_lane_map& lanes, const formation_clear_box& spans) {
    bool covered = true;
    for (const auto& [key, lane] : lanes)
        for (const path_element& e : lane)
            covered = covered && spans.covers(level, e.cell.x, e.cell.y);
    if (covered) return spans;
    formation_clear_box clear = members_box(members);
    for (const auto& [key, lane] : lanes)
        for (const path_element& e : lane)
            clear.include(e.cell.x, e.cell.y);
    if (level < map.level_count())
        clear.settle(map.grid(level), map.areas(), sizeClass, clear_cells_per_span(members) * clear.span());
    return clear;
}

} // namespace

path_point2 path_end_direction(const std::vector<path_element>& path) {
    if (path.size() < 2) return {1.0f, 0.0f};
    const path_cell& a = path[path.size() - 2].cell;
    const path_cell& b = path.back().cell;
    if (same_place(a, b)) return {1.0f, 0.0f};
    const float length = step_length(a, b);
    return {static_cast<float>(b.x - a.x) / length, static_cast<float>(b.y - a.y) / length};
}

float path_length(const std::vector<path_element>& path) {
    float length = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        length += step_length(path[i - 1].cell, path[i].cell);
    return length;
}

bool gpathmap::find_formation_paths(const path_location& target, uint32_t maskLow, uint32_t maskHigh,
                                    float width, float depth, cset_formation& formation,
                                    std::vector<formation_member>& members, float memberSize) const {
    if (members.empty() || !std::isfinite(target.x) || !std::isfinite(target.y)) return false;
    const uint8_t memberClass = path_size_class(memberSize);
    const uint8_t formationClass = path_size_class(std::max(width, depth) * 0.5f);
    path_location destination = target;
    const path_cell original = path_cell_of(destination);
    path_cell destinationCell = original;
    if (!snap_to_passable(destinationCell, memberClass, 256)) return false;
    snap_to_passable(destinationCell, formationClass, 5);
    if (!(destinationCell == original)) {
        destination.x = static_cast<float>(destinationCell.x) * 8.0f;
        destination.y = static_cast<float>(destinationCell.y) * 8.0f;
    }
    destination.level = destinationCell.level;
    for (formation_member& m : members)
        if (!std::isfinite(m.position.x) || !std::isfinite(m.position.y)) return false;
    path_cell start;
    if (!common_start(*this, memberClass, members, start)) return false;

    std::vector<path_element> leader;
    if (!same_place(start, destinationCell) &&
        search(start, destinationCell, memberClass, maskLow, maskHigh, 0, leader) == 0)
        return false;
    formation.assign_members(destination, leader, members);

    if (within_spread(members, destination) || path_length(leader) <= depth * 0.125f * 3.0f) {
        solve_group_simple(*this, destinationCell, memberClass, maskLow, maskHigh, members);
        return true;
    }

    formation_lane_map lanes{{0.0f, {}}, {1.0f, {}}};
    for (const formation_member& m : members)
        lanes.try_emplace(m.lane_key);
    formation_clear_box spans = members_box(members);
    build_lanes(*this, memberClass, leader, lanes, width * 0.125f, formation_threaded_edge_cells, &spans,
                clear_cells_per_span(members));
    const uint16_t label =
        areas().get_label(memberClass, destinationCell.x, destinationCell.y, destinationCell.level);
    const formation_clear_box clear = clear_box_of(*this, memberClass, start.level, members, lanes, spans);
    std::vector<path_element> cells, mended, between;
    for (formation_member& m : members) {
        const std::vector<path_element>& lane = lanes[m.lane_key];
        if (lane.size() < 2) return false;
        join_lane(*this, clear, m, lane, memberClass, maskLow, maskHigh, cells);
        const path_cell slot = slot_cell_in_area(*this, m, destinationCell, memberClass, label, clear);
        leave_lane(slot, cells);
        mend_blocked_steps(*this, memberClass, maskLow, maskHigh, m.start_cell, clear, cells, mended,
                           between);
        finish_waypoints(m, cells, 0, slot == path_cell_of(m.slot));
    }
    return true;
}
