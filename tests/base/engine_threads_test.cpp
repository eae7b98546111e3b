// Worker threads take the process's processor mask, whatever the thread that starts them is pinned to.
#include "base/engine_threads.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <thread>

#include <pthread.h>
#include <sched.h>

namespace {

DWORD_PTR ThreadMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof set, &set);
    DWORD_PTR mask = 0;
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR(1) << cpu;
    return mask;
}

TEST(EngineThreads, AWorkerTakesTheProcessMaskWhileTheMainThreadIsPinned) {
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    const DWORD_PTR lowest = processMask & (~processMask + 1);
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), lowest);
    ASSERT_NE(previous, 0u);
    DWORD_PTR pinnedView = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &pinnedView, &systemMask));
    DWORD_PTR workerMask = 0;
    std::thread worker([&] {
        TakeProcessAffinity();
        workerMask = ThreadMask();
    });
    worker.join();
    SetThreadAffinityMask(GetCurrentThread(), previous);
    // Pinning one thread changes neither the process's mask nor what a worker may use.
    EXPECT_EQ(pinnedView, processMask);
    EXPECT_EQ(workerMask, processMask);
}

} // namespace
