// The candidate list of the automatic-target search, ordered as it is read.
#include "map/g_map_search_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The heap's order: the later of two candidates counts as the larger, so the nearest (and of equal
// distances the first added) comes out first.
struct Later {
    template <class Keyed> bool operator()(const Keyed& a, const Keyed& b) const {
        return a.d2 > b.d2 || (a.d2 == b.d2 && a.order > b.order);
    }
};

} // namespace

void GTargetsByDistance::Clear() {
    heap_.clear();
    sorted_.clear();
    added_ = 0;
    heaped_ = false;
}

void GTargetsByDistance::Add(float d2, GMapObjectBase* object) {
    // NaN would break the ordering; it sorts last.
    if (std::isnan(d2)) d2 = std::numeric_limits<float>::infinity();
    heap_.push_back({d2, added_++, object});
    if (heaped_) std::push_heap(heap_.begin(), heap_.end(), Later{});
}

const GTargetsByDistance::Candidate& GTargetsByDistance::At(size_t k) {
    if (!heaped_) {
        std::make_heap(heap_.begin(), heap_.end(), Later{});
        heaped_ = true;
    }
    while (sorted_.size() <= k) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        sorted_.push_back({heap_.back().d2, heap_.back().object});
        heap_.pop_back();
    }
    return sorted_[k];
}
