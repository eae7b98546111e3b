// The containers the map's creature searches fill for the creature code.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

class GMapObjectBase;
struct GCreatureDest;

// The squared distance of the automatic-target lists, computed the same wherever it is asked.
inline float SquaredDistance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

// Candidates by squared distance, nearest first; equal distances keep the order they were added in
// (a NaN distance counts as infinite). Every candidate is added before the first is read. The order
// is made as it is read, a batch of the nearest unread at a time (each batch twice the last), so a
// reader that takes one of the nearest pays little for the rest and one that reads far pays for few
// batches; clearing keeps the capacity, so a list that is reused stops allocating.
class GTargetsByDistance {
public:
    struct Candidate {
        float d2;
        GMapObjectBase* object;
    };

    class Iterator {
    public:
        Iterator(GTargetsByDistance& list, size_t k) : list_(&list), k_(k) {}
        const Candidate& operator*() const { return list_->At(k_); }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return k_ != other.k_; }

    private:
        GTargetsByDistance* list_;
        size_t k_;
    };

    void Clear();
    void Add(float d2, GMapObjectBase* object) {
        banded_ = false;
        pool_.push_back({NaNLast(d2), added_++, object});
    }
    // Adds the objects in their order, each by its SquaredDistance from (x, y), or by the squared
    // distance at the same place of `distances`.
    void AddAll(std::span<GMapObjectBase* const> objects, float x, float y);
    void AddAll(std::span<GMapObjectBase* const> objects, std::span<const float> distances);
    size_t Size() const { return pool_.size() - taken_ + sorted_.size(); }
    // The k-th nearest; k below Size().
    const Candidate& At(size_t k);
    Iterator begin() { return {*this, 0}; }
    Iterator end() { return {*this, Size()}; }

    // What FirstWhere and FirstFrom are told when every candidate may be accepted.
    static constexpr float Unbounded = std::numeric_limits<float>::quiet_NaN();

    // The first candidate in reading order that `accepts` takes, or null, without ordering the rest:
    // a reader that tests every candidate against a rare condition does not pay for a sort. The test
    // must only answer: it is asked in any order, and only of candidates that could still come first.
    // Candidates whose squared distance is `within` or more are not asked: the caller knows the test
    // refuses them (Unbounded: every candidate is asked).
    template <class Accepts> GMapObjectBase* FirstWhere(Accepts&& accepts, float within = Unbounded) const {
        for (const Candidate& candidate : sorted_)
            if (!(candidate.d2 >= within) && accepts(*candidate.object)) return candidate.object;
        const Keyed* best = nullptr;
        for (size_t k = taken_; k < pool_.size(); ++k) {
            const Keyed& keyed = pool_[k];
            if (keyed.d2 >= within) continue;
            if (best && !(keyed.d2 < best->d2 || (keyed.d2 == best->d2 && keyed.order < best->order)))
                continue;
            if (accepts(*keyed.object)) best = &keyed;
        }
        return best ? best->object : nullptr;
    }

    // The first candidate `accepts` takes in the order of another point's list: by the squared
    // distance `distance` gives (a NaN counting as infinite), equal distances in the order added;
    // null for none. Read or not, every candidate left is asked, in any order, unless it cannot come
    // before the best found or its own squared distance (from this list's point) is `within` or more,
    // as for FirstWhere; both tests must only answer.
    template <class Distance, class Accepts>
    GMapObjectBase* FirstFrom(Distance&& distance, Accepts&& accepts, float within = Unbounded) const {
        GMapObjectBase* best = nullptr;
        float bestD2 = 0.0f;
        uint32_t bestOrder = 0;
        const auto consider = [&](float ownD2, GMapObjectBase* object, uint32_t order) {
            if (ownD2 >= within) return;
            const float d2 = NaNLast(distance(*object));
            if (best && !(d2 < bestD2 || (d2 == bestD2 && order < bestOrder))) return;
            if (!accepts(*object)) return;
            best = object;
            bestD2 = d2;
            bestOrder = order;
        };
        for (size_t k = 0; k < sorted_.size(); ++k)
            consider(sorted_[k].d2, sorted_[k].object, sortedOrders_[k]);
        for (size_t k = taken_; k < pool_.size(); ++k)
            consider(pool_[k].d2, pool_[k].object, pool_[k].order);
        return best;
    }

    // The k-th nearest as At gives it, with the candidates `drops` names left out of those ordered from
    // the first call on (those read before it stay); null past the end. The unread are tested a band of
    // distances at a time, nearest first, each band reaching twice as far as the last, so a reader that
    // skips most candidates and takes a near one tests and orders only the bands up to it. The test
    // must only answer, and be the same at every call; candidates At orders afterwards are not tested.
    // `fetch` is told of each candidate before `drops` is asked of it (of a band's, a few tests before),
    // so that it can start loading what the test reads; it must not change what any test answers.
    template <class Drops> const Candidate* AtDropping(size_t k, Drops&& drops) {
        return AtDropping(k, drops, [](GMapObjectBase&) {});
    }
    template <class Drops, class Fetch> const Candidate* AtDropping(size_t k, Drops&& drops, Fetch&& fetch) {
        if (!dropping_) {
            dropping_ = true;
            size_t kept = k;
            for (size_t read = k; read < sorted_.size(); ++read) {
                fetch(*sorted_[read].object);
                if (drops(*sorted_[read].object)) continue;
                sorted_[kept] = sorted_[read];
                sortedOrders_[kept++] = sortedOrders_[read];
            }
            if (kept < sorted_.size()) {
                sorted_.resize(kept);
                sortedOrders_.resize(kept);
            }
        }
        while (sorted_.size() <= k && taken_ < pool_.size()) {
            const auto band = TakeBand();
            const auto first = pool_.begin() + static_cast<std::ptrdiff_t>(taken_);
            const auto kept = KeepUndropped(first, band, drops, fetch);
            std::sort(first, kept, Earlier{});
            for (auto it = first; it != kept; ++it)
                PushRead(*it);
            // The dropped stay behind the read, where nothing reads them.
            taken_ = static_cast<size_t>(band - pool_.begin());
        }
        return k < sorted_.size() ? &sorted_[k] : nullptr;
    }

    // Leaves out of the unread the candidates `keeps` refuses (the read stay as they are) and answers
    // how many of all those left `counts` names: a search that left a test to its readers settles it
    // for a reader that wants every candidate. Both tests must only answer.
    template <class Keeps, class Counts> size_t KeepUnread(Keeps&& keeps, Counts&& counts) {
        banded_ = false;
        pool_.erase(std::remove_if(pool_.begin() + static_cast<std::ptrdiff_t>(taken_), pool_.end(),
                                   [&](const Keyed& keyed) { return !keeps(*keyed.object); }),
                    pool_.end());
        size_t n = 0;
        for (const Candidate& candidate : sorted_)
            n += counts(*candidate.object) ? 1u : 0u;
        for (size_t k = taken_; k < pool_.size(); ++k)
            n += counts(*pool_[k].object) ? 1u : 0u;
        return n;
    }

private:
    // NaN would break the ordering; it sorts last.
    static float NaNLast(float d2) { return std::isnan(d2) ? std::numeric_limits<float>::infinity() : d2; }

    struct Keyed {
        // Left as it is: the lists grow by a run of candidates at a time, each written as it is added.
        Keyed() {}
        Keyed(float d2, uint32_t order, GMapObjectBase* object) : d2(d2), order(order), object(object) {}
        float d2;
        uint32_t order;
        GMapObjectBase* object;
    };
    // The reading order: nearer first, of equal distances the first added.
    struct Earlier {
        bool operator()(const Keyed& a, const Keyed& b) const {
            return a.d2 < b.d2 || (a.d2 == b.d2 && a.order < b.order);
        }
    };
    // The next band of the unread: those nearer than its edge are at the front of the unread, and the
    // answer is their end; never an empty band while any are unread.
    std::vector<Keyed>::iterator TakeBand();
    // Lays the unread out band by band, nearest band first, in one counting pass and one move each
    // rather than a pass over all the unread for every band.
    void LayOutBands();

    // How many candidates ahead of its drop test one is handed to the fetch; its first line (which the
    // fetch reads) starts loading twice as far ahead.
    static constexpr std::ptrdiff_t FetchAhead = 6;

    // Moves the candidates of [first, last) that `drops` keeps to the front, in their order (as
    // std::remove_if does), and answers the end of those kept.
    template <class Drops, class Fetch>
    static std::vector<Keyed>::iterator KeepUndropped(std::vector<Keyed>::iterator first,
                                                      std::vector<Keyed>::iterator last, Drops& drops,
                                                      Fetch& fetch) {
        for (auto it = first; it != last && it - first < 2 * FetchAhead; ++it)
            __builtin_prefetch(it->object);
        for (auto it = first; it != last && it - first < FetchAhead; ++it)
            fetch(*it->object);
        auto kept = first;
        for (auto it = first; it != last; ++it) {
            if (last - it > 2 * FetchAhead) __builtin_prefetch((it + 2 * FetchAhead)->object);
            if (last - it > FetchAhead) fetch(*(it + FetchAhead)->object);
            if (drops(*it->object)) continue;
            if (kept != it) *kept = *it;
            ++kept;
        }
        return kept;
    }

    void PushRead(const Keyed& keyed) {
        sorted_.push_back({keyed.d2, keyed.object});
        sortedOrders_.push_back(keyed.order);
    }

    // The unread candidates are pool_[taken_, end), in no order; the read ones sorted_, with the
    // order of each in sortedOrders_.
    std::vector<Keyed> pool_;
    size_t taken_ = 0;
    std::vector<Candidate> sorted_;
    std::vector<uint32_t> sortedOrders_;
    uint32_t added_ = 0;
    // Whether a read has dropped; the squared distance the last band reached.
    bool dropping_ = false;
    float bandEdge_ = 0.0f;
    // Whether the unread lie band by band as LayOutBands left them: band b ends at bandEnds_[b] (up to
    // the farthest band that holds any) and reaches to the squared distance whose bits are
    // firstEdgeBits_ + b * FourTimes, band lastBand_ to infinity; nextBand_ is the first not taken.
    // Changing the unread otherwise undoes it.
    // The first edge is at least 1024, so there are at most 60 bands.
    static constexpr size_t MaxBands = 64;
    static constexpr uint32_t FourTimes = 2u << 23;
    bool banded_ = false;
    uint32_t firstEdgeBits_ = 0;
    uint32_t lastBand_ = 0;
    uint32_t nextBand_ = 0;
    std::array<uint32_t, MaxBands> bandEnds_;
    // The unread are laid out into it, and it is swapped with the pool.
    std::vector<Keyed> spare_;
};

// One point of an automatic-target search with its candidates by squared distance from the point.
struct GAutoTargetList {
    float x = 0.0f;
    float y = 0.0f;
    GTargetsByDistance candidates;
    // At least the largest footprint radius among the candidates (infinity when one is not known): a
    // circle of radius r >= 0 around the point reaches no candidate whose squared distance is not below
    // (widest + r)², computed in floats.
    float widest = 0.0f;
};

// Which creatures a neighbour search takes: those bearing any of `marks` (GNeighbourMarks, of which
// the search's index keeps a copy beside each creature's place), every creature when it is 0. `found`
// are where the caller reads of each creature handed over (bytes from the object's start): the search
// fetches both lines as it finds one.
struct GNeighbourWanted {
    uint8_t marks = 0;
    std::array<uintptr_t, 2> found{};
};

// Destinations an area test leaves out; only membership is asked.
using GDestinationSet = std::vector<const GCreatureDest*>;
