// Large allocations: aligned anonymous mappings advised for transparent huge pages where the system has
// them, the heap elsewhere.
#include "stx/big_allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace stx {

namespace {

constexpr size_t huge_page_bytes = size_t{2} << 20;
std::atomic<size_t> mapped_bytes{0};

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr bool maps_big_blocks = true;

// Whole huge pages: only aligned 2 MB ranges can be huge pages, and the last one, partly used, costs
// at most half the block again (and nothing where it is never written).
size_t mapped_length(size_t bytes) {
    return (bytes + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
}

// Maps one huge page more than needed and gives back the ends, so the block starts on a boundary.
void* map_aligned(size_t bytes) {
    const size_t length = mapped_length(bytes), padded = length + huge_page_bytes;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + huge_page_bytes - 1) & ~uintptr_t{huge_page_bytes - 1};
    if (aligned > start) munmap(raw, aligned - start);
    if (start + padded > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), start + padded - (aligned + length));
    // Only advice: a kernel without huge pages refuses it and the block stays ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    mapped_bytes += length;
    return reinterpret_cast<void*>(aligned);
}

void unmap(void* memory, size_t bytes) noexcept {
    munmap(memory, mapped_length(bytes));
    mapped_bytes -= mapped_length(bytes);
}
#else
constexpr bool maps_big_blocks = false;
size_t mapped_length(size_t bytes) {
    return bytes;
}
void* map_aligned(size_t) {
    throw std::bad_alloc();
}
void unmap(void*, size_t) noexcept {}
#endif

bool mapped(size_t bytes) {
    return maps_big_blocks && bytes >= big_allocation_bytes;
}

} // namespace

void* allocate_big(size_t bytes) {
    if (mapped(bytes)) return map_aligned(bytes);
    // calloc leaves fresh pages from the system untouched, as the mapping does.
    void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void free_big(void* memory, size_t bytes) noexcept {
    if (!memory) return;
    if (mapped(bytes))
        unmap(memory, bytes);
    else
        std::free(memory);
}

size_t big_footprint(size_t bytes) noexcept {
    return mapped(bytes) ? mapped_length(bytes) : bytes;
}

size_t big_mapped_bytes() noexcept {
    return mapped_bytes.load(std::memory_order_relaxed);
}

} // namespace stx
