// Allocation failures on demand for the script tests: operator new on the calling thread throws.
#pragma once

#include <cstddef>
#include <limits>

namespace test {

// While it lives, operator new on this thread throws std::bad_alloc for requests of at least
// `minimumSize` bytes, at most `limit` times; other requests and other threads are served as usual.
// Memory taken with std::malloc is not affected.
class FailingAllocations {
public:
    explicit FailingAllocations(size_t minimumSize = 0, size_t limit = std::numeric_limits<size_t>::max());
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many requests were refused so far.
    size_t Refused() const;
};

} // namespace test
