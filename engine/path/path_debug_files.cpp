// Debug images and link lists of a path map, written through the utility library's bitmap writer.
#include "path_debug_files.h"

#include "cpathmap.h"
#include "stx/bitmap.h"
#include "stx/file.h"
#include "stx/image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

using colour = std::array<float, 3>;

// Label 0 black; the others, ascending, from red through green towards blue. One table for both
// levels, so a label has one colour in both images.
std::map<uint16_t, colour> label_colours(const cpathmap& map) {
    // The set drops duplicates and sorts the labels, so a label's place in the colour range
    // depends only on which labels the two size-class-1 grids hold, not on where they lie.
    std::set<uint16_t> labels;
    for (int32_t level = 0; level < 2; ++level) {
        const cpathmap_label_grid& grid = map.areas().label_grid(level, 1);
        for (int32_t y = 0; y < map.height(); ++y)
            for (int32_t x = 0; x < map.width(); ++x)
                labels.insert(grid.get(x, y));
    }
    // Label 0 has its fixed black entry below; left in the set it would take the first place of
    // the range and be recoloured red.
    labels.erase(0);
    std::map<uint16_t, colour> colours{{0, {0.0f, 0.0f, 0.0f}}};
    const int32_t count = static_cast<int32_t>(labels.size());
    // Rounded down: with 5 labels half is 2, so the first two get t = 0 and 1/2 (red to green) and
    // the other three t = 0, 1/3 and 2/3 (green towards blue). With a single label half is 0, the
    // first branch is never entered and nothing is divided by zero.
    const int32_t half = count / 2;
    int32_t i = 0;
    for (uint16_t label : labels) {
        if (i < half) {
            const float t = static_cast<float>(i) / static_cast<float>(half);
            colours[label] = {1.0f - t, t, 0.0f};
        } else {
            const float t = static_cast<float>(i - half) / static_cast<float>(count - half);
            colours[label] = {0.0f, 1.0f - t, t};
        }
        ++i;
    }
    return colours;
}

uint32_t channel_byte(float c) {
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
    // clamp keeps the result within 0..255, so the shifted channels in colour_number cannot
    // overlap.
    return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// R + G * 256 + B * 65536 of the colour bytes; 0 for a label no cell holds any more.
uint32_t colour_number(const std::map<uint16_t, colour>& colours, uint16_t label) {
    const auto found = colours.find(label);
    if (found == colours.end()) return 0;
    const colour& c = found->second;
    // The colour (0.5, 0.5, 0) becomes 0x80 | 0x80 << 8 = 0x8080.
    return channel_byte(c[0]) | channel_byte(c[1]) << 8 | channel_byte(c[2]) << 16;
}

void write_text(const std::shared_ptr<stx::abstract_writer>& out, const std::string& text) {
    out->write(text.data(), static_cast<uint32_t>(text.size()));
}

// Lower case, without prefix or leading zeros, so black prints as "0"; at most 8 digits and the
// terminator go into the buffer.
std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
}

} // namespace

void write_path_bitmap(const std::string& path, int32_t width, int32_t height,
                       const std::vector<uint32_t>& pixels) {
    // The signs are tested before the casts, which would turn a negative side into a huge size_t,
    // and the product is formed in size_t so that it does not overflow int32_t.
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    auto image = std::make_shared<stx::image::image_R8G8B8A8>(static_cast<uint32_t>(width),
                                                              static_cast<uint32_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        // Splitting by shifts puts red first in memory whatever the byte order of the machine;
        // copying the whole word would not.
        const uint8_t bytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                  static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 24)};
        std::memcpy(image->pixels() + i * 4, bytes, 4);
    }
    stx::image::write_bitmap(image, stx::file::open_writer(path));
}

void write_area_debug_files(int32_t level, const cpathmap& map) {
    if (level != 0 && level != 1) return;
    const std::map<uint16_t, colour> colours = label_colours(map);
    auto image = std::make_shared<stx::image::image_R8G8B8A8>(static_cast<uint32_t>(map.width()),
                                                              static_cast<uint32_t>(map.height()));
    const cpathmap_label_grid& labels = map.areas().label_grid(level, 1);
    for (int32_t y = 0; y < map.height(); ++y)
        for (int32_t x = 0; x < map.width(); ++x)
            image->set_rgb(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                           colours.at(labels.get(x, y)).data());
    const std::string base = "area_level_" + std::to_string(level) + "_size_1";
    stx::image::write_bitmap(image, stx::file::open_writer(base + ".bmp"));

    const std::shared_ptr<stx::abstract_writer> text = stx::file::open_writer(base + ".txt");
    // The image is already handed over by now, so a text file that cannot be opened costs only the
    // link list.
    if (!text) return;
    // The links are asked for by size class alone, so the text files of both levels receive the
    // same list.
    for (const auto& [key, chain] : map.areas().links(1)) {
        // The key holds the source label above the low 16 bits and the target in them: 0x00030007
        // is a link from 3 to 7. Its line gives both colours and the chain's length, all in hex.
        const uint16_t from = static_cast<uint16_t>(key >> 16), to = static_cast<uint16_t>(key & 0xffff);
        write_text(text, hex(colour_number(colours, from)) + " " + hex(colour_number(colours, to)) + " " +
                             hex(static_cast<uint32_t>(chain.size())) + "\n");
    }
}

void write_path_map_debug_files(const cpathmap& map) {
    map.grid(0).write_wavefront_bmp(write_path_bitmap);
    write_area_debug_files(0, map);
    write_area_debug_files(1, map);
}
