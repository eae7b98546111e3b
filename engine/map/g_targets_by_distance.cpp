// The candidate list of the automatic-target search, ordered as it is read.
#include "map/g_map_search_types.h"

#include "objects/g_map_object_base.h"

#include <algorithm>
#include <cmath>

// Every candidate has its own place in the reading order, so any way of ordering gives the same list.

namespace {

// The first batch of candidates ordered at a read.
constexpr size_t FirstBatch = 16;
// The squared distance the first band of a dropping read reaches at least.
constexpr float FirstBandEdge = 1024.0f;

} // namespace

void GTargetsByDistance::Clear() {
    pool_.clear();
    taken_ = 0;
    sorted_.clear();
    sortedOrders_.clear();
    added_ = 0;
    dropping_ = false;
    bandEdge_ = 0.0f;
}

void GTargetsByDistance::AddAll(std::span<GMapObjectBase* const> objects, float x, float y) {
    const size_t start = pool_.size();
    pool_.resize(start + objects.size());
    Keyed* to = pool_.data() + start;
    for (GMapObjectBase* object : objects)
        *to++ = {NaNLast(SquaredDistance(x, y, object->x, object->y)), added_++, object};
}

void GTargetsByDistance::AddAll(std::span<GMapObjectBase* const> objects, std::span<const float> distances) {
    const size_t start = pool_.size();
    pool_.resize(start + objects.size());
    Keyed* to = pool_.data() + start;
    for (size_t k = 0; k < objects.size(); ++k)
        to[k] = {NaNLast(distances[k]), added_++, objects[k]};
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
            PushRead(*it);
        taken_ += batch;
    }
    return sorted_[k];
}

std::vector<GTargetsByDistance::Keyed>::iterator
GTargetsByDistance::TakeBand(std::vector<Keyed>::iterator first) {
    // Each band reaches twice as far as the last (four times the squared distance), from the last
    // read's distance on; a band that holds none reaches further. Ties of distance fall in one band, so
    // bands read in turn keep the reading order. An infinite edge takes all the rest.
    float edge = std::max({bandEdge_, sorted_.empty() ? 0.0f : sorted_.back().d2, FirstBandEdge / 4.0f});
    for (;;) {
        edge *= 4.0f;
        bandEdge_ = edge;
        if (std::isinf(edge)) return pool_.end();
        const auto band =
            std::partition(first, pool_.end(), [edge](const Keyed& keyed) { return keyed.d2 < edge; });
        if (band != first) return band;
    }
}
