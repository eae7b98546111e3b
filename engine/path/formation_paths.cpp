// The formation path search: common start, leader path, slots, the simple way or the lanes, and
// each member's way into, along and out of its lane.
#include "formation_paths.h"

#include "formation_clear_box.h"
#include "formation_lanes.h"
#include "formation_member_way.h"
#include "path_waypoints.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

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
    // The members on each label: few labels, in the order they were first met.
    thread_local std::vector<std::pair<uint16_t, int32_t>> counts;
    counts.clear();
    uint16_t label = 0;
    int32_t best = 0;
    // Each member's label, kept for the snap below.
    thread_local std::vector<uint16_t> labels;
    labels.clear();
    for (formation_member& m : members) {
        m.start_cell = {m.cell.x, m.cell.y, level};
        // A usable cell is where the snap would leave it.
        if (!path_cell_usable(map, m.start_cell, sizeClass) &&
            !map.snap_to_passable(m.start_cell, sizeClass, path_start_snap_radius))
            return false;
        const uint16_t l = map.areas().get_label(sizeClass, m.start_cell.x, m.start_cell.y, level);
        labels.push_back(l);
        if (l == 0) continue;
        // At equal counts the label that reached the count first stays.
        auto counted =
            std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == l; });
        if (counted == counts.end()) counted = counts.insert(counted, {l, 0});
        if (++counted->second > best) best = counted->second, label = l;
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
path_cell slot_cell_in_area(const cpathmap& map, path_cell cell, const path_cell& destination,
                            uint8_t sizeClass, uint16_t label, const formation_clear_box& clear = {}) {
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
        const path_cell slot = slot_cell_in_area(map, path_cell_of(m.slot), destination, sizeClass, label);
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

// The box around every member's start and slot cell, unsettled.
formation_clear_box members_box(const std::vector<formation_member>& members,
                                const std::vector<path_cell>& slots) {
    formation_clear_box clear;
    for (size_t i = 0; i < members.size(); ++i) {
        clear.include(members[i].start_cell.x, members[i].start_cell.y);
        clear.include(slots[i].x, slots[i].y);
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
// with the lane points. `lanesCovered` tells whether the box covers every lane point.
formation_clear_box clear_box_of(const cpathmap& map, uint8_t sizeClass, int32_t level,
                                 const std::vector<formation_member>& members,
                                 const std::vector<path_cell>& slots, const formation_lane_map& lanes,
                                 const formation_clear_box& spans, bool& lanesCovered) {
    const auto covers = [&](const formation_clear_box& box) {
        for (const auto& [key, lane] : lanes)
            for (const path_element& e : lane)
                if (!box.covers(level, e.cell.x, e.cell.y)) return false;
        return true;
    };
    lanesCovered = covers(spans);
    if (lanesCovered) return spans;
    formation_clear_box clear = members_box(members, slots);
    for (const auto& [key, lane] : lanes)
        for (const path_element& e : lane)
            clear.include(e.cell.x, e.cell.y);
    if (level < map.level_count())
        clear.settle(map.grid(level), map.areas(), sizeClass, clear_cells_per_span(members) * clear.span());
    // Lane points on another level lie outside however the box came out.
    lanesCovered = covers(clear);
    return clear;
}

// The lanes of a move, kept per thread: a move takes the last moves' map nodes, with their lists'
// room, for its own keys instead of allocating them. The move hands them back emptied (holding no
// portal owner past the move); lists grown past a long leader path's worth are let go.
class kept_lanes {
public:
    kept_lanes() : store_(thread_store()) {}
    ~kept_lanes() {
        constexpr size_t keptPoints = 4096;
        while (!store_.lanes.empty()) {
            auto node = store_.lanes.extract(store_.lanes.begin());
            node.mapped().clear();
            if (node.mapped().capacity() <= keptPoints) store_.spare.push_back(std::move(node));
        }
    }
    kept_lanes(const kept_lanes&) = delete;
    kept_lanes& operator=(const kept_lanes&) = delete;

    formation_lane_map& lanes() { return store_.lanes; }
    // The lane of the key, added empty unless the map holds it already (as try_emplace would).
    std::vector<path_element>& lane(float key) {
        // The first keys asked are remembered: a formation has few lanes, asked member by member. An
        // equal key is the map's same key.
        for (size_t i = 0; i < recentCount_; ++i)
            if (recent_[i].first == key) return *recent_[i].second;
        std::vector<path_element>& found = find_or_add(key);
        if (recentCount_ < recent_.size()) recent_[recentCount_++] = {key, &found};
        return found;
    }

private:
    std::vector<path_element>& find_or_add(float key) {
        formation_lane_map& lanes = store_.lanes;
        if (const auto found = lanes.find(key); found != lanes.end()) return found->second;
        if (store_.spare.empty()) return lanes.try_emplace(key).first->second;
        formation_lane_map::node_type node = std::move(store_.spare.back());
        store_.spare.pop_back();
        node.key() = key;
        return lanes.insert(std::move(node)).position->second;
    }

    struct store {
        formation_lane_map lanes;
        std::vector<formation_lane_map::node_type> spare;
    };
    static store& thread_store() {
        thread_local store kept;
        return kept;
    }
    store& store_;
    std::array<std::pair<float, std::vector<path_element>*>, 16> recent_;
    size_t recentCount_ = 0;
};

} // namespace

path_point2 path_end_direction(const std::vector<path_element>& path) {
    if (path.size() < 2) return {1.0f, 0.0f};
    return path_step_direction(path[path.size() - 2].cell, path.back().cell);
}

float path_length(const std::vector<path_element>& path) {
    float length = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        length += path_step_length(path[i - 1].cell, path[i].cell);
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
    if (!path_same_place(start, destinationCell) &&
        search(start, destinationCell, memberClass, maskLow, maskHigh, 0, leader) == 0)
        return false;
    formation.assign_members(destination, leader, members);

    if (within_spread(members, destination) || path_length(leader) <= depth * 0.125f * 3.0f) {
        solve_group_simple(*this, destinationCell, memberClass, maskLow, maskHigh, members);
        return true;
    }

    kept_lanes kept;
    formation_lane_map& lanes = kept.lanes();
    kept.lane(0.0f);
    kept.lane(1.0f);
    // Each member's lane and slot cell, found once.
    thread_local std::vector<const std::vector<path_element>*> laneOf;
    thread_local std::vector<path_cell> slots;
    laneOf.clear();
    slots.clear();
    for (const formation_member& m : members) {
        laneOf.push_back(&kept.lane(m.lane_key));
        slots.push_back(path_cell_of(m.slot));
    }
    formation_clear_box spans = members_box(members, slots);
    build_lanes(*this, memberClass, leader, lanes, width * 0.125f, formation_threaded_edge_cells, &spans,
                clear_cells_per_span(members));
    const uint16_t label =
        areas().get_label(memberClass, destinationCell.x, destinationCell.y, destinationCell.level);
    bool lanesCovered = false;
    const formation_clear_box clear =
        clear_box_of(*this, memberClass, start.level, members, slots, lanes, spans, lanesCovered);
    formation_member_ways ways(*this, clear, lanesCovered, memberClass, maskLow, maskHigh);
    for (size_t i = 0; i < members.size(); ++i) {
        const std::vector<path_element>& lane = *laneOf[i];
        if (lane.size() < 2) return false;
        const path_cell slot = slot_cell_in_area(*this, slots[i], destinationCell, memberClass, label, clear);
        formation_member_way(ways, members[i], lane, slot, slot == slots[i]);
    }
    return true;
}
