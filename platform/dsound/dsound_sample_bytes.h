// The bytes of a buffer's samples, or of a lock's staging, in one block that is never resized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace dsound {

class SampleBytes {
public:
    SampleBytes() = default;
    // size bytes of silence: zero comes from calloc, which takes fresh pages as they are (already
    // zero) instead of writing them; the 8-bit silence 0x80 is written.
    SampleBytes(std::size_t size, uint8_t silence);
    // size bytes left as they come: for staging that is copied into before it is read.
    static SampleBytes Unfilled(std::size_t size);
    // A block moved from is empty.
    SampleBytes(SampleBytes&& other) noexcept { *this = std::move(other); }
    SampleBytes& operator=(SampleBytes&& other) noexcept {
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        silence_ = other.silence_;
        pristine_ = std::exchange(other.pristine_, false);
        return *this;
    }

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // True while every byte is still the silence the block was made with, so a copy of any part can
    // be written as silence instead of read from pages not touched yet.
    bool Pristine() const { return pristine_; }
    uint8_t Silence() const { return silence_; }
    void MarkWritten() { pristine_ = false; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    std::size_t size_ = 0;
    uint8_t silence_ = 0;
    bool pristine_ = false;
};

} // namespace dsound
