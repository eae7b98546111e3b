// GAIMap: reading a map from its MapBin member and writing that member.
#include "map/g_ai_map.h"

#include "base/engine_log.h"
#include "map/map_bin.h"
#include "stx/abstract_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

// The member is little-endian and the grids are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little, "MapBin grids are copied byte for byte");

std::shared_ptr<GAIMap> GAIMap::CreateFromStream(const GMapContext& context, uint32_t index,
                                                 std::shared_ptr<stx::abstract_reader> reader) {
    MapBinHeader header = ReadMapBinHeader(*reader, MapBinMemberName(index));
    std::shared_ptr<GAIMap> map(
        new GAIMap(context, index, std::move(header.name), header.width, header.height, GridsOnly{}));
    map->ReadGrids(*reader);
    reader.reset();
    map->RebuildTerrainBlocks(0, 0, static_cast<int32_t>(map->width_), static_cast<int32_t>(map->height_));
    engine_log << "Map \"" << map->name_ << "\" Loaded" << std::endl;
    return map;
}

namespace {

// Reads the bytes into a grid that is still all zero, through a small buffer, and writes only the
// pieces holding a non-zero byte: the pages of an unpainted or flat grid are never touched and cost no
// memory (see stx::big_allocator). Returns the offset of the first and the end of the last piece
// written; first == end when none was.
std::pair<size_t, size_t> ReadIntoZeroGrid(stx::abstract_reader& reader, void* grid, size_t bytes) {
    constexpr size_t piece = 64 * 1024;
    std::vector<uint8_t> buffer(std::min(bytes, piece));
    uint8_t* to = static_cast<uint8_t*>(grid);
    size_t first = bytes, end = 0;
    for (size_t done = 0; done < bytes;) {
        const size_t length = std::min(bytes - done, piece);
        reader.read(buffer.data(), static_cast<uint32_t>(length));
        if (std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length),
                        [](uint8_t byte) { return byte != 0; })) {
            std::memcpy(to + done, buffer.data(), length);
            first = std::min(first, done);
            end = done + length;
        }
        done += length;
    }
    return {std::min(first, end), end};
}

} // namespace

void GAIMap::ReadGrids(stx::abstract_reader& reader) {
    if (vertexCount_ == 0) return;
    ReadIntoZeroGrid(reader, elevation_.data(), vertexCount_ * sizeof(int16_t));
    const auto [first, end] = ReadIntoZeroGrid(reader, splatter_.data(), size_t{vertexCount_} * SplatterLayerCount);
    // Every layer a written piece reaches into may hold a weight.
    for (size_t layer = first / vertexCount_; first < end && layer <= (end - 1) / vertexCount_; ++layer)
        paintedLayers_ |= 1u << layer;
    reader.read(water_.data(), vertexCount_ * sizeof(GWaterRecord));
}

void GAIMap::WriteBinary(std::shared_ptr<stx::abstract_writer> writer) const {
    const uint32_t nameLength = static_cast<uint32_t>(name_.size());
    writer->write(&nameLength, 4);
    if (nameLength) writer->write(name_.data(), nameLength);
    writer->write(&width_, 4);
    writer->write(&height_, 4);
    if (vertexCount_) {
        writer->write(elevation_.data(), vertexCount_ * sizeof(int16_t));
        writer->write(splatter_.data(), vertexCount_ * SplatterLayerCount);
        writer->write(water_.data(), vertexCount_ * sizeof(GWaterRecord));
    }
    writer.reset();
}
