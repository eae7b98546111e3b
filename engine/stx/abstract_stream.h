// The two byte-stream interfaces that disk files, memory buffers and archive members implement.
#pragma once

#include <cstdint>

namespace stx {

class abstract_reader {
public:
    // Thrown by value when a read asks for more bytes than the stream has left; deliberately not a
    // std::exception, so generic handlers do not swallow it.
    struct past_end_exception {};

    virtual ~abstract_reader() = default;
    virtual uint32_t size() = 0;
    virtual int32_t position() = 0;
    virtual uint64_t time_stamp() = 0;
    // Copies exactly length bytes or throws past_end_exception.
    virtual void read(void* buffer, uint32_t length) = 0;
    // Copies up to length bytes and returns how many; fewer only at the end of the stream. Streams
    // whose size is exact read the bytes left by their size; a disk file reads until its end of
    // file, whatever size it states.
    virtual uint32_t read_some(void* buffer, uint32_t length) {
        const int32_t at = position();
        const uint32_t total = size();
        const uint32_t left =
            at >= 0 && static_cast<uint32_t>(at) < total ? total - static_cast<uint32_t>(at) : 0;
        const uint32_t count = length < left ? length : left;
        if (count != 0) read(buffer, count);
        return count;
    }
    // Both seeks return the position before the call.
    virtual int32_t seek_to(int32_t offset) = 0;
    virtual int32_t seek_by(int32_t distance) = 0;
};

class abstract_writer {
public:
    virtual ~abstract_writer() = default;
    virtual uint32_t size() = 0;
    virtual int32_t position() = 0;
    // Returns the number of bytes written.
    virtual uint32_t write(const void* data, uint32_t length) = 0;
};

} // namespace stx
