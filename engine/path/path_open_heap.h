// The open list of the cell search: a binary heap kept by the standard push-heap and pop-heap procedures
// (step for step as the C++ library performs them), written out so that they compile to plain loops.
// Entries with equal keys (the old and the new node of one cell) come out in the order those
// procedures give, which decides the parent a cell keeps: any other heap would change paths.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class path_open_heap {
public:
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    size_t capacity() const { return entries_.size(); }
    void release() {
        std::vector<entry>().swap(entries_);
        size_ = 0;
    }
    // Room for `count` more pushes, so that the pushes themselves test nothing.
    void reserve_more(size_t count) {
        if (size_ + count > entries_.size()) entries_.resize(std::max(2 * entries_.size(), size_ + count));
    }

    // The smaller key comes out first. Needs room (`reserve_more`).
    void push(uint64_t key, int32_t node) {
        sift_up(entries_.data(), size_, 0, {key, node});
        ++size_;
    }
    // Takes out the entry that comes out first and returns its node.
    int32_t pop() {
        entry* e = entries_.data();
        const size_t last = --size_;
        const int32_t node = e[0].node;
        if (last > 0) {
            const entry value = e[last];
            e[last] = e[0];
            adjust(e, last, value);
        }
        return node;
    }

private:
    struct entry {
        uint64_t key;
        int32_t node;
    };
    // "a comes out later than b": the heap keeps on top what comes out first.
    static bool later(const entry& a, const entry& b) { return a.key > b.key; }

    static void sift_up(entry* e, size_t hole, size_t top, const entry value) {
        size_t parent = (hole - 1) / 2;
        while (hole > top && later(e[parent], value)) {
            e[hole] = e[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        e[hole] = value;
    }
    // The hole at the top sinks along the children that come out first down to a leaf, then the value
    // rises from there, over a heap of `length` entries.
    static void adjust(entry* e, size_t length, const entry value) {
        size_t hole = 0, child = 0;
        while (child < (length - 1) / 2) {
            child = 2 * (child + 1);
            child -= static_cast<size_t>(later(e[child], e[child - 1])); // no branch to mispredict
            e[hole] = e[child];
            hole = child;
        }
        if ((length & 1) == 0 && child == (length - 2) / 2) {
            child = 2 * (child + 1);
            e[hole] = e[child - 1];
            hole = child - 1;
        }
        sift_up(e, hole, 0, value);
    }

    std::vector<entry> entries_; // its size is the room; the heap is the first size_ entries
    size_t size_ = 0;
};
