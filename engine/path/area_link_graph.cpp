// The area graph of one size class: building it from the joins, the bounded connectivity search and
// the listing of the chains.
#include "area_link_graph.h"

#include "cpath_lift.h"
#include "cpath_teleporter.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

// Per-thread memory of one query: which neighbour groups were asked (and their answer) and which areas
// are marked, told apart from earlier queries by a generation number, so nothing is cleared per query.
struct area_link_graph::query_scratch {
    uint32_t generation = 0;
    std::vector<uint32_t> groupAsked;
    std::vector<uint8_t> groupPasses;
    std::vector<uint32_t> areaMarked;
    std::vector<uint32_t> areaGroup;

    void begin(size_t groupCount, size_t areaCount) {
        if (groupAsked.size() < groupCount) {
            groupAsked.resize(groupCount, 0);
            groupPasses.resize(groupCount, 0);
        }
        if (areaMarked.size() < areaCount) {
            areaMarked.resize(areaCount, 0);
            areaGroup.resize(areaCount, 0);
        }
        if (++generation == 0) {
            std::fill(groupAsked.begin(), groupAsked.end(), 0u);
            std::fill(areaMarked.begin(), areaMarked.end(), 0u);
            generation = 1;
        }
    }
};

void area_link_graph::clear() {
    joins_.clear();
    owners_.clear();
    finish();
}

void area_link_graph::join(uint16_t from, uint16_t to, const std::shared_ptr<cpath_lift>& lift) {
    add_join(from, to, {lift, lift->mask_low(), lift->mask_high(), 0, false});
}

void area_link_graph::join(uint16_t from, uint16_t to, const std::shared_ptr<cpath_teleporter>& teleporter) {
    add_join(from, to,
             {teleporter, teleporter->mask_low(), teleporter->mask_high(), teleporter->owner(), true});
}

void area_link_graph::add_join(uint16_t from, uint16_t to, owner_entry owner) {
    joins_.push_back({from, to});
    owners_.push_back(std::move(owner));
}

void area_link_graph::finish() {
    for (const area_entry& area : areas_)
        labelSlots_[area.label] = {0, 0, 0, 0};
    std::vector<uint16_t> labels;
    labels.reserve(joins_.size() * 2);
    for (const joined& j : joins_) {
        labels.push_back(j.from);
        labels.push_back(j.to);
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    const uint32_t areaCount = static_cast<uint32_t>(labels.size());
    if (!labels.empty() && labelSlots_.size() <= labels.back())
        labelSlots_.resize(static_cast<size_t>(labels.back()) + 1, label_slot{0, 0, 0, 0});
    areas_.assign(areaCount, area_entry{0, 0, 0, 0});
    for (uint32_t i = 0; i < areaCount; ++i) {
        areas_[i].label = labels[i];
        labelSlots_[labels[i]] = {i + 1, i, 0, 0};
    }
    auto indexOf = [&](uint16_t label) { return labelSlots_[label].index1 - 1; };

    // Lists in join order: each join appends to its from-area's list, then to its to-area's list.
    // Counted at index + 1, so the running sum gives each list's start.
    listStart_.assign(static_cast<size_t>(areaCount) + 1, 0);
    for (const joined& j : joins_) {
        ++listStart_[indexOf(j.from) + 1];
        ++listStart_[indexOf(j.to) + 1];
    }
    std::partial_sum(listStart_.begin(), listStart_.end(), listStart_.begin());
    std::vector<uint32_t> fill(listStart_.begin(), listStart_.end() - 1);
    lists_.resize(joins_.size() * 2);
    for (uint32_t join = 0; join < joins_.size(); ++join) {
        const uint32_t from = indexOf(joins_[join].from), to = indexOf(joins_[join].to);
        lists_[fill[from]++] = {to, join};
        lists_[fill[to]++] = {from, join};
    }

    // Neighbour groups: an area's list ordered by neighbour; joins stay in join order within one.
    groups_.clear();
    groupOwners_.clear();
    std::vector<list_entry> entries;
    for (uint32_t area = 0; area < areaCount; ++area) {
        areas_[area].firstGroup = static_cast<uint32_t>(groups_.size());
        entries.assign(lists_.begin() + listStart_[area], lists_.begin() + listStart_[area + 1]);
        std::sort(entries.begin(), entries.end(), [](const list_entry& x, const list_entry& y) {
            return std::tie(x.other, x.join) < std::tie(y.other, y.join);
        });
        for (const list_entry& entry : entries) {
            if (groups_.size() == areas_[area].firstGroup || groups_.back().other != entry.other) {
                const uint32_t at = static_cast<uint32_t>(groupOwners_.size());
                groups_.push_back({entry.other, at, at});
            }
            groupOwners_.push_back(owners_[entry.join]);
            ++groups_.back().endOwner;
        }
        areas_[area].endGroup = static_cast<uint32_t>(groups_.size());
    }
    for (area_entry& area : areas_) {
        for (uint32_t g = area.firstGroup; g < area.endGroup; ++g)
            area.reachCost += group_count(groups_[g].other);
        if (area.firstGroup != area.endGroup) {
            labelSlots_[area.label].firstOwner = groups_[area.firstGroup].firstOwner;
            labelSlots_[area.label].endOwner = groups_[area.endGroup - 1].endOwner;
        }
    }

    // Connected parts, named by their smallest area index.
    std::vector<uint32_t> parent(areaCount);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const joined& j : joins_) {
        const uint32_t a = root(indexOf(j.from)), b = root(indexOf(j.to));
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    for (uint32_t area = 0; area < areaCount; ++area)
        labelSlots_[areas_[area].label].part = root(area);
}

const area_link_graph::neighbour_group* area_link_graph::find_group(uint32_t area, uint32_t other) const {
    const neighbour_group* first = groups_.data() + areas_[area].firstGroup;
    const neighbour_group* last = groups_.data() + areas_[area].endGroup;
    const neighbour_group* found = std::lower_bound(
        first, last, other, [](const neighbour_group& g, uint32_t o) { return g.other < o; });
    return found != last && found->other == other ? found : nullptr;
}

bool area_link_graph::owner_passes(const owner_entry& entry, const owner_pass_test& test) {
    // An owner that no longer exists passes; one that exists passes its own full pass test.
    if (!path_masks_fit(entry.maskLow, entry.maskHigh, test.mask_low, test.mask_high))
        return entry.owner.expired();
    if (!entry.asksRoom) return true;
    return entry.owner.expired() ||
           cpath_teleporter::owner_has_room(test.room_test, entry.roomOwner, test.flag);
}

bool area_link_graph::any_owner_passes(uint32_t first, uint32_t end, const owner_pass_test& test) const {
    for (uint32_t i = first; i < end; ++i)
        if (owner_passes(groupOwners_[i], test)) return true;
    return false;
}

bool area_link_graph::group_passes(uint32_t group, const owner_pass_test& test,
                                   query_scratch& scratch) const {
    if (scratch.groupAsked[group] == scratch.generation) return scratch.groupPasses[group] != 0;
    const bool passes = any_owner_passes(groups_[group].firstOwner, groups_[group].endOwner, test);
    scratch.groupAsked[group] = scratch.generation;
    scratch.groupPasses[group] = passes;
    return passes;
}

bool area_link_graph::connected(uint16_t from, uint16_t to, const owner_pass_test& test) const {
    const label_slot slotA = slot_of(from), slotB = slot_of(to);
    // Areas without joins, or in different parts of the graph, have no chain at all, whatever passes.
    if (slotA.index1 == 0 || slotB.index1 == 0 || slotA.part != slotB.part) return false;
    // An end none of whose joins passes is cut off: most refusals end here, having read only the
    // owners of the two ends. Ends with many joins are left to the search, which asks only the joins
    // on its way.
    constexpr uint32_t fewOwners = 8;
    auto cutOff = [&](const label_slot& end) {
        return end.endOwner - end.firstOwner <= fewOwners &&
               !any_owner_passes(end.firstOwner, end.endOwner, test);
    };
    if (cutOff(slotA) || cutOff(slotB)) return false;
    thread_local query_scratch scratch;
    scratch.begin(groups_.size(), areas_.size());
    // The graph is undirected and a join's two directions share the owner, so the search may run from
    // either end: a is the end with fewer neighbours.
    uint32_t a = slotA.index1 - 1, b = slotB.index1 - 1;
    if (group_count(b) < group_count(a)) std::swap(a, b);
    if (const neighbour_group* direct = find_group(a, b))
        if (group_passes(group_index(direct), test, scratch)) return true;
    return two_apart(a, b, test, scratch) || three_apart(a, b, test, scratch);
}

bool area_link_graph::two_apart(uint32_t a, uint32_t b, const owner_pass_test& test,
                                query_scratch& scratch) const {
    // A neighbour x of both, looked up in the shorter of x's and b's lists.
    for (uint32_t g = areas_[a].firstGroup; g < areas_[a].endGroup; ++g) {
        const uint32_t x = groups_[g].other;
        if (x == b || !group_passes(g, test, scratch)) continue;
        const neighbour_group* across = group_count(x) < group_count(b) ? find_group(x, b) : find_group(b, x);
        if (across && group_passes(group_index(across), test, scratch)) return true;
    }
    return false;
}

bool area_link_graph::three_apart(uint32_t a, uint32_t b, const owner_pass_test& test,
                                  query_scratch& scratch) const {
    // Chains a - x - y - b with x not b, y not a and x, y joined.
    constexpr uint32_t pairLimit = 32;
    if (group_count(a) * group_count(b) <= pairLimit) {
        for (uint32_t ga = areas_[a].firstGroup; ga < areas_[a].endGroup; ++ga) {
            const uint32_t x = groups_[ga].other;
            if (x == b || !group_passes(ga, test, scratch)) continue;
            for (uint32_t gb = areas_[b].firstGroup; gb < areas_[b].endGroup; ++gb) {
                const uint32_t y = groups_[gb].other;
                if (y == a || y == x) continue;
                const neighbour_group* middle =
                    group_count(x) < group_count(y) ? find_group(x, y) : find_group(y, x);
                if (middle && group_passes(group_index(middle), test, scratch) &&
                    group_passes(gb, test, scratch))
                    return true;
            }
        }
        return false;
    }
    // Mark b's neighbours, then walk two joins out from a: the end whose neighbours have fewer joins.
    if (areas_[b].reachCost < areas_[a].reachCost) std::swap(a, b);
    for (uint32_t gb = areas_[b].firstGroup; gb < areas_[b].endGroup; ++gb) {
        const uint32_t y = groups_[gb].other;
        if (y == a) continue;
        scratch.areaMarked[y] = scratch.generation;
        scratch.areaGroup[y] = gb;
    }
    for (uint32_t ga = areas_[a].firstGroup; ga < areas_[a].endGroup; ++ga) {
        const uint32_t x = groups_[ga].other;
        if (x == b || !group_passes(ga, test, scratch)) continue;
        for (uint32_t gm = areas_[x].firstGroup; gm < areas_[x].endGroup; ++gm) {
            const uint32_t y = groups_[gm].other;
            if (scratch.areaMarked[y] == scratch.generation && group_passes(gm, test, scratch) &&
                group_passes(scratch.areaGroup[y], test, scratch))
                return true;
        }
    }
    return false;
}

area_link_graph::link_map area_link_graph::chains() const {
    // Gathered in search order and filed by key afterwards: filing in key order makes each insertion a
    // constant-time append instead of a tree search.
    std::vector<std::pair<uint32_t, chain>> found;
    std::vector<uint32_t> visited;
    chain soFar;
    for (uint32_t area = 0; area < areas_.size(); ++area) {
        visited.clear();
        collect_chains(found, area, area, visited, soFar);
    }
    // Sorted as (key, search position) pairs: equal keys stay in search order.
    std::vector<std::pair<uint32_t, uint32_t>> order(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        order[i] = {found[i].first, static_cast<uint32_t>(i)};
    std::sort(order.begin(), order.end());
    link_map links;
    for (const auto& [key, position] : order)
        links.emplace_hint(links.end(), key, std::move(found[position].second));
    return links;
}

void area_link_graph::collect_chains(std::vector<std::pair<uint32_t, chain>>& found, uint32_t start,
                                     uint32_t current, std::vector<uint32_t>& visited, chain& soFar) const {
    if (soFar.size() >= max_chain_length) return;
    for (uint32_t i = listStart_[current]; i < listStart_[current + 1]; ++i) {
        const uint32_t other = lists_[i].other;
        if (other == start || std::find(visited.begin(), visited.end(), other) != visited.end()) continue;
        soFar.push_back(owners_[lists_[i].join].owner);
        found.emplace_back((static_cast<uint32_t>(areas_[start].label) << 16) | areas_[other].label, soFar);
        visited.push_back(other);
        collect_chains(found, start, other, visited, soFar);
        visited.pop_back();
        soFar.pop_back();
    }
}
