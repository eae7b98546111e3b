// An array of elements held by shared ownership together with its element count.
#pragma once

#include <cstdint>
#include <memory>

namespace stx {

template <class T> class shared_array {
public:
    shared_array() = default;
    // Value-initialised elements.
    explicit shared_array(uint32_t count) : elements_(std::make_shared<T[]>(count)), count_(count) {}

    T* data() const { return elements_.get(); }
    uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](uint32_t i) const { return elements_[i]; }
    T* begin() const { return data(); }
    T* end() const { return data() + count_; }

private:
    std::shared_ptr<T[]> elements_;
    uint32_t count_ = 0;
};

} // namespace stx
