// The request to rebuild the path map over a world rectangle, with the lifts to add and remove there.
#pragma once

#include "path_registries.h"
#include "path_types.h"

#include <cstdint>
#include <limits>
#include <map>
#include <set>

struct GPathMapChange {
    GPathMapChange() = default;
    explicit GPathMapChange(const path_world_rect& rect) : area(rect) {}
    GPathMapChange(path_point2 minimum, path_point2 maximum)
        : area{minimum.x, minimum.y, maximum.x, maximum.y} {}
    GPathMapChange(float minX, float minY, float maxX, float maxY) : area{minX, minY, maxX, maxY} {}

    // Lifts of a removed owner whose serial is at least this bound were made after the removal was
    // queued and stay; an owner without a bound loses all its lifts.
    uint64_t removal_bound(uint32_t owner) const {
        const auto found = removal_serials.find(owner);
        return found == removal_serials.end() ? std::numeric_limits<uint64_t>::max() : found->second;
    }
    void add_removal(uint32_t owner, uint64_t bound) {
        lift_removals.insert(owner);
        uint64_t& kept = removal_serials.try_emplace(owner, bound).first->second;
        if (bound > kept) kept = bound;
    }
    // Drops the additions of the owner made before the bound.
    void cancel_additions(uint32_t owner, uint64_t bound);
    // Appends a later change: its removals cancel this change's earlier additions of the same owners,
    // its own additions survive, and the rectangle becomes the union of both. A removal thus cancels
    // only additions queued before it, so re-placing a walk mesh (removal, then addition) keeps the new
    // lifts, wherever the two records end up in the queue.
    void absorb_later(const GPathMapChange& later);

    path_world_rect area;
    path_lift_registry lift_additions;
    std::set<uint32_t> lift_removals;
    std::map<uint32_t, uint64_t> removal_serials;
};
