// The portal route search: breadth-first over portals, giving the corridor of macro blocks and the
// portal midpoints every shortest route passes.
//
// The breadth-first search is run with a bound: a portal whose depth plus a lower bound of the links
// still needed exceeds the bound gets no node (a seed gets one but is not expanded). The lower bound
// never drops by more than one over a link and is 0 at every goal portal, so every node within the bound
// has the depth, parents, exit side and order it has in the unbounded search (all its parents are within
// the bound too, and a portal left out could only have been reached later, beyond the bound again); a
// goal reached within the bound therefore gives exactly the unbounded result. When the bounded search
// reaches nothing within the bound after leaving portals out, it runs again with a wider bound, and
// finally without one.
#include "cpathmap.h"
#include "route_distance_bound.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

using cportal = cpathmap_portals::cportal;

// One node per portal reached, numbered in creation order, so nothing depends on where the portals live
// in memory.
//
// The nodes of one depth that leave into the same link group (the portals of one region of a block, each
// linked to all the others) reach the same portals: the first of them follows its links, the others
// only join it. Their expansion group is then the parent of every portal reached through that group at
// the next depth, which is what a parent per expanding node would say, at the cost of one link list per
// group and depth instead of one per node. (The first expansion into a group makes every new node of
// the group, so nodes are made in the same order, with the same exit sides, as by following each list.)
constexpr size_t no_parent = SIZE_MAX;
constexpr int32_t unbounded = INT32_MAX;
// Marks a portal found refused in this search, so its owner is asked once.
constexpr uint32_t refused_portal = UINT32_MAX - 1;

// Singly linked entries in one array shared by the search: most nodes have one parent and most groups
// one expanding node, and a vector each would cost an allocation.
struct clisted {
    size_t value;
    size_t next;
};

struct croute_node {
    const cportal* portal;
    // Distinct parent expansion groups, their order reaching no result.
    size_t first_parent;
    size_t more_parents; // head of the node's extra parents, no_parent when none
    int32_t depth;
    int32_t exit_side;
    int32_t distance; // the portal's lower bound of links still needed (0 in an unbounded search)
};

// The nodes of one depth that left into one link group.
struct cexpansion_group {
    size_t first_node;
    size_t more_nodes; // head of the group's extra nodes, no_parent when none
};

// A node's parent groups are added in the order the groups of the depth before are made, each group's
// all at once, so the group being followed is a parent already only when it is the one added last.
bool has_parent(const croute_node& node, const std::vector<clisted>& extra, size_t group) {
    const size_t last = node.more_parents == no_parent ? node.first_parent : extra[node.more_parents].value;
    return last == group;
}

// An entry with a depth per small key, of one search: the route node of each portal reached by the
// portal's number (most links lead to portals reached at an earlier depth, which the entry tells without
// a look at the node), and the latest expansion group of each link group by its key. Entries of earlier
// searches are told apart by their generation, so a new search clears nothing.
class stamped_index {
public:
    static constexpr uint32_t none = UINT32_MAX;
    // 12 bytes: a search reads these at random, one per link.
    struct slot {
        uint32_t generation;
        int32_t depth;
        uint32_t value;
    };
    // Starts a search over keys below `keys`.
    void reset(size_t keys) {
        if (slots_.size() < keys) slots_.resize(keys, slot{0, 0, 0});
        if (++generation_ == 0) { // a wrapped counter would revive entries of long ago
            std::fill(slots_.begin(), slots_.end(), slot{0, 0, 0});
            generation_ = 1;
        }
    }
    uint32_t find(uint32_t key) const {
        const slot& s = slots_[key];
        return s.generation == generation_ ? s.value : none;
    }
    // The entry of the key, or null when the search has none.
    slot* entry(uint32_t key) {
        slot& s = slots_[key];
        return s.generation == generation_ ? &s : nullptr;
    }
    void insert(uint32_t key, size_t value, int32_t depth) {
        slots_[key] = {generation_, depth, static_cast<uint32_t>(value)};
    }
    // A huge map searched once does not pin its memory once the searches have moved to smaller maps;
    // searches of one huge map keep it rather than make it again each time.
    void trim(size_t keysInUse) {
        if (slots_.size() > (size_t{1} << 20) && slots_.size() > 2 * keysInUse)
            std::vector<slot>().swap(slots_);
    }

private:
    std::vector<slot> slots_;
    uint32_t generation_ = 0;
};

// The arrays of a route search, kept per thread between searches.
struct route_storage {
    std::vector<croute_node> nodes;
    std::vector<cexpansion_group> groups;
    std::vector<clisted> extraParents, extraGroupNodes;
    stamped_index nodeOf;  // by portal number
    stamped_index groupOf; // by link group key
    std::vector<size_t> depthNodes, nextDepth, reached;
    route_distance_bound::scratch boundArrays;
    cpathmap_portals::portal_kinds startKinds, goalKinds;
    stamped_index goalPortals; // by portal number: the portals of the goal's region
    // The walk back over the parents of the reached nodes.
    std::vector<size_t> countAtDepth, nodeAtDepth, pending;
    std::vector<uint8_t> visited, groupVisited;
    std::vector<path_block_jump> usableJumps;
    // The portal numbers of the class searched.
    uint32_t portalNumbers = 0;

    void begin() {
        nodes.clear();
        groups.clear();
        extraParents.clear();
        extraGroupNodes.clear();
        nodeOf.reset(portalNumbers);
        groupOf.reset(size_t{2} * portalNumbers);
        depthNodes.clear();
        nextDepth.clear();
        reached.clear();
    }
};

class route_search {
public:
    route_search(uint32_t maskLow, uint32_t maskHigh, path_room_test roomTest, int32_t flag,
                 const route_distance_bound& distance, route_storage& storage)
        : maskLow_(maskLow), maskHigh_(maskHigh), roomTest_(roomTest), flag_(flag), distance_(distance),
          s_(storage) {}

    // Runs the search with the bound; false when portals were left out and no goal was reached
    // within the bound, so only a wider bound can tell.
    bool run(const path_cell& start, const cpathmap_portals::portal_kinds& startKinds,
             const stamped_index& goalPortals, int32_t bound);
    int32_t depth() const { return depth_; }

private:
    void seed(const path_cell& start, const cpathmap_portals::portal_kinds& startKinds);
    void expand(size_t index);
    int32_t distance_of(const cportal& portal) const {
        return bound_ == unbounded ? 0 : distance_.at(portal);
    }
    bool beyond_bound(int32_t depth, int32_t distance) {
        if (bound_ == unbounded || depth + distance <= bound_) return false;
        leftOut_ = true;
        return true;
    }

    uint32_t maskLow_, maskHigh_;
    path_room_test roomTest_;
    int32_t flag_;
    const route_distance_bound& distance_;
    route_storage& s_;
    int32_t depth_ = 0;
    int32_t bound_ = unbounded;
    bool leftOut_ = false;
};

void route_search::seed(const path_cell& start, const cpathmap_portals::portal_kinds& startKinds) {
    // Seeds in kind order 0, 1, 2, 3, 4, 5, with the side through which each leaves the start region.
    for (int kind = 0; kind < 6; ++kind) {
        for (const cportal* portal : startKinds[kind]) {
            if (s_.nodeOf.find(portal->number) != stamped_index::none) continue;
            if (portal_refuses(*portal, maskLow_, maskHigh_, roomTest_, flag_)) {
                s_.nodeOf.insert(portal->number, refused_portal, 0);
                continue;
            }
            int32_t exitSide = 0;
            if (kind <= 1)
                exitSide = 1;
            else if (kind == 4)
                exitSide = 1 - start.level;
            s_.nodeOf.insert(portal->number, s_.nodes.size(), 0);
            s_.depthNodes.push_back(s_.nodes.size());
            s_.nodes.push_back({portal, no_parent, no_parent, 0, exitSide, distance_of(*portal)});
        }
    }
}

void route_search::expand(size_t index) {
    // Copy what is needed: reaching targets grows the node array.
    const cportal* portal = s_.nodes[index].portal;
    const int32_t exitSide = s_.nodes[index].exit_side;
    const compact_vector<cpathmap_portals::clink>& links = portal->links[exitSide];
    if (links.empty()) return; // its group key means nothing then
    // A node of this depth has left into the link group already: this one joins its expansion group.
    const uint32_t groupKey = portal->link_group[exitSide];
    if (const stamped_index::slot* joined = s_.groupOf.entry(groupKey); joined && joined->depth == depth_) {
        cexpansion_group& group = s_.groups[joined->value];
        s_.extraGroupNodes.push_back({index, group.more_nodes});
        group.more_nodes = s_.extraGroupNodes.size() - 1;
        return;
    }
    const size_t group = s_.groups.size();
    s_.groups.push_back({index, no_parent});
    s_.groupOf.insert(groupKey, group, depth_);
    for (const cpathmap_portals::clink& link : links) {
        stamped_index::slot* entry = s_.nodeOf.entry(link.target_number);
        if (!entry) {
            if (portal_refuses(*link.target, maskLow_, maskHigh_, roomTest_, flag_)) {
                s_.nodeOf.insert(link.target_number, refused_portal, 0);
                continue;
            }
            const int32_t distance = distance_of(*link.target);
            if (beyond_bound(depth_ + 1, distance)) continue;
            s_.nodeOf.insert(link.target_number, s_.nodes.size(), depth_ + 1);
            s_.nextDepth.push_back(s_.nodes.size());
            s_.nodes.push_back({link.target, group, no_parent, depth_ + 1, 1 - link.side, distance});
            continue;
        }
        // Reached before this depth (or refused): no shortest route comes through here. Otherwise it was
        // reached at the next depth (the search goes depth by depth, so no node lies deeper).
        if (entry->value == refused_portal || entry->depth <= depth_) continue;
        croute_node& target = s_.nodes[entry->value];
        if (!has_parent(target, s_.extraParents, group)) {
            s_.extraParents.push_back({group, target.more_parents});
            target.more_parents = s_.extraParents.size() - 1;
        }
    }
}

bool route_search::run(const path_cell& start, const cpathmap_portals::portal_kinds& startKinds,
                       const stamped_index& goalPortals, int32_t bound) {
    s_.begin();
    depth_ = 0;
    bound_ = bound;
    leftOut_ = false;
    seed(start, startKinds);
    auto isGoalPortal = [&](const cportal* portal) {
        return goalPortals.find(portal->number) != stamped_index::none;
    };
    while (!s_.depthNodes.empty()) {
        for (size_t index : s_.depthNodes)
            if (isGoalPortal(s_.nodes[index].portal)) s_.reached.push_back(index);
        // Goal portals are bounded by 0, so a goal node is within any bound.
        if (!s_.reached.empty()) return true;
        s_.nextDepth.clear();
        for (size_t index : s_.depthNodes)
            if (!beyond_bound(depth_, s_.nodes[index].distance)) expand(index);
        s_.depthNodes.swap(s_.nextDepth);
        ++depth_;
    }
    return !leftOut_;
}

// The unit's pass test of the route search.
struct route_unit {
    uint32_t maskLow, maskHigh;
    path_room_test roomTest;
    int32_t flag;
};

// Runs the route search, bounded and widening (see the top of the file), leaving its nodes and the
// reached ones in the storage; returns the depth it stopped at.
int32_t search_route(const cpathmap_portals& portals, int32_t blocksAcross, int32_t blocksDown,
                     const path_cell& start, const path_cell& goal, uint8_t sizeClass, const route_unit& unit,
                     route_storage& storage) {
    // Teleporters that refuse the unit are never entered, so they shorten no route of it.
    storage.usableJumps.clear();
    for (const path_block_jump& jump : portals.teleporter_jumps(sizeClass))
        if (!portal_refuses(*jump.entry, unit.maskLow, unit.maskHigh, unit.roomTest, unit.flag))
            storage.usableJumps.push_back(jump);
    route_distance_bound distance(blocksAcross, blocksDown, goal, storage.usableJumps, storage.boundArrays);
    distance.reach_out_to(start.x / path_block_cells, start.y / path_block_cells);
    route_search search(unit.maskLow, unit.maskHigh, unit.roomTest, unit.flag, distance, storage);
    int32_t nearest = unbounded;
    for (const auto& kind : storage.startKinds)
        for (const cportal* portal : kind)
            nearest = std::min(nearest, distance.at(*portal));
    // Half of all routes need no more links than the bound says and most only a few more; a maze needs
    // far more, where the widening soon gives way to the unbounded search. (The steps were chosen by
    // the work they cost over the benchmark's maps.)
    for (int32_t slack : {0, 2, 8}) {
        if (nearest == unbounded) break;
        distance.reach_out(nearest + slack);
        if (search.run(start, storage.startKinds, storage.goalPortals, nearest + slack))
            return search.depth();
    }
    search.run(start, storage.startKinds, storage.goalPortals, unbounded);
    return search.depth();
}

// Walks back from the reached goal nodes over all their parents: marks the blocks of every portal on a
// shortest route (through `markBlockOf`) and lists the midpoints of the portals every shortest route
// passes, the only node on a shortest route at its depth.
template <class MarkBlock>
void walk_back(route_storage& s, int32_t depth, MarkBlock&& markBlockOf, std::vector<path_cell>& targets) {
    // Per depth, how many route nodes lie on a shortest route, and the last one seen.
    std::vector<size_t>& countAtDepth = s.countAtDepth;
    std::vector<size_t>& nodeAtDepth = s.nodeAtDepth;
    countAtDepth.assign(static_cast<size_t>(depth) + 1, 0);
    nodeAtDepth.assign(countAtDepth.size(), 0);
    s.visited.assign(s.nodes.size(), 0);
    s.groupVisited.assign(s.groups.size(), 0);
    std::vector<size_t>& pending = s.pending;
    pending.assign(s.reached.begin(), s.reached.end());
    auto takeGroup = [&](size_t g) {
        if (s.groupVisited[g]) return;
        s.groupVisited[g] = 1;
        pending.push_back(s.groups[g].first_node);
        for (size_t i = s.groups[g].more_nodes; i != no_parent; i = s.extraGroupNodes[i].next)
            pending.push_back(s.extraGroupNodes[i].value);
    };
    while (!pending.empty()) {
        const size_t index = pending.back();
        pending.pop_back();
        if (s.visited[index]) continue;
        s.visited[index] = 1;
        const croute_node& node = s.nodes[index];
        markBlockOf(node.portal->first_x, node.portal->first_y);
        markBlockOf(node.portal->last_x, node.portal->last_y);
        if (node.depth >= 0 && node.depth <= depth) {
            ++countAtDepth[node.depth];
            nodeAtDepth[node.depth] = index;
        }
        if (node.first_parent != no_parent) takeGroup(node.first_parent);
        for (size_t i = node.more_parents; i != no_parent; i = s.extraParents[i].next)
            takeGroup(s.extraParents[i].value);
    }
    for (size_t level = 0; level < countAtDepth.size(); ++level) {
        if (countAtDepth[level] != 1) continue;
        const cportal& portal = *s.nodes[nodeAtDepth[level]].portal;
        targets.push_back(
            {(portal.first_x + portal.last_x) / 2, (portal.first_y + portal.last_y) / 2, portal.level});
    }
}

} // namespace

std::vector<uint8_t> cpathmap::find_portal_route(const path_cell& start, const path_cell& goal,
                                                 uint8_t sizeClass, uint32_t maskLow, uint32_t maskHigh,
                                                 int32_t flag, std::vector<path_cell>& targets) const {
    const cpathmap_portals& portals = *portals_;
    std::vector<uint8_t> corridor(static_cast<size_t>(blocksAcross_) * blocksDown_, 0);
    auto markBlockOf = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0) return;
        const int32_t bx = x / path_block_cells, by = y / path_block_cells;
        if (bx < blocksAcross_ && by < blocksDown_)
            corridor[static_cast<size_t>(by) * blocksAcross_ + bx] = 1;
    };
    markBlockOf(start.x, start.y);
    markBlockOf(goal.x, goal.y);

    thread_local route_storage storage;
    storage.portalNumbers = portals.portal_numbers(sizeClass);
    portals.collect_region_portals(start, sizeClass, storage.startKinds);
    portals.collect_region_portals(goal, sizeClass, storage.goalKinds);
    storage.goalPortals.reset(storage.portalNumbers);
    bool anyGoalPortal = false;
    for (const auto& kind : storage.goalKinds)
        for (const cportal* portal : kind) {
            storage.goalPortals.insert(portal->number, 0, 0);
            anyGoalPortal = true;
        }

    int32_t depth = 0;
    if (!anyGoalPortal)
        storage.begin(); // nothing can be reached: the search would only run dry
    else
        depth = search_route(portals, blocksAcross_, blocksDown_, start, goal, sizeClass,
                             {maskLow, maskHigh, roomTest_, flag}, storage);
    targets.clear();
    if (!storage.reached.empty()) {
        std::fill(corridor.begin(), corridor.end(), 0);
        walk_back(storage, depth, markBlockOf, targets);
    }
    targets.push_back(goal);
    storage.nodeOf.trim(storage.portalNumbers);
    storage.groupOf.trim(size_t{2} * storage.portalNumbers);
    storage.goalPortals.trim(storage.portalNumbers);
    return corridor;
}
