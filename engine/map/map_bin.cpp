// The MapBin header reader: every size in the member is checked against its bytes before it is used.
#include "map/map_bin.h"

#include "map/map_units.h"
#include "stx/abstract_stream.h"
#include "stx/exceptions.h"

namespace {

// Reads a MapBin member's name, width and height in stored order and proves that the rest of the
// member has exactly the size those two sides call for. Each read goes through NeedBytes, which
// compares the wanted count with what BytesLeft reports and throws before the reader moves. The
// grids themselves are not read, so on success the reader stands at their first byte.
uint64_t BytesLeft(stx::abstract_reader& reader) {
    const int64_t position = reader.position(), size = reader.size();
    // A position at or past the end counts as nothing left, so the unsigned result cannot wrap to
    // a huge number.
    return position >= 0 && position < size ? static_cast<uint64_t>(size - position) : 0;
}

void NeedBytes(stx::abstract_reader& reader, const std::string& memberName, const char* what,
               uint64_t count) {
    const uint64_t left = BytesLeft(reader);
    if (count > left)
        throw stx::critical_exception() << "\"" << memberName << "\" is truncated: " << what << " needs "
                                        << count << " bytes, " << left << " are left";
}

uint32_t ReadU32(stx::abstract_reader& reader, const std::string& memberName, const char* what) {
    NeedBytes(reader, memberName, what, 4);
    uint32_t value = 0;
    reader.read(&value, 4);
    return value;
}

void CheckSide(const std::string& memberName, const char* side, uint32_t cells) {
    // The first test that matches names the fault: 0 is reported as below 16, and 1000 as not a
    // multiple of 16. The largest side that passes is 1008.
    const char* fault = cells < BlockCells        ? "is below 16 cells"
                        : cells % BlockCells != 0 ? "is not a multiple of 16"
                        : cells > MaxMapCells     ? "is above 1008 cells"
                                                  : nullptr;
    if (fault)
        throw stx::critical_exception()
            << "\"" << memberName << "\": " << side << " " << cells << " " << fault;
}

} // namespace

std::string MapBinMemberName(uint32_t mapIndex) {
    return "MapBin" + std::to_string(mapIndex) + ".map";
}

MapBinHeader ReadMapBinHeader(stx::abstract_reader& reader, const std::string& memberName) {
    MapBinHeader header;
    const uint32_t nameLength = ReadU32(reader, memberName, "the name length");
    // Checked before the resize, so a damaged length cannot ask for up to 4 GB of memory.
    NeedBytes(reader, memberName, "the name", nameLength);
    header.name.resize(nameLength);
    if (nameLength) reader.read(header.name.data(), nameLength);
    header.width = ReadU32(reader, memberName, "the width");
    header.height = ReadU32(reader, memberName, "the height");
    CheckSide(memberName, "width", header.width);
    CheckSide(memberName, "height", header.height);
    // A side of n cells has n + 1 vertices: 16 x 16 cells need 17 x 17 x 30 = 8670 bytes.
    const uint64_t gridBytes =
        (uint64_t{header.width} + 1) * (uint64_t{header.height} + 1) * MapBinBytesPerVertex;
    NeedBytes(reader, memberName, "the grid data", gridBytes);
    // NeedBytes has just shown that at least gridBytes are left, so the subtraction cannot go
    // below zero.
    if (const uint64_t extra = BytesLeft(reader) - gridBytes)
        throw stx::critical_exception()
            << "\"" << memberName << "\" has " << extra << " bytes after its water records";
    return header;
}
