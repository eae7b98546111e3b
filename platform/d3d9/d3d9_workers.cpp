// Worker threads for the rasteriser's bands.
#include "d3d9/d3d9_workers.h"

D3D9Workers::D3D9Workers(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

D3D9Workers::~D3D9Workers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void D3D9Workers::TakeJobs() {
    for (uint32_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1))
        (*job_)(i);
}

void D3D9Workers::Work() {
    uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        ++busy_;
        lock.unlock();
        TakeJobs();
        lock.lock();
        if (--busy_ == 0) done_.notify_all();
    }
}

void D3D9Workers::Run(uint32_t count, const std::function<void(uint32_t)>& job) {
    if (threads_.empty() || count <= 1) {
        for (uint32_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    {
        // A worker late for the previous run may still be looking for its jobs.
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = &job;
        count_ = count;
        next_.store(0);
        ++generation_;
    }
    wake_.notify_all();
    TakeJobs();
    // Every job has been taken; wait for the workers still running theirs.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
}
