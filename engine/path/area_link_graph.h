// The lifts and teleporters that join the areas of one size class, kept as a graph of areas: answers
// whether a chain of at most three passing owners leads from one area to another, and lists the chains.
#pragma once

#include "cpath_portal_owner.h"
#include "path_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class cpath_lift;
class cpath_teleporter;

// The masks, flag and room test of one query.
struct owner_pass_test {
    uint32_t mask_low;
    uint32_t mask_high;
    path_room_test room_test;
    int32_t flag;
};

// A chain is a simple path of one to three joins between two areas; a query asks whether some chain
// has only passing owners (an owner that no longer exists passes). That holds exactly when the areas
// are at most three passing joins apart, since a walk through an area twice shortens to a simple path
// of fewer of the same owners, so the graph answers with a search of depth three and lists the chains
// themselves only on request.
class area_link_graph {
public:
    static constexpr size_t max_chain_length = 3;
    using chain = std::vector<std::weak_ptr<cpath_portal_owner>>;
    // Key (from-area << 16) | to-area; several chains may share a key.
    using link_map = std::multimap<uint32_t, chain>;

    // Drops every join.
    void clear();
    // Joins two different non-zero areas through a lift or a teleporter, both ways. The order of the
    // joins is the order of each area's list, and so the order of the chains.
    void join(uint16_t from, uint16_t to, const std::shared_ptr<cpath_lift>& lift);
    void join(uint16_t from, uint16_t to, const std::shared_ptr<cpath_teleporter>& teleporter);
    // Builds the query structures; call after the last join.
    void finish();

    // Whether a chain from area `from` to a different area `to` has only passing owners.
    bool connected(uint16_t from, uint16_t to, const owner_pass_test& test) const;
    // Every chain from every area, keyed as above; per key in depth-first order from the from-area,
    // each area's joins taken in join order.
    link_map chains() const;

private:
    // A join's owner with what its pass test reads, copied at join time (owners never change), so a
    // test reaches no further than the owner's reference count: a lift passes when the masks fit, a
    // teleporter when they fit and its owner's garrison has room, and neither when they do not fit.
    struct owner_entry {
        std::weak_ptr<cpath_portal_owner> owner;
        uint32_t maskLow, maskHigh;
        uint32_t roomOwner; // the teleporter's owner object
        bool asksRoom;      // teleporters only
    };
    struct joined {
        uint16_t from, to; // area labels
    };
    // Where a label's area sits: its index + 1 (0: no joins), its connected part (pass tests aside)
    // and the owners of all its joins (a range of groupOwners_), so that most refusals read nothing
    // else of the graph.
    struct label_slot {
        uint32_t index1, part;
        uint32_t firstOwner, endOwner;
    };
    // An area: its neighbour groups and the number of groups of all its neighbours (the cost of
    // searching on from it).
    struct area_entry {
        uint32_t firstGroup, endGroup, reachCost;
        uint16_t label;
    };
    // The joins between one area and one neighbour; neighbours ascending per area, joins in join order.
    struct neighbour_group {
        uint32_t other;
        uint32_t firstOwner, endOwner; // range of groupOwners_
    };
    // One entry of an area's list in join order: the other area (index) and the join.
    struct list_entry {
        uint32_t other, join;
    };
    struct query_scratch;

    void add_join(uint16_t from, uint16_t to, owner_entry owner);
    label_slot slot_of(uint16_t label) const {
        return label < labelSlots_.size() ? labelSlots_[label] : label_slot{0, 0, 0, 0};
    }
    uint32_t group_count(uint32_t area) const { return areas_[area].endGroup - areas_[area].firstGroup; }
    const neighbour_group* find_group(uint32_t area, uint32_t other) const;
    uint32_t group_index(const neighbour_group* group) const {
        return static_cast<uint32_t>(group - groups_.data());
    }
    static bool owner_passes(const owner_entry& entry, const owner_pass_test& test);
    bool any_owner_passes(uint32_t first, uint32_t end, const owner_pass_test& test) const;
    bool group_passes(uint32_t group, const owner_pass_test& test, query_scratch& scratch) const;
    // The search of depth max_chain_length: one join is looked up directly, then these two.
    bool two_apart(uint32_t a, uint32_t b, const owner_pass_test& test, query_scratch& scratch) const;
    bool three_apart(uint32_t a, uint32_t b, const owner_pass_test& test, query_scratch& scratch) const;
    void collect_chains(std::vector<std::pair<uint32_t, chain>>& found, uint32_t start, uint32_t current,
                        std::vector<uint32_t>& visited, chain& soFar) const;

    std::vector<joined> joins_;
    std::vector<owner_entry> owners_; // per join
    // By label, sized to the largest joined label + 1 (at most 65536 slots of 16 bytes per class).
    std::vector<label_slot> labelSlots_;
    std::vector<area_entry> areas_; // ascending by label: an area's index is its position
    std::vector<neighbour_group> groups_;
    std::vector<owner_entry> groupOwners_; // copies, so a group's owners lie together
    // Per area, its list in join order (lists_[listStart_[i] .. listStart_[i + 1]]), for the chains.
    std::vector<uint32_t> listStart_;
    std::vector<list_entry> lists_;
};
