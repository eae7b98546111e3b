// The threads of the fog-of-war pass, kept between passes.
#include "map/g_fog_worker_pool.h"

#include "base/engine_threads.h"
#include "map/g_fog_of_war_pass.h"

#include <algorithm>
#include <map>

GFogWorkerPool::GFogWorkerPool(uint32_t threads) {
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

void GFogWorkerPool::Run(const std::function<void(uint32_t)>& job) {
    std::lock_guard<std::mutex> one(runLock_);
    std::unique_lock<std::mutex> guard(lock_);
    job_ = &job;
    running_ = ThreadCount();
    ++generation_;
    start_.notify_all();
    finished_.wait(guard, [this] { return running_ == 0; });
    job_ = nullptr;
}

void GFogWorkerPool::Loop(uint32_t index) {
    TakeProcessAffinity();
    uint64_t seen = 0;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        start_.wait(guard, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        const std::function<void(uint32_t)>& job = *job_;
        guard.unlock();
        job(index);
        guard.lock();
        if (--running_ == 0) finished_.notify_one();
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
