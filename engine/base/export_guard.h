// No exception may leave an exported function: each export's body runs through this guard.
#pragma once

#include "base/engine_log.h"

#include <exception>

template <class Body> void GuardExport(const char* exportName, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& failure) {
        RunLoggingSafely([&] { engine_log << exportName << " failed: " << failure.what() << std::endl; });
    } catch (...) {
        RunLoggingSafely([&] { engine_log << exportName << " failed" << std::endl; });
    }
}
