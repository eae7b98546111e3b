// The replaceable wall clock.
#include "stx/wall_clock.h"

#include <atomic>
#include <ctime>

namespace stx {

namespace {
std::atomic<wall_clock_source> currentSource{nullptr};
}

int64_t wall_clock_seconds() {
    // Loaded once, so a concurrent reset to nullptr cannot fall between the test and the call.
    const wall_clock_source source = currentSource.load(std::memory_order_acquire);
    return source ? source() : static_cast<int64_t>(std::time(nullptr));
}

wall_clock_source set_wall_clock_source(wall_clock_source source) {
    // Another thread may still be calling the old source after this returns.
    return currentSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace stx
