// The BMP writer.
#include "stx/bitmap.h"

#include "stx/exceptions.h"

#include <cstring>

namespace stx::image {

namespace {

constexpr uint32_t headersSize = 54;

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bits per pixel, chosen by the image's type; 0 for types a bitmap cannot hold.
uint16_t bits_per_pixel(const abstract_image_readable& image) {
    if (dynamic_cast<const image_R8G8B8A8*>(&image)) return 32;
    if (dynamic_cast<const image_R8G8B8*>(&image)) return 24;
    if (dynamic_cast<const image_B5G5R5A1*>(&image)) return 16;
    return 0;
}

} // namespace

void write_bitmap(const std::shared_ptr<abstract_image_readable>& image,
                  const std::shared_ptr<abstract_writer>& out) {
    const uint16_t bits = image ? bits_per_pixel(*image) : 0;
    if (bits == 0) throw critical_exception() << "image type incompatable with bitmap format";
    // A file that could not be opened arrives as an empty writer: nothing to write to.
    if (!out) return;
    const uint32_t pitch = image->pitch();
    const uint32_t width = pitch / (bits / 8);
    const uint32_t height = pitch == 0 ? 0 : image->data_size() / pitch;

    uint8_t fileHeader[14] = {'B', 'M'};
    put32(fileHeader + 2, pitch * height + headersSize);
    put32(fileHeader + 10, headersSize);
    uint8_t infoHeader[40] = {};
    put32(infoHeader, 40);
    put32(infoHeader + 4, width);
    put32(infoHeader + 8, height);
    put16(infoHeader + 12, 1);
    put16(infoHeader + 14, bits);
    out->write(fileHeader, sizeof fileHeader);
    out->write(infoHeader, sizeof infoHeader);
    for (uint32_t row = height; row-- > 0;)
        out->write(image->data() + static_cast<uint64_t>(row) * pitch, pitch);
}

} // namespace stx::image
