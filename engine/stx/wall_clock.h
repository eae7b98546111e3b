// The wall clock in whole seconds since 1970-01-01 UTC, replaceable so tests can fix the time.
#pragma once

#include <cstdint>

namespace stx {

using wall_clock_source = int64_t (*)();

int64_t wall_clock_seconds();
// Installs a source (nullptr restores the system clock); returns the previous one.
wall_clock_source set_wall_clock_source(wall_clock_source source);

} // namespace stx
