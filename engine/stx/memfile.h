// Byte streams over memory: a growable writer and a reader over bytes it does not own.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdint>
#include <vector>

namespace stx::memfile {

// Every write appends, since nothing moves the write position back. The owner reads bytes() directly.
class writer : public abstract_writer {
public:
    explicit writer(uint32_t initialCapacity = 0);

    uint32_t size() override;
    int32_t position() override;
    uint32_t write(const void* data, uint32_t length) override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t writePosition_ = 0;
};

// Reads [begin, end) of a buffer that must outlive it. Reads and seeks outside the range throw
// past_end_exception and leave the position unchanged.
class reader : public abstract_reader {
public:
    reader(const void* bytes, uint32_t length);

    uint32_t size() override;
    int32_t position() override;
    // Seconds since 1970 when the reader was made.
    uint64_t time_stamp() override;
    void read(void* buffer, uint32_t length) override;
    int32_t seek_to(int32_t offset) override;
    int32_t seek_by(int32_t distance) override;

private:
    void move_to(int64_t offset);

    const uint8_t* begin_;
    const uint8_t* current_;
    const uint8_t* end_;
    uint64_t timeStamp_;
};

} // namespace stx::memfile
