// The threads of the fog-of-war pass, kept between passes: starting eight threads every step cost
// about as much as the pass's own work.
//
// One call at a time runs on the pool (a second caller waits). A call is a numbered run with a state
// word: the run number, whether it is open, how many threads may enter, how many have entered and how
// many are inside. A thread woken for a run enters only while that same run is open and not full, so
// a thread that wakes late never enters a later run by mistake, and the caller returns once the run
// is closed and nobody is inside.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GFogWorkerPool {
public:
    // Starts the threads (at most 255); each waits for a job.
    explicit GFogWorkerPool(uint32_t threads);
    // Stops and joins every thread.
    ~GFogWorkerPool();
    GFogWorkerPool(const GFogWorkerPool&) = delete;
    GFogWorkerPool& operator=(const GFogWorkerPool&) = delete;

    // Calls job(k) on thread k for every k below ThreadCount() and returns once every call has
    // returned, as starting and joining that many threads would.
    void Run(const std::function<void(uint32_t)>& job);
    // Calls job() on the calling thread and on each of up to `helpers` kept threads that wakes while
    // the caller's own call runs; returns once the caller's call and every call that started have
    // returned. For work the calls share out among themselves (a counter of items): the caller never
    // waits for a thread to wake, and a thread that wakes after the caller's call returned does nothing.
    void Share(const std::function<void()>& job, uint32_t helpers);
    uint32_t ThreadCount() const { return static_cast<uint32_t>(threads_.size()); }

private:
    void Loop(uint32_t index);
    // Opens the next run for up to `limit` threads and wakes them.
    void Open(const std::function<void(uint32_t)>& job, uint32_t limit);
    // Enters run `run` when it is open and not full.
    bool Enter(uint32_t run);
    void Leave();
    // Returns once the state satisfies `done`: spins briefly (a run's last calls are short), then sleeps.
    void WaitFor(bool (*done)(uint64_t state));

    std::mutex runLock_;
    std::mutex lock_;
    std::condition_variable start_, finished_;
    // Under lock_: the run the threads are woken for, whether the caller sleeps, and the stop request.
    uint32_t posted_ = 0;
    bool callerWaiting_ = false;
    bool stop_ = false;
    // Only while a run is open or has threads inside; written by the caller before it opens the run.
    const std::function<void(uint32_t)>* job_ = nullptr;
    uint32_t runs_ = 0;
    std::atomic<uint64_t> state_{0};
    std::vector<std::thread> threads_;
};

// The pool of the fog passes with that many threads, shared by every map that holds it: made by the
// first caller, joined when the last holder lets it go (the last map's deletion, at the latest at
// take-down).
std::shared_ptr<GFogWorkerPool> SharedFogWorkerPool(uint32_t threads);
