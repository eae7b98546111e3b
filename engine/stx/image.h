// In-memory images drawn pixel by pixel, with channels read and written as floats from 0 to 1.
#pragma once

#include "stx/math_vector.h"

#include <cstdint>
#include <memory>

namespace stx::image {

class abstract_image_readable {
public:
    virtual ~abstract_image_readable() = default;
    virtual uint32_t format() const = 0;
    // Bytes per row.
    virtual uint32_t pitch() const = 0;
    // The length of the colour vector, sqrt(r² + g² + b²).
    virtual void intensity(int32_t x, int32_t y, bool wrap, float& out) const;
    // wrap makes coordinates wrap around the edges (negative ones too); otherwise they are clamped.
    virtual void get_rgb(int32_t x, int32_t y, bool wrap, math::vector3<float>& out) const = 0;
    virtual void get_rgba(int32_t x, int32_t y, bool wrap, math::vector4<float>& out) const = 0;
    virtual const uint8_t* data() const = 0;
    virtual uint32_t data_size() const = 0;
};

class abstract_image_writable : public abstract_image_readable {
public:
    // The grey whose intensity is value, clamped to [0, 1].
    virtual void set_intensity(uint32_t x, uint32_t y, float value);
    // Coordinates outside the image change nothing; channels are clamped to [0, 1].
    virtual void set_rgb(uint32_t x, uint32_t y, const float rgb[3]) = 0;
    virtual void set_rgba(uint32_t x, uint32_t y, const float rgba[4]) = 0;
};

// A pixel layout: its bytes, its format code and its conversion from and to float channels.
struct rgba8_pixel {
    static constexpr uint32_t bytes = 4;
    static constexpr uint32_t format = 28; // 8-bit red, green, blue, alpha, unsigned normalised
    static void encode(const float rgba[4], uint8_t* out);
    static void decode(const uint8_t* in, float rgba[4]);
};

struct rgb8_pixel {
    static constexpr uint32_t bytes = 3;
    static constexpr uint32_t format = 20; // 8-bit red, green, blue
    static void encode(const float rgba[4], uint8_t* out);
    static void decode(const uint8_t* in, float rgba[4]);
};

struct bgr5a1_pixel {
    static constexpr uint32_t bytes = 2;
    static constexpr uint32_t format = 86; // 5 bits blue, green, red (from the low bit up), 1 alpha
    static void encode(const float rgba[4], uint8_t* out);
    static void decode(const uint8_t* in, float rgba[4]);
};

// Pixels row by row from the top row, each row from the left, without padding. An image without
// pixels reads as transparent black.
template <class Pixel> class packed_image : public abstract_image_writable {
public:
    // Zero-filled; a size above 4 GiB fails the allocation with std::bad_alloc.
    packed_image(uint32_t width, uint32_t height);

    uint32_t format() const override { return Pixel::format; }
    uint32_t pitch() const override { return width_ * Pixel::bytes; }
    void get_rgb(int32_t x, int32_t y, bool wrap, math::vector3<float>& out) const override;
    void get_rgba(int32_t x, int32_t y, bool wrap, math::vector4<float>& out) const override;
    const uint8_t* data() const override { return pixels_.get(); }
    uint32_t data_size() const override { return pitch() * height_; }
    void set_rgb(uint32_t x, uint32_t y, const float rgb[3]) override;
    void set_rgba(uint32_t x, uint32_t y, const float rgba[4]) override;

    uint8_t* pixels() { return pixels_.get(); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    void read(int32_t x, int32_t y, bool wrap, float rgba[4]) const;

    uint32_t width_;
    uint32_t height_;
    std::unique_ptr<uint8_t[]> pixels_;
};

// In memory a pixel is red, green, blue, alpha: a 32-bit word with red in its lowest byte.
class image_R8G8B8A8 final : public packed_image<rgba8_pixel> {
public:
    using packed_image::packed_image;
};

class image_R8G8B8 final : public packed_image<rgb8_pixel> {
public:
    using packed_image::packed_image;
};

class image_B5G5R5A1 final : public packed_image<bgr5a1_pixel> {
public:
    using packed_image::packed_image;
};

extern template class packed_image<rgba8_pixel>;
extern template class packed_image<rgb8_pixel>;
extern template class packed_image<bgr5a1_pixel>;

} // namespace stx::image
