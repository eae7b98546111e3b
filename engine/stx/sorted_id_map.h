// stx::sorted_id_map: values by 32-bit ID in one vector sorted by ID, for registries that are walked
// in ID order.
//
// Design: no node per entry. Lookups are binary searches; an insert or erase moves the entries after
// its position (fresh IDs are mostly the highest, so most inserts append). Any insert or erase
// invalidates iterators and pointers into the map, so a walk whose callee may change the map goes on
// from upper_bound of the last ID it visited.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace stx {

template <class T> class sorted_id_map {
public:
    struct entry {
        uint32_t id;
        T value;
    };
    using const_iterator = typename std::vector<entry>::const_iterator;

    sorted_id_map() = default;
    // The entries in any order; of a repeated ID the last value stays.
    sorted_id_map(std::initializer_list<entry> entries) {
        for (const entry& e : entries)
            insert_or_assign(e.id, e.value);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    // The first entry whose ID is above the one given.
    const_iterator upper_bound(uint32_t id) const {
        return std::upper_bound(entries_.begin(), entries_.end(), id,
                                [](uint32_t key, const entry& e) { return key < e.id; });
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // The ID's value, or null.
    const T* find(uint32_t id) const {
        const auto it = lower_bound(id);
        return it != entries_.end() && it->id == id ? &it->value : nullptr;
    }
    T* find(uint32_t id) { return const_cast<T*>(static_cast<const sorted_id_map&>(*this).find(id)); }
    bool contains(uint32_t id) const { return find(id) != nullptr; }

    void insert_or_assign(uint32_t id, T value) {
        if (entries_.empty() || entries_.back().id < id) {
            entries_.push_back(entry{id, std::move(value)});
            return;
        }
        const auto it = lower_bound(id);
        if (it != entries_.end() && it->id == id)
            entries_[static_cast<size_t>(it - entries_.begin())].value = std::move(value);
        else
            entries_.insert(it, entry{id, std::move(value)});
    }
    // True when the ID was there.
    bool erase(uint32_t id) {
        const auto it = lower_bound(id);
        if (it == entries_.end() || it->id != id) return false;
        entries_.erase(it);
        return true;
    }
    void clear() { entries_.clear(); }

private:
    const_iterator lower_bound(uint32_t id) const {
        return std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const entry& e, uint32_t key) { return e.id < key; });
    }

    std::vector<entry> entries_;
};

} // namespace stx
