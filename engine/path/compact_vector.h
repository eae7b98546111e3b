// A vector held through one pointer, for the many short lists of the path map's portals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Design: a std::vector is three pointers (24 bytes) even when empty; a map of 1008 x 1008 terrain cells
// has 63,504 macro blocks with seven portal lists each per size class, most of them empty, and over
// half a million portals with two link lists each. This one is
// a single pointer to a heap block holding the size, the capacity and the elements, null while nothing
// was ever added. It grows by doubling like std::vector, keeps its capacity on clear(), and its
// iterators are plain pointers, invalidated by growth and erase as a vector's are.
template <class T> class compact_vector {
public:
    compact_vector() = default;
    compact_vector(compact_vector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    compact_vector& operator=(compact_vector&& other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    // Copies need a copyable element type; a copy holds no spare room.
    compact_vector(const compact_vector& other) {
        if (other.empty()) return;
        reallocate(static_cast<uint32_t>(other.size()));
        for (const T& value : other) {
            ::new (static_cast<void*>(block_->items() + block_->size)) T(value);
            ++block_->size;
        }
    }
    compact_vector& operator=(const compact_vector& other) {
        if (this != &other) *this = compact_vector(other);
        return *this;
    }
    ~compact_vector() { release(); }

    size_t size() const { return block_ ? block_->size : 0; }
    size_t capacity() const { return block_ ? block_->capacity : 0; }
    bool empty() const { return size() == 0; }

    T* begin() { return block_ ? block_->items() : nullptr; }
    T* end() { return block_ ? block_->items() + block_->size : nullptr; }
    const T* begin() const { return block_ ? block_->items() : nullptr; }
    const T* end() const { return block_ ? block_->items() + block_->size : nullptr; }
    T& operator[](size_t index) { return block_->items()[index]; }
    const T& operator[](size_t index) const { return block_->items()[index]; }
    T& front() { return block_->items()[0]; }
    const T& front() const { return block_->items()[0]; }
    T& back() { return block_->items()[block_->size - 1]; }
    const T& back() const { return block_->items()[block_->size - 1]; }

    void push_back(T&& value) {
        if (size() == capacity()) grow();
        ::new (static_cast<void*>(block_->items() + block_->size)) T(std::move(value));
        ++block_->size;
    }
    void pop_back() {
        --block_->size;
        block_->items()[block_->size].~T();
    }
    void clear() {
        while (!empty())
            pop_back();
    }
    // Gives back the room growth left beyond the elements (all of it for an empty list).
    void shrink_to_fit() {
        if (!block_ || block_->size == block_->capacity) return;
        if (block_->size == 0) {
            release();
            return;
        }
        reallocate(block_->size);
    }
    // Moves the elements after `at` down by one; returns the position of the element that followed.
    T* erase(T* at) {
        for (T* next = at + 1; next != end(); ++next)
            next[-1] = std::move(*next);
        pop_back();
        return at;
    }

private:
    struct header {
        uint32_t size;
        uint32_t capacity;
        T* items() { return reinterpret_cast<T*>(this + 1); }
    };
    static_assert(sizeof(header) % alignof(T) == 0 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "the elements follow the header, aligned");

    void grow() { reallocate(block_ ? block_->capacity * 2 : 1); }
    void reallocate(uint32_t capacity) {
        auto* moved = static_cast<header*>(::operator new(sizeof(header) + sizeof(T) * capacity));
        moved->size = 0;
        moved->capacity = capacity;
        if (block_) {
            for (uint32_t i = 0; i < block_->size; ++i) {
                ::new (static_cast<void*>(moved->items() + i)) T(std::move(block_->items()[i]));
                block_->items()[i].~T();
            }
            moved->size = block_->size;
            ::operator delete(block_);
        }
        block_ = moved;
    }
    void release() {
        if (!block_) return;
        clear();
        ::operator delete(block_);
        block_ = nullptr;
    }

    header* block_ = nullptr;
};
