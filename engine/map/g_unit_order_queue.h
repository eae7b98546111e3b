// GUnitOrderQueue: the scenario's queue of move and attack orders, filled by the players' input
// events between two steps and carried out by the unit code at the start of the next step.
#pragma once

#include "bindings/g_map_location.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class GBattalion;
class GUnitBI;

// One order to one selected creature or battalion.
struct GUnitOrder {
    GUnitBI* unit = nullptr;
    GBattalion* battalion = nullptr;
    // The unit's object ID or the battalion's ID: a later order to the same ID replaces this one.
    uint32_t entryID = 0;
    GMapLocation destination;
    // (0, 0) for no facing.
    std::array<float, 2> facing{};
    // The target BI's object ID; 0 for a ground order.
    uint32_t targetID = 0;
    bool flag = false;
    uint32_t formationID = 0;
    // From the unit (a battalion's average location) to the destination, or to the target.
    float distance = 0.0f;
};

// Batches in the order the events opened them; within a batch the orders nearest their goal first
// (equal distances in the order they came). Records live in one arena, so a replaced order is only
// marked dropped; the newest batch is put in order when it is read or the next batch opens.
class GUnitOrderQueue {
public:
    // Appends an empty batch; the orders added next go into it.
    void OpenBatch();
    // Drops the entry's earlier order in any batch and adds this one to the newest batch (opening
    // one when there is none).
    void Add(const GUnitOrder& order);
    // Forgets everything, keeping the buffers for the next turn.
    void Clear();
    // Serves orders batch by batch, each batch nearest first, while fewer than `limit` units were
    // served; dispatch(order) answers how many units the order served (0 for an order whose unit is
    // gone). Served orders leave the queue, emptied batches with them; the rest wait.
    template <class Dispatch> void Serve(uint32_t limit, Dispatch&& dispatch) {
        SortNewestBatch();
        uint32_t served = 0;
        size_t emptied = 0;
        for (; emptied < openBatches_; ++emptied) {
            std::vector<BatchSlot>& batch = batches_[emptied];
            size_t next = 0;
            for (; next < batch.size() && served < limit; ++next) {
                const uint32_t record = batch[next].record;
                if (dropped_[record]) continue;
                // A copy: the dispatch may reach code that files new orders.
                const GUnitOrder order = records_[record];
                Forget(record);
                served += dispatch(order);
            }
            batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(next));
            if (!batch.empty()) break;
        }
        DropFrontBatches(emptied);
    }

    size_t BatchCount() const { return openBatches_; }
    // Records held, the replaced ones not yet compacted away included.
    size_t RecordCount() const { return records_.size(); }
    // Calls f(order) for each live order of batch b, nearest first.
    template <class F> void ForEachInBatch(size_t b, F&& f) const {
        SortNewestBatch();
        for (const BatchSlot& slot : batches_[b])
            if (!dropped_[slot.record]) f(records_[slot.record]);
    }
    // The live orders of batch b, nearest first.
    std::vector<GUnitOrder> Batch(size_t b) const;

private:
    // The distance beside the record number, so sorting a batch reads no records.
    struct BatchSlot {
        float distance;
        uint32_t record;
    };
    void SortNewestBatch() const;
    // Marks the record served and no longer its entry's live order.
    void Forget(uint32_t record);
    // Takes the first n batches (empty) out of the list; an empty queue starts afresh.
    void DropFrontBatches(size_t n);
    // Drops the replaced records from the arena once they outnumber the live ones, so a queue that
    // is not carried out for a while (a paused game) grows only with its live orders.
    void CompactIfMostlyDropped();

    std::vector<GUnitOrder> records_;
    std::vector<bool> dropped_;
    // Sorting the newest batch changes no order anyone can see, so readers may do it.
    mutable std::vector<std::vector<BatchSlot>> batches_;
    mutable bool newestSorted_ = true;
    size_t openBatches_ = 0;
    // Lookups only, never walked: the record holding each entry's live order.
    std::unordered_map<uint32_t, uint32_t> liveRecord_;
};
