// Pixel conversions and the packed image formats.
#include "stx/image.h"

#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace stx::image {

namespace {

// Converts between float channels and packed bytes and settles what happens to coordinates outside
// an image. Reads go from get_rgb or get_rgba through read, which brings the coordinates inside
// and hands the pixel's bytes to Pixel::decode. Writes end in set_rgba, which drops outside
// coordinates and calls Pixel::encode. The intensity methods build on get_rgb and set_rgb, so they
// do not depend on the pixel layout.
float clamp_unit(float channel) {
    return std::clamp(channel, 0.0f, 1.0f);
}

// (channel × scale + 0.5) truncated; NaN stores 0.
uint32_t quantise(float channel, float scale) {
    return saturate_cast<uint32_t>(clamp_unit(channel) * scale + 0.5f);
}

// The size must not be 0, which read checks first. The arithmetic is 64-bit because an int32_t
// mixed with a uint32_t would turn a negative coordinate into a large unsigned one. With size 4,
// -1 wraps to ((-1 % 4) + 4) % 4 = 3 and clamps to 0.
uint32_t wrap_or_clamp(int32_t coordinate, uint32_t size, bool wrap) {
    const int64_t extent = size;
    if (wrap) return static_cast<uint32_t>(((coordinate % extent) + extent) % extent);
    return static_cast<uint32_t>(std::clamp<int64_t>(coordinate, 0, extent - 1));
}

} // namespace

void abstract_image_readable::intensity(int32_t x, int32_t y, bool wrap, float& out) const {
    math::vector3<float> rgb;
    get_rgb(x, y, wrap, rgb);
    out = math::length(rgb);
}

void abstract_image_writable::set_intensity(uint32_t x, uint32_t y, float value) {
    const float v = clamp_unit(value);
    // A grey g has the length sqrt(3g²), so this g makes intensity read v back, up to rounding in
    // storage. For v = 1 it is about 0.577, stored as 147 in 8 bits.
    const float grey = std::sqrt(v * v / 3.0f);
    const float rgb[3] = {grey, grey, grey};
    set_rgb(x, y, rgb);
}

void rgba8_pixel::encode(const float rgba[4], uint8_t* out) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(quantise(rgba[i], 255.0f));
}

void rgba8_pixel::decode(const uint8_t* in, float rgba[4]) {
    for (int i = 0; i < 4; ++i)
        rgba[i] = in[i] / 255.0f;
}

void rgb8_pixel::encode(const float rgba[4], uint8_t* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(quantise(rgba[i], 255.0f));
}

void rgb8_pixel::decode(const uint8_t* in, float rgba[4]) {
    for (int i = 0; i < 3; ++i)
        rgba[i] = in[i] / 255.0f;
    rgba[3] = 1.0f;
}

// Opaque red gives 31 << 10 | 1 << 15 = 0xFC00, stored low byte first as 00 FC whatever the host's
// byte order. Alpha keeps one bit: 0.5 becomes 1, 0.4 becomes 0.
void bgr5a1_pixel::encode(const float rgba[4], uint8_t* out) {
    const uint32_t word = quantise(rgba[2], 31.0f) | quantise(rgba[1], 31.0f) << 5 |
                          quantise(rgba[0], 31.0f) << 10 | quantise(rgba[3], 1.0f) << 15;
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
}

void bgr5a1_pixel::decode(const uint8_t* in, float rgba[4]) {
    const uint32_t word = in[0] | in[1] << 8;
    rgba[0] = ((word >> 10) & 31) / 31.0f;
    rgba[1] = ((word >> 5) & 31) / 31.0f;
    rgba[2] = (word & 31) / 31.0f;
    rgba[3] = static_cast<float>(word >> 15);
}

template <class Pixel>
packed_image<Pixel>::packed_image(uint32_t width, uint32_t height) : width_(width), height_(height) {
    const uint64_t size = static_cast<uint64_t>(width) * height * Pixel::bytes;
    if (size > 0xFFFFFFFFull) throw std::bad_alloc();
    pixels_ = std::make_unique<uint8_t[]>(size);
}

template <class Pixel> void packed_image<Pixel>::read(int32_t x, int32_t y, bool wrap, float rgba[4]) const {
    if (width_ == 0 || height_ == 0) {
        std::fill(rgba, rgba + 4, 0.0f);
        return;
    }
    const uint64_t index =
        static_cast<uint64_t>(wrap_or_clamp(y, height_, wrap)) * width_ + wrap_or_clamp(x, width_, wrap);
    Pixel::decode(pixels_.get() + index * Pixel::bytes, rgba);
}

template <class Pixel>
void packed_image<Pixel>::get_rgb(int32_t x, int32_t y, bool wrap, math::vector3<float>& out) const {
    float rgba[4];
    read(x, y, wrap, rgba);
    out = {rgba[0], rgba[1], rgba[2]};
}

template <class Pixel>
void packed_image<Pixel>::get_rgba(int32_t x, int32_t y, bool wrap, math::vector4<float>& out) const {
    float rgba[4];
    read(x, y, wrap, rgba);
    out = {rgba[0], rgba[1], rgba[2], rgba[3]};
}

template <class Pixel> void packed_image<Pixel>::set_rgb(uint32_t x, uint32_t y, const float rgb[3]) {
    // Setting only the colour also makes the pixel opaque, whatever alpha it had.
    const float rgba[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    set_rgba(x, y, rgba);
}

template <class Pixel> void packed_image<Pixel>::set_rgba(uint32_t x, uint32_t y, const float rgba[4]) {
    if (x >= width_ || y >= height_) return;
    Pixel::encode(rgba, pixels_.get() + (static_cast<uint64_t>(y) * width_ + x) * Pixel::bytes);
}

// The member templates are defined only in this source file and the header declares these
// instances extern, so a new pixel layout needs a line in both places.
template class packed_image<rgba8_pixel>;
template class packed_image<rgb8_pixel>;
template class packed_image<bgr5a1_pixel>;

} // namespace stx::image
