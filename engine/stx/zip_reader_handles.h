// The minizip read handles of one archive, lent to one thread at a time (internal to the ZIP reader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stx::zip::detail {

// One handle per thread that holds a member, reused once that member is released, so two threads can
// read one archive at once without sharing minizip state. Entry data is read with pread on one
// descriptor shared by all, which keeps no position of its own. Shared by the reader and its members,
// so a member that outlives its reader still reads safely.
class reader_handles {
public:
    explicit reader_handles(std::string hostPath);
    ~reader_handles();
    reader_handles(const reader_handles&) = delete;
    reader_handles& operator=(const reader_handles&) = delete;

    bool is_open() const { return !slots_.empty(); }
    // The first handle, for building the index before the reader is shared.
    void* index_handle() const { return slots_.empty() ? nullptr : slots_.front().handle; }
    int file_descriptor() const { return descriptor_; }

    struct lease {
        void* handle = nullptr; // null when no handle could be opened; slot is then no slot at all
        size_t slot = SIZE_MAX;
    };
    // Throws critical_exception when the calling thread already holds a handle of this archive.
    lease claim();
    void release(size_t slot);

private:
    struct slot {
        void* handle;
        bool busy;
        std::thread::id owner;
    };

    std::string hostPath_;
    int descriptor_ = -1;
    std::mutex lock_;
    std::vector<slot> slots_;
};

// Gives a claimed handle back unless dismissed, so every early return of an open releases it.
class lease_guard {
public:
    lease_guard(reader_handles& handles, size_t slot) : handles_(handles), slot_(slot) {}
    ~lease_guard() {
        if (armed_) handles_.release(slot_);
    }
    lease_guard(const lease_guard&) = delete;
    lease_guard& operator=(const lease_guard&) = delete;
    void dismiss() { armed_ = false; }

private:
    reader_handles& handles_;
    size_t slot_;
    bool armed_ = true;
};

} // namespace stx::zip::detail
