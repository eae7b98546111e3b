// The threads of the fog-of-war pass, kept between passes.
#include "map/g_fog_worker_pool.h"

#include "base/engine_threads.h"
#include "map/g_fog_of_war_pass.h"

#include <algorithm>
#include <chrono>
#include <map>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The state word: bits 0-7 the threads inside the run, 8-15 those that entered it, 16-23 how many
// may enter, bit 24 open, bits 32-63 the run number.
constexpr uint64_t OneInside = 1, OneEntered = uint64_t{1} << 8, OpenBit = uint64_t{1} << 24;
constexpr uint32_t MaxThreads = 255;

uint32_t Inside(uint64_t state) { return static_cast<uint32_t>(state & 0xff); }
uint32_t Entered(uint64_t state) { return static_cast<uint32_t>((state >> 8) & 0xff); }
uint32_t Limit(uint64_t state) { return static_cast<uint32_t>((state >> 16) & 0xff); }
bool IsOpen(uint64_t state) { return (state & OpenBit) != 0; }
uint32_t RunNumber(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a caller spins for the last calls of a run before it sleeps: a run's calls end within
// microseconds of each other, and waking a sleeping caller costs more than that.
constexpr auto SpinTime = std::chrono::microseconds(50);

} // namespace

GFogWorkerPool::GFogWorkerPool(uint32_t threads) {
    threads = std::min(threads, MaxThreads);
    threads_.reserve(threads);
    for (uint32_t k = 0; k < threads; ++k)
        threads_.emplace_back([this, k] { Loop(k); });
}

GFogWorkerPool::~GFogWorkerPool() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void GFogWorkerPool::Open(const std::function<void(uint32_t)>& job, uint32_t limit) {
    job_ = &job;
    const uint32_t run = ++runs_;
    state_.store(uint64_t{run} << 32 | OpenBit | uint64_t{limit} << 16, std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(lock_);
        posted_ = run;
    }
    start_.notify_all();
}

bool GFogWorkerPool::Enter(uint32_t run) {
    uint64_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        if (RunNumber(state) != run || !IsOpen(state) || Entered(state) >= Limit(state)) return false;
        if (state_.compare_exchange_weak(state, state + OneEntered + OneInside, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            return true;
    }
}

void GFogWorkerPool::Leave() {
    const uint64_t state = state_.fetch_sub(OneInside, std::memory_order_acq_rel) - OneInside;
    if (Inside(state) != 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (callerWaiting_) finished_.notify_one();
}

void GFogWorkerPool::WaitFor(bool (*done)(uint64_t state)) {
    const auto spinEnd = std::chrono::steady_clock::now() + SpinTime;
    for (uint32_t spin = 1;; ++spin) {
        if (done(state_.load(std::memory_order_acquire))) return;
        if (spin % 64 == 0 && std::chrono::steady_clock::now() > spinEnd) break;
        Pause();
    }
    // A leaving thread takes the lock before it looks at callerWaiting_, so either it sees the flag
    // or this test sees its leave.
    std::unique_lock<std::mutex> guard(lock_);
    callerWaiting_ = true;
    finished_.wait(guard, [&] { return done(state_.load(std::memory_order_acquire)); });
    callerWaiting_ = false;
}

void GFogWorkerPool::Run(const std::function<void(uint32_t)>& job) {
    std::lock_guard<std::mutex> one(runLock_);
    Open(job, ThreadCount());
    WaitFor([](uint64_t state) { return Entered(state) == Limit(state) && Inside(state) == 0; });
    state_.fetch_and(~OpenBit, std::memory_order_acq_rel);
    job_ = nullptr;
}

void GFogWorkerPool::Share(const std::function<void()>& job, uint32_t helpers) {
    std::lock_guard<std::mutex> one(runLock_);
    const std::function<void(uint32_t)> call = [&job](uint32_t) { job(); };
    Open(call, std::min(helpers, ThreadCount()));
    job();
    state_.fetch_and(~OpenBit, std::memory_order_acq_rel);
    WaitFor([](uint64_t state) { return Inside(state) == 0; });
    job_ = nullptr;
}

void GFogWorkerPool::Loop(uint32_t index) {
    TakeProcessAffinity();
    uint32_t seen = 0;
    for (;;) {
        uint32_t run = 0;
        {
            std::unique_lock<std::mutex> guard(lock_);
            start_.wait(guard, [&] { return stop_ || posted_ != seen; });
            if (stop_) return;
            run = seen = posted_;
        }
        if (!Enter(run)) continue;
        (*job_)(index);
        Leave();
    }
}

std::shared_ptr<GFogWorkerPool> SharedFogWorkerPool(uint32_t threads) {
    static std::mutex lock;
    static std::map<uint32_t, std::weak_ptr<GFogWorkerPool>> shared;
    std::lock_guard<std::mutex> guard(lock);
    std::weak_ptr<GFogWorkerPool>& held = shared[threads];
    std::shared_ptr<GFogWorkerPool> pool = held.lock();
    if (!pool) {
        pool = std::make_shared<GFogWorkerPool>(threads);
        held = pool;
    }
    return pool;
}

uint32_t FogPassThreads() {
    const uint32_t threads = engine_settings.exists() ? engine_settings->fogPassThreads : 0;
    // Each count has a pool of its own; a count far beyond any machine's cores buys nothing.
    return threads ? std::min<uint32_t>(threads, 64) : FogWorkerCount;
}
