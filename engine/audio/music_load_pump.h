// The music pump that keeps the channels streaming while a scenario loads on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class GMusicManager;

// Every interval, until stopped, updates the streams by the interval's seconds under the music lock.
// The stop request is tested before the first update. Start and Stop belong to the loading thread.
class MusicLoadPump {
public:
    MusicLoadPump(GMusicManager& music, std::recursive_mutex& musicLock,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~MusicLoadPump();
    MusicLoadPump(const MusicLoadPump&) = delete;
    MusicLoadPump& operator=(const MusicLoadPump&) = delete;

    void Start();
    // Sets the load-finished flag and joins the thread.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    // Updates made since the pump was made, for tests that pace a clock by them.
    uint64_t Updates() const { return updates_.load(); }

private:
    void Run();

    GMusicManager& music_;
    std::recursive_mutex& musicLock_;
    std::chrono::milliseconds interval_;
    std::mutex flagLock_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::atomic<uint64_t> updates_{0};
    std::thread thread_;
};
