// The threads the software rasteriser runs its jobs on: by default threads of its own
// (D3D9Workers); the application may lend its own worker pool instead (D3D9AdapterConfig::jobs).
#pragma once

#include <cstdint>
#include <functional>

class D3D9JobRunner {
public:
    virtual ~D3D9JobRunner() = default;
    // Runs job(0) .. job(count - 1), each once, on any of its threads (the caller's among them or
    // not), in no fixed order; returns when all have ended. Jobs never run a second Run themselves.
    virtual void Run(uint32_t count, const std::function<void(uint32_t)>& job) = 0;
    // How many jobs may run at once.
    virtual unsigned Threads() const = 0;
};
