// The BMP writer.
#include "stx/bitmap.h"

#include "stx/exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// One row as a bitmap stores it: red and blue swapped for the byte-per-channel layouts (bitmaps keep
// blue first), 16-bit pixels as they are (blue already sits in the low bits), zeros up to the
// padded length.
void bitmap_row(const uint8_t* source, uint32_t pixels, uint16_t bits, std::vector<uint8_t>& row) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    const uint32_t bytes = bits / 8;
    if (bits == 16) {
        std::memcpy(row.data(), source, size_t{pixels} * bytes);
        return;
    }
    for (uint32_t x = 0; x < pixels; ++x) {
        const uint8_t* in = source + size_t{x} * bytes;
        uint8_t* out = row.data() + size_t{x} * bytes;
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (bytes == 4) out[3] = in[3];
    }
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
    // Rows in the file are padded to whole 32-bit words, as every reader expects.
    const uint32_t rowBytes = (pitch + 3) & ~3u;

    uint8_t fileHeader[14] = {'B', 'M'};
    put32(fileHeader + 2, rowBytes * height + headersSize);
    put32(fileHeader + 10, headersSize);
    uint8_t infoHeader[40] = {};
    put32(infoHeader, 40);
    put32(infoHeader + 4, width);
    put32(infoHeader + 8, height);
    put16(infoHeader + 12, 1);
    put16(infoHeader + 14, bits);
    put32(infoHeader + 20, rowBytes * height);
    out->write(fileHeader, sizeof fileHeader);
    out->write(infoHeader, sizeof infoHeader);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = height; y-- > 0;) {
        bitmap_row(image->data() + static_cast<uint64_t>(y) * pitch, width, bits, row);
        out->write(row.data(), rowBytes);
    }
}

} // namespace stx::image
