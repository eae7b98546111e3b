// A minimal fork-join runner for the rebuild's independent tasks.
#include "path_workers.h"

#include "base/engine_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void run_path_tasks(unsigned workerCount, size_t taskCount, const std::function<void(size_t task)>& task) {
    // The calling thread counts as one: 8 workers for 3 tasks give two new threads. With zero or
    // one, the tasks run here in order, and an exception ends the loop at once.
    const size_t threads = std::min<size_t>(workerCount, taskCount);
    if (threads <= 1) {
        for (size_t i = 0; i < taskCount; ++i)
            task(i);
        return;
    }
    std::atomic<size_t> nextTask{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread.
        for (size_t i = nextTask++; i < taskCount; i = nextTask++) {
            try {
                task(i);
            } catch (...) {
                // Caught inside the loop, since an exception leaving a thread's function would
                // terminate the process. The first one is kept and the remaining tasks still run.
                std::lock_guard<std::mutex> guard(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (size_t i = 1; i < threads; ++i)
        workers.emplace_back([&work] {
            TakeProcessAffinity();
            work();
        });
    work();
    // The workers use this function's locals by reference, so they must end before it returns;
    // after the joins `failure` can be read without the lock.
    for (std::thread& worker : workers)
        worker.join();
    if (failure) std::rethrow_exception(failure);
}
