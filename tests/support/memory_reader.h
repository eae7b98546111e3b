// A reader over bytes it owns, standing for a disk file or a pack-archive member in tests.
#pragma once

#include "stx/abstract_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace test {

// Seeks are clamped to the bytes; a read past the end throws as every reader does.
class MemoryReader : public stx::abstract_reader {
public:
    explicit MemoryReader(std::string bytes, uint64_t stamp = 0) : bytes_(std::move(bytes)), stamp_(stamp) {}
    uint32_t size() override { return static_cast<uint32_t>(bytes_.size()); }
    int32_t position() override { return static_cast<int32_t>(position_); }
    uint64_t time_stamp() override { return stamp_; }
    void read(void* buffer, uint32_t length) override {
        if (length > bytes_.size() - position_) throw past_end_exception{};
        std::memcpy(buffer, bytes_.data() + position_, length);
        position_ += length;
    }
    int32_t seek_to(int32_t offset) override {
        const int32_t before = position();
        position_ = std::min<size_t>(static_cast<size_t>(std::max(offset, 0)), bytes_.size());
        return before;
    }
    int32_t seek_by(int32_t distance) override { return seek_to(position() + distance); }

private:
    std::string bytes_;
    uint64_t stamp_;
    size_t position_ = 0;
};

} // namespace test
