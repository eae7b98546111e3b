// Large allocations: aligned anonymous mappings advised for transparent huge pages where the system has
// them, the heap elsewhere.
#include "stx/big_allocation.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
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

bool grow_heap_in_huge_pages(size_t step) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(__GLIBC__)
    if (step < 2 * huge_page_bytes || step > size_t{1} << 30) return false;
    // Setting either of the first two fixes glibc's otherwise rising mapping threshold at its start,
    // 128 KiB; it is set to the most it rises to, so blocks below 32 MiB come from the heap, whose pages
    // are kept and reused, and not from mappings of their own that fault afresh each time.
    if (mallopt(M_TOP_PAD, static_cast<int>(step)) == 0 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * step)) == 0 ||
        mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0)
        return false;
    // Blocks below the mapping threshold come from the heap's top: a few are taken until the top has
    // to grow, which it now does by a whole step. A heap that is not the C library's never moves the
    // break.
    constexpr size_t probe_bytes = size_t{64} << 10;
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    uintptr_t after = before;
    void* probes[16] = {};
    for (void*& probe : probes) {
        probe = std::malloc(probe_bytes);
        after = reinterpret_cast<uintptr_t>(sbrk(0));
        if (!probe || after - before >= step) break;
    }
    for (void* probe : probes)
        std::free(probe);
    const uintptr_t start = (before + huge_page_bytes - 1) & ~uintptr_t{huge_page_bytes - 1};
    const uintptr_t end = after & ~uintptr_t{huge_page_bytes - 1};
    return after - before >= step && end > start &&
           madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
#else
    (void)step;
    return false;
#endif
}

size_t big_mapped_bytes() noexcept {
    return mapped_bytes.load(std::memory_order_relaxed);
}

} // namespace stx
