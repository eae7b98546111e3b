// The generated maps the map benchmarks load, written as MapBin members into memory: rolling hills, a
// lake in the low ground and four painted splatter layers with partial weights at every vertex; or a
// new map as it is made, flat, dry and unpainted (the member of a few kilobytes once compressed).
#pragma once

#include "map/g_ai_map.h"

#include <cstdint>
#include <memory>
#include <vector>

GMapContext BenchMapContext();
enum class BenchTerrain { hills, flat };
std::vector<uint8_t> MakeBenchMapBin(uint32_t side, BenchTerrain terrain = BenchTerrain::hills);
std::shared_ptr<GAIMap> LoadBenchMap(const std::vector<uint8_t>& bytes);
