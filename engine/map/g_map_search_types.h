// The containers the map's creature searches fill for the creature code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class GMapObjectBase;
struct GCreatureDest;

// Objects by squared distance, nearest first; equal distances keep the order of insertion.
using GObjectsByDistance = std::multimap<float, GMapObjectBase*>;

// Candidates by squared distance, nearest first; equal distances keep the order they were added in
// (a NaN distance counts as infinite). Every candidate is added before the first is read. The order
// is made as it is read, one candidate at a time from
// a heap, so a reader that takes one of the nearest pays little for the rest; clearing keeps the
// capacity, so a list that is reused stops allocating.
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
    void Add(float d2, GMapObjectBase* object);
    size_t Size() const { return heap_.size() + sorted_.size(); }
    // The k-th nearest; k below Size().
    const Candidate& At(size_t k);
    Iterator begin() { return {*this, 0}; }
    Iterator end() { return {*this, Size()}; }

private:
    struct Keyed {
        float d2;
        uint32_t order;
        GMapObjectBase* object;
    };
    std::vector<Keyed> heap_;
    std::vector<Candidate> sorted_;
    uint32_t added_ = 0;
    bool heaped_ = false;
};

// One point of an automatic-target search with its candidates by squared distance from the point.
struct GAutoTargetList {
    float x = 0.0f;
    float y = 0.0f;
    GTargetsByDistance candidates;
};

// The creature code's test of a neighbour: (asking creature, candidate).
using GNeighbourTest = std::function<bool(GMapObjectBase&, GMapObjectBase&)>;

// Destinations an area test leaves out; only membership is asked.
using GDestinationSet = std::vector<const GCreatureDest*>;
