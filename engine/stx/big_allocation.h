// Large, long-lived arrays (map grids, path grids, vertex copies) in memory the kernel may back with huge
// pages.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace stx {

// Design: on a machine where each 4 KB page costs a fault on its first write, filling tens of megabytes
// of fresh grids costs more than the work on them. Blocks of at least big_allocation_bytes are mapped
// on their own, in whole 2 MB huge pages marked for transparent huge pages, so the kernel faults them
// in 2 MB at a time where it can; elsewhere (other systems, huge pages off, a kernel refusing the advice)
// they are plain mappings or plain heap blocks. Either way the block comes zero-filled, and pages nobody
// writes are never touched: a grid that starts at zero costs nothing until it is written.
inline constexpr size_t big_allocation_bytes = size_t{1} << 20;

// Zero-filled; never null: throws std::bad_alloc. Free with the same byte count.
void* allocate_big(size_t bytes);
void free_big(void* memory, size_t bytes) noexcept;
// What a block of that many bytes takes: whole huge pages when it is mapped on its own, else the bytes.
size_t big_footprint(size_t bytes) noexcept;
// Bytes held in blocks mapped on their own (whole huge pages), which the heap's statistics do not see.
size_t big_mapped_bytes() noexcept;

// The heap's own blocks in huge pages too. From this call on the heap grows in steps of `step` bytes and
// is not given back below twice that, and the step it takes now is marked for transparent huge pages:
// a start-up that makes megabytes of small blocks (compiled scripts, object records) then faults them
// in 2 MB at a time instead of 4 KB. Call it once, early. True when the step was taken and marked;
// false where the heap is not the C library's own (a sanitizer's) or the kernel refuses the advice,
// and the heap then works as before.
bool grow_heap_in_huge_pages(size_t step = size_t{64} << 20);

// An allocator for std::vector of arrays sized once. Elements of a trivial type made without a value are
// left as the zero bytes of fresh storage, which is the value they would have been given, without
// writing (and so touching) them. Storage is only fresh once: growing a vector again after shrinking
// or clearing it brings back the old bytes, so such vectors are sized once and not resized after use.
template <class T> struct big_allocator {
    using value_type = T;

    big_allocator() = default;
    template <class U> big_allocator(const big_allocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_big(count * sizeof(T)));
    }
    void deallocate(T* memory, size_t count) noexcept { free_big(memory, count * sizeof(T)); }

    template <class U, class... Args> void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) != 0 || !std::is_trivially_default_constructible_v<U>)
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <class U> bool operator==(const big_allocator<U>&) const noexcept { return true; }
};

template <class T> using big_vector = std::vector<T, big_allocator<T>>;

} // namespace stx
