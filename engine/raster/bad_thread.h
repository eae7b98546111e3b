// The exception a raster operation throws when it runs on another thread than the render thread.
#pragma once

#include <cstdint>

// Deliberately no base class: nothing in the engine catches it, so misuse ends the process.
class bad_thread {
public:
    static constexpr uint32_t Value = 0xABCDEF00u;
    uint32_t value = Value;
};
