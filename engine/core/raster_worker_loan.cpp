// The fog worker pool as the software rasteriser's job runner.
#include "core/raster_worker_loan.h"

#include "d3d9/d3d9_adapter.h"
#include "d3d9/d3d9_job_runner.h"
#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_worker_pool.h"

#include <atomic>

namespace {

// The pool calls one job per thread; each takes the rasteriser's numbered jobs until none is left.
class FogPoolJobs final : public D3D9JobRunner {
public:
    explicit FogPoolJobs(std::shared_ptr<GFogWorkerPool> pool) : pool_(std::move(pool)) {}

    void Run(uint32_t count, const std::function<void(uint32_t)>& job) override {
        std::atomic<uint32_t> next{0};
        pool_->Run([&](uint32_t) {
            for (uint32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                job(i);
        });
    }
    unsigned Threads() const override { return pool_->ThreadCount(); }

private:
    std::shared_ptr<GFogWorkerPool> pool_;
};

} // namespace

std::shared_ptr<D3D9JobRunner> LendRasterWorkers() {
    auto jobs = std::make_shared<FogPoolJobs>(SharedFogWorkerPool(FogWorkerCount));
    D3D9Adapter().jobs = jobs.get();
    return jobs;
}

void ReturnRasterWorkers() { D3D9Adapter().jobs = nullptr; }
