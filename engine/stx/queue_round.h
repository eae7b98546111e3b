// stx::queue_round: one round of a queue that is emptied in rounds, such as a step's queued requests,
// without allocating once the queue's two buffers have grown.
#pragma once

#include <vector>

namespace stx {

// Takes the live queue's entries for the round; entries queued meanwhile wait in the live queue for
// the next round. The spare buffer (empty between rounds) takes the live queue's place, and gets the
// round's buffer back emptied at the end, so the two take turns and keep their capacity. A round
// opened during another (a handler that runs the queue again) takes what was queued since the outer
// round began, as a fresh vector would.
template <class T> class queue_round {
public:
    queue_round(std::vector<T>& live, std::vector<T>& spare) : spare_(spare) {
        entries_.swap(spare);
        entries_.swap(live);
    }
    ~queue_round() {
        entries_.clear();
        spare_.swap(entries_);
    }
    queue_round(const queue_round&) = delete;
    queue_round& operator=(const queue_round&) = delete;

    typename std::vector<T>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<T>::const_iterator end() const { return entries_.end(); }

private:
    std::vector<T>& spare_;
    std::vector<T> entries_;
};

} // namespace stx
