// The rasteriser's own worker threads: a fixed set that runs numbered jobs, the caller taking part.
#pragma once

#include "d3d9/d3d9_job_runner.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class D3D9Workers final : public D3D9JobRunner {
public:
    // threads counts the caller: 1 runs every job on the caller.
    explicit D3D9Workers(unsigned threads);
    ~D3D9Workers() override;
    D3D9Workers(const D3D9Workers&) = delete;
    D3D9Workers& operator=(const D3D9Workers&) = delete;

    unsigned Threads() const override { return static_cast<unsigned>(threads_.size()) + 1; }
    void Run(uint32_t count, const std::function<void(uint32_t)>& job) override;

private:
    void Work();
    void TakeJobs();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(uint32_t)>* job_ = nullptr;
    uint32_t count_ = 0;
    std::atomic<uint32_t> next_{0};
    uint32_t busy_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
};
