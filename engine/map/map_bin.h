// The MapBin member's layout and its checked header reader.
#pragma once

#include <cstdint>
#include <string>

namespace stx {
class abstract_reader;
}

// Bytes per grid vertex after the header: elevation (2), 16 splatter weights, the water record (12).
constexpr uint64_t MapBinBytesPerVertex = 2 + 16 + 12;

// "MapBin" + index + ".map".
std::string MapBinMemberName(uint32_t mapIndex);

// The header of a MapBin member whose body was found to hold exactly the grids of its size.
struct MapBinHeader {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Reads the name and the size and checks, before anything is allocated, that the name fits in the
// member, that each side is 16 to 1008 cells and a multiple of 16, and that exactly the grids of that
// size follow. Any fault throws critical_exception naming the member and what is wrong; the reader is
// then somewhere inside the header.
MapBinHeader ReadMapBinHeader(stx::abstract_reader& reader, const std::string& memberName);
