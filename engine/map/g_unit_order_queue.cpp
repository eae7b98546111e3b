// The unit-order queue: batches, replacement of an entry's earlier order, nearest-first order.
#include "map/g_unit_order_queue.h"

#include <algorithm>
#include <limits>

void GUnitOrderQueue::OpenBatch() {
    SortNewestBatch();
    // Batch vectors are kept across turns so that a running game reuses their buffers.
    if (openBatches_ == batches_.size()) batches_.emplace_back();
    batches_[openBatches_++].clear();
}

void GUnitOrderQueue::Add(const GUnitOrder& order) {
    if (openBatches_ == 0) OpenBatch();
    CompactIfMostlyDropped();
    const uint32_t record = static_cast<uint32_t>(records_.size());
    const auto [found, fresh] = liveRecord_.try_emplace(order.entryID, record);
    if (!fresh) {
        dropped_[found->second] = true;
        found->second = record;
    }
    records_.push_back(order);
    // A NaN distance would break the batch's order: it sorts last.
    if (!(order.distance <= std::numeric_limits<float>::max()))
        records_.back().distance = std::numeric_limits<float>::infinity();
    dropped_.push_back(false);
    batches_[openBatches_ - 1].push_back({records_.back().distance, record});
    newestSorted_ = false;
}

void GUnitOrderQueue::CompactIfMostlyDropped() {
    constexpr size_t SmallArena = 4096;
    if (records_.size() < SmallArena || records_.size() < 4 * liveRecord_.size()) return;
    std::vector<GUnitOrder> kept;
    kept.reserve(liveRecord_.size() * 2);
    for (size_t b = 0; b < openBatches_; ++b) {
        std::vector<BatchSlot>& batch = batches_[b];
        size_t out = 0;
        for (const BatchSlot& slot : batch) {
            if (dropped_[slot.record]) continue;
            const auto record = static_cast<uint32_t>(kept.size());
            kept.push_back(records_[slot.record]);
            liveRecord_[kept.back().entryID] = record;
            batch[out++] = {slot.distance, record};
        }
        batch.resize(out);
    }
    records_ = std::move(kept);
    dropped_.assign(records_.size(), false);
}

void GUnitOrderQueue::SortNewestBatch() const {
    if (newestSorted_ || openBatches_ == 0) return;
    newestSorted_ = true;
    // Distances are never NaN here and record numbers are unique: a total order.
    std::vector<BatchSlot>& batch = batches_[openBatches_ - 1];
    std::sort(batch.begin(), batch.end(), [](const BatchSlot& a, const BatchSlot& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.record < b.record);
    });
}

void GUnitOrderQueue::Clear() {
    records_.clear();
    dropped_.clear();
    openBatches_ = 0;
    newestSorted_ = true;
    liveRecord_.clear();
}

std::vector<GUnitOrder> GUnitOrderQueue::Batch(size_t b) const {
    std::vector<GUnitOrder> orders;
    ForEachInBatch(b, [&](const GUnitOrder& order) { orders.push_back(order); });
    return orders;
}

void GUnitOrderQueue::Forget(uint32_t record) {
    dropped_[record] = true;
    const auto live = liveRecord_.find(records_[record].entryID);
    if (live != liveRecord_.end() && live->second == record) liveRecord_.erase(live);
}

void GUnitOrderQueue::DropFrontBatches(size_t n) {
    if (n >= openBatches_) {
        Clear();
        return;
    }
    // The emptied vectors move to the back, where their buffers serve later batches.
    std::rotate(batches_.begin(), batches_.begin() + static_cast<std::ptrdiff_t>(n),
                batches_.begin() + static_cast<std::ptrdiff_t>(openBatches_));
    openBatches_ -= n;
}
