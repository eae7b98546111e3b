// The candidate list of the automatic-target search, ordered as it is read.
#include "map/g_map_search_types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The reading order: nearer first, of equal distances the first added. Every candidate has its own
// place in it, so any way of ordering gives the same list.
struct Earlier {
    template <class Keyed> bool operator()(const Keyed& a, const Keyed& b) const {
        return a.d2 < b.d2 || (a.d2 == b.d2 && a.order < b.order);
    }
};

// The first batch of candidates ordered at a read.
constexpr size_t FirstBatch = 16;

} // namespace

void GTargetsByDistance::Clear() {
    pool_.clear();
    taken_ = 0;
    sorted_.clear();
    added_ = 0;
}

void GTargetsByDistance::Add(float d2, GMapObjectBase* object) {
    // NaN would break the ordering; it sorts last.
    if (std::isnan(d2)) d2 = std::numeric_limits<float>::infinity();
    pool_.push_back({d2, added_++, object});
}

const GTargetsByDistance::Candidate& GTargetsByDistance::At(size_t k) {
    while (sorted_.size() <= k) {
        // The nearest `batch` of the unread to the front of the pool, in order.
        const auto first = pool_.begin() + static_cast<std::ptrdiff_t>(taken_);
        const size_t batch = std::min(std::max(FirstBatch, sorted_.size()), pool_.size() - taken_);
        const auto last = first + static_cast<std::ptrdiff_t>(batch);
        if (last != pool_.end()) std::nth_element(first, last, pool_.end(), Earlier{});
        std::sort(first, last, Earlier{});
        for (auto it = first; it != last; ++it)
            sorted_.push_back({it->d2, it->object});
        taken_ += batch;
    }
    return sorted_[k];
}
