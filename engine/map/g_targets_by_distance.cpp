// The candidate list of the automatic-target search, ordered as it is read.
#include "map/g_map_search_types.h"

#include "objects/g_map_object_base.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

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
    banded_ = false;
}

void GTargetsByDistance::AddAll(std::span<GMapObjectBase* const> objects, float x, float y) {
    banded_ = false;
    const size_t start = pool_.size();
    pool_.resize(start + objects.size());
    Keyed* to = pool_.data() + start;
    for (GMapObjectBase* object : objects)
        *to++ = {NaNLast(SquaredDistance(x, y, object->x, object->y)), added_++, object};
}

void GTargetsByDistance::AddAll(std::span<GMapObjectBase* const> objects, std::span<const float> distances) {
    banded_ = false;
    const size_t start = pool_.size();
    pool_.resize(start + objects.size());
    Keyed* to = pool_.data() + start;
    for (size_t k = 0; k < objects.size(); ++k)
        to[k] = {NaNLast(distances[k]), added_++, objects[k]};
}

const GTargetsByDistance::Candidate& GTargetsByDistance::At(size_t k) {
    while (sorted_.size() <= k) {
        banded_ = false;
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

std::vector<GTargetsByDistance::Keyed>::iterator GTargetsByDistance::TakeBand() {
    if (!banded_) LayOutBands();
    // A band that holds none is passed over: the next reaches further. Some unread are left, so the
    // farthest band laid out ends beyond them.
    while (bandEnds_[nextBand_] == taken_)
        ++nextBand_;
    const uint32_t band = nextBand_++;
    bandEdge_ = band == lastBand_ ? std::numeric_limits<float>::infinity()
                                  : std::bit_cast<float>(firstEdgeBits_ + band * FourTimes);
    return pool_.begin() + static_cast<std::ptrdiff_t>(bandEnds_[band]);
}

void GTargetsByDistance::LayOutBands() {
    // Each band reaches twice as far as the last (four times the squared distance), the first four
    // times as far as the last read's distance or the last band's edge; ties of distance fall in one
    // band, so bands read in turn keep the reading order. An edge that four times would make infinite
    // takes all the rest. Times four adds 2 to a float's exponent, so among positive floats, ordered as
    // their bits, a band's edge is the first's bits plus FourTimes a band.
    const float firstEdge =
        std::max({bandEdge_, sorted_.empty() ? 0.0f : sorted_.back().d2, FirstBandEdge / 4.0f}) * 4.0f;
    const uint32_t firstBits = std::bit_cast<uint32_t>(firstEdge);
    constexpr uint32_t InfinityBits = 0x7F800000u;
    const uint32_t last = (InfinityBits - firstBits + FourTimes - 1) / FourTimes;
    // Without a branch: whether a candidate lies in the first band goes either way.
    const auto bandOf = [&](float d2) -> uint32_t {
        const uint32_t beyond = std::min(((std::bit_cast<uint32_t>(d2) - firstBits) / FourTimes) + 1, last);
        return d2 >= firstEdge ? beyond : 0u;
    };
    // Counted and moved as Lanes interleaved runs, each with its own counts, so that candidates of one
    // band in a row do not each wait for the last one's count; the few left over go with the first run.
    constexpr size_t Lanes = 4;
    std::array<std::array<uint32_t, MaxBands>, Lanes> counts{};
    const size_t n = pool_.size() - taken_, whole = n / Lanes * Lanes;
    const Keyed* from = pool_.data() + taken_;
    const auto inLanes = [&](auto&& f) {
        for (size_t k = 0; k < whole; k += Lanes) {
            f(k, 0);
            f(k + 1, 1);
            f(k + 2, 2);
            f(k + 3, 3);
        }
        for (size_t k = whole; k < n; ++k)
            f(k, 0);
    };
    uint32_t top = 0;
    const auto count = [&](size_t k, size_t lane) {
        const uint32_t band = bandOf(from[k].d2);
        ++counts[lane][band];
        top = std::max(top, band);
    };
    inLanes(count);
    // Bands beyond the farthest that holds any are never reached.
    uint32_t end = static_cast<uint32_t>(taken_);
    for (uint32_t band = 0; band <= top; ++band) {
        for (std::array<uint32_t, MaxBands>& lane : counts) {
            const uint32_t start = end;
            end += lane[band];
            lane[band] = start;
        }
        bandEnds_[band] = end;
    }
    spare_.resize(pool_.size());
    std::copy(pool_.begin(), pool_.begin() + static_cast<std::ptrdiff_t>(taken_), spare_.begin());
    Keyed* to = spare_.data();
    const auto move = [&](size_t k, size_t lane) { to[counts[lane][bandOf(from[k].d2)]++] = from[k]; };
    inLanes(move);
    pool_.swap(spare_);
    firstEdgeBits_ = firstBits;
    lastBand_ = last;
    nextBand_ = 0;
    banded_ = true;
}
