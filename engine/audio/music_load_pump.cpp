// The music pump thread of scenario loading.
#include "audio/music_load_pump.h"

#include "base/engine_threads.h"

#include "audio/music_manager.h"
#include "base/engine_log.h"

// Runs a thread that refills the music streams at a steady interval until it is stopped. The flag
// lock guards only the stop request and is released during a refill, so Stop can set the flag
// while the music lock is busy.
MusicLoadPump::MusicLoadPump(GMusicManager& music, std::recursive_mutex& musicLock,
                             std::chrono::milliseconds interval)
    : music_(music), musicLock_(musicLock), interval_(interval) {}

MusicLoadPump::~MusicLoadPump() {
    Stop();
}

void MusicLoadPump::Start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        finished_ = false;
    }
    thread_ = std::thread([this] {
        TakeProcessAffinity();
        Run();
    });
}

void MusicLoadPump::Stop() {
    // Makes a second Stop, or the destructor after Stop, do nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MusicLoadPump::Run() {
    // Each refill is told this nominal interval, not the time measured.
    const float seconds = std::chrono::duration<float>(interval_).count();
    std::unique_lock<std::mutex> flag(flagLock_);
    while (!finished_) {
        flag.unlock();
        // A failed log line inside a refill must not end the thread.
        RunLoggingSafely([&] {
            std::lock_guard<std::recursive_mutex> guard(musicLock_);
            music_.UpdateStreams(seconds);
        });
        ++updates_;
        flag.lock();
        // The predicate ignores spurious wake-ups, and Stop ends the wait early.
        wake_.wait_for(flag, interval_, [this] { return finished_; });
    }
}
