// The threads of the fog-of-war pass, kept between passes: starting eight threads every step cost
// about as much as the pass's own work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GFogWorkerPool {
public:
    // Starts the threads; each waits for a job.
    explicit GFogWorkerPool(uint32_t threads);
    // Stops and joins every thread.
    ~GFogWorkerPool();
    GFogWorkerPool(const GFogWorkerPool&) = delete;
    GFogWorkerPool& operator=(const GFogWorkerPool&) = delete;

    // Calls job(k) on thread k for every k below ThreadCount() and returns once every call has
    // returned, as starting and joining that many threads would. One job at a time: a second caller
    // waits for the first.
    void Run(const std::function<void(uint32_t)>& job);
    uint32_t ThreadCount() const { return static_cast<uint32_t>(threads_.size()); }

private:
    void Loop(uint32_t index);

    std::mutex runLock_;
    std::mutex lock_;
    std::condition_variable start_, finished_;
    const std::function<void(uint32_t)>* job_ = nullptr;
    uint64_t generation_ = 0;
    uint32_t running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The pool of the fog passes with that many threads, shared by every map that holds it: made by the
// first caller, joined when the last holder lets it go (the last map's deletion, at the latest at
// take-down).
std::shared_ptr<GFogWorkerPool> SharedFogWorkerPool(uint32_t threads);
