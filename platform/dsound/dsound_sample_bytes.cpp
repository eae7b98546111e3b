// Sample blocks taken from the C heap.
#include "dsound/dsound_sample_bytes.h"

#include <cstring>
#include <new>

namespace dsound {

namespace {

// Allocates sample blocks with malloc or calloc, to match the free in the header's deleter, and
// turns a failed allocation into std::bad_alloc.
uint8_t* Checked(void* bytes) {
    if (!bytes) throw std::bad_alloc();
    return static_cast<uint8_t*>(bytes);
}

} // namespace

SampleBytes::SampleBytes(std::size_t size, uint8_t silence)
    : size_(size), silence_(silence), pristine_(true) {
    // No allocation for size 0: malloc may return null for it, which Checked would take for a
    // failure.
    if (size == 0) return;
    bytes_.reset(Checked(silence == 0 ? std::calloc(size, 1) : std::malloc(size)));
    if (silence != 0) std::memset(bytes_.get(), silence, size);
}

SampleBytes SampleBytes::Unfilled(std::size_t size) {
    SampleBytes made;
    made.size_ = size;
    if (size != 0) made.bytes_.reset(Checked(std::malloc(size)));
    return made;
}

} // namespace dsound
