// GAIMap: reading a map from its MapBin member and writing that member.
#include "map/g_ai_map.h"

#include "base/engine_log.h"
#include "map/map_bin.h"
#include "stx/abstract_stream.h"

#include <bit>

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

void GAIMap::ReadGrids(stx::abstract_reader& reader) {
    if (vertexCount_ == 0) return;
    reader.read(elevation_.data(), vertexCount_ * sizeof(int16_t));
    reader.read(splatter_.data(), vertexCount_ * SplatterLayerCount);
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
