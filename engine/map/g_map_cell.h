// GMapCell: one 512 x 512-unit object cell of a map (one per terrain block).
#pragma once

#include <cstdint>

// So far the cell knows its fog section; the object lists and bounds join it with the object grid.
struct GMapCell {
    uint32_t fogSectionIndex = 0;
};
