// The engine clock over the system file time.
#include "base/engine_clock.h"

#include "win32.h"

int64_t EngineClock() {
    // File time of 1970-01-01 00:00.
    constexpr int64_t unixEpochFileTime = 116444736000000000LL;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t fileTime = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int64_t>(fileTime) - unixEpochFileTime;
}
