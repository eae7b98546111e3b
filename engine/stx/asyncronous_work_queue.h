// A first-in, first-out queue of work orders shared by worker threads.
#pragma once

#include <deque>
#include <mutex>

namespace stx {

template <class Order> class asyncronous_work_queue {
public:
    void push(Order order) {
        std::lock_guard<std::mutex> guard(lock_);
        orders_.push_back(std::move(order));
    }

    // Takes the oldest order; false when the queue is empty.
    bool try_pop(Order& order) {
        std::lock_guard<std::mutex> guard(lock_);
        if (orders_.empty()) return false;
        order = std::move(orders_.front());
        orders_.pop_front();
        return true;
    }

private:
    std::mutex lock_;
    std::deque<Order> orders_;
};

} // namespace stx
