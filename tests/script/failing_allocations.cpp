// The script tests' replacement of operator new, which refuses requests while a FailingAllocations
// lives on the asking thread.
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

struct Refusal {
    bool active = false;
    size_t minimumSize = 0;
    size_t left = 0;
    size_t refused = 0;
};

thread_local Refusal refusal;

// Throws while a refusal is active and has refusals left for a request of this size.
void RefuseIfAsked(size_t size) {
    if (refusal.active && size >= refusal.minimumSize && refusal.left > 0) {
        --refusal.left;
        ++refusal.refused;
        throw std::bad_alloc();
    }
}

void* Allocate(size_t size) {
    RefuseIfAsked(size);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
    RefuseIfAsked(size);
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    const size_t align = static_cast<size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size / align + 1) * align)) return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}

namespace test {

FailingAllocations::FailingAllocations(size_t minimumSize, size_t limit) {
    refusal = Refusal{true, minimumSize, limit, 0};
}

FailingAllocations::~FailingAllocations() {
    refusal.active = false;
}

size_t FailingAllocations::Refused() const {
    return refusal.refused;
}

} // namespace test
