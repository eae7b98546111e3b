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

void* Allocate(size_t size) {
    if (refusal.active && size >= refusal.minimumSize && refusal.left > 0) {
        --refusal.left;
        ++refusal.refused;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

} // namespace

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
