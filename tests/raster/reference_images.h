// Small reference pictures kept beside the tests as binary PPM files, and the comparison of a rendered
// surface with one. QM_UPDATE_REFERENCES=1 writes the rendered picture instead (to make a new one).
#pragma once

#include "d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// Compares a rendered surface with a stored picture, both held as tightly packed rows of three
// bytes per pixel, top row first. MatchesReference converts the surface, loads the file of the
// given name and walks the two buffers side by side. In update mode it writes the rendered picture
// and compares nothing.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline RgbImage SurfaceImage(const IDirect3DSurface9& surface) {
    RgbImage image{static_cast<int>(surface.Desc().Width), static_cast<int>(surface.Desc().Height), {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // A D3DCOLOR is laid out as alpha, red, green, blue from the top byte down, so
            // 0xFF102030 becomes 0x10, 0x20, 0x30. Alpha is dropped and never compared.
            const D3DCOLOR c = surface.ColorAt(static_cast<UINT>(x), static_cast<UINT>(y));
            image.rgb.insert(image.rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                               static_cast<uint8_t>(c)});
        }
    return image;
}

inline std::string ReferencePath(const std::string& name) {
    return std::string(QM_SOURCE_DIR) + "/tests/raster/reference/" + name + ".ppm";
}

inline void WritePpm(const std::string& path, const RgbImage& image) {
    // Binary mode matters on Windows, where text mode would turn each pixel byte of value 10 into
    // two bytes.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
}

inline bool ReadPpm(const std::string& path, RgbImage& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" || maximum != 255) return false;
    // Exactly one whitespace byte separates the header from the pixels. Without this read, all
    // channels would be shifted by one.
    in.get();
    // The cast makes the whole product a size_t calculation.
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // A file with too few pixel bytes fails the read and returns false; extra bytes after them are
    // ignored.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(image.rgb.data()),
                                     static_cast<std::streamsize>(image.rgb.size())));
}

// Every channel of every pixel within tolerance of the reference; the failure names the first pixel off.
inline ::testing::AssertionResult MatchesReference(const IDirect3DSurface9& surface, const std::string& name,
                                                   int tolerance = 0) {
    const RgbImage rendered = SurfaceImage(surface);
    if (const char* update = std::getenv("QM_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        WritePpm(ReferencePath(name), rendered);
        return ::testing::AssertionSuccess();
    }
    RgbImage reference;
    if (!ReadPpm(ReferencePath(name), reference))
        return ::testing::AssertionFailure() << "no reference picture " << ReferencePath(name);
    // Equal sizes mean equal buffer lengths, which the shared index in the loop below relies on.
    if (reference.width != rendered.width || reference.height != rendered.height)
        return ::testing::AssertionFailure() << name << ": size differs";
    // A difference equal to the tolerance still passes. In a picture 4 pixels wide, byte 17 is
    // pixel 5, at (1, 1), channel 2, which is blue.
    for (size_t i = 0; i < rendered.rgb.size(); ++i)
        if (std::abs(int{rendered.rgb[i]} - int{reference.rgb[i]}) > tolerance) {
            const size_t pixel = i / 3;
            return ::testing::AssertionFailure()
                   << name << ": pixel (" << pixel % rendered.width << ", " << pixel / rendered.width << ") channel "
                   << i % 3 << " is " << int{rendered.rgb[i]} << ", reference " << int{reference.rgb[i]};
        }
    return ::testing::AssertionSuccess();
}

} // namespace test
