// Map memory benchmark: for each map size, a child process loads the generated map's MapBin member,
// builds its whole path map as a scenario load does, and reports its peak memory beside the bytes each
// part of the map holds (element count or capacity times element size, from the structures themselves).
#include "base/engine_settings.h"
#include "bench_map_bin.h"
#include "map/g_map_cell.h"
#include "path/gpathmap.h"
#include "raster/g_vertex_buffer.h"
#include "support/bench_engine.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double MiB = 1024.0 * 1024.0;

// A field of /proc/self/status in bytes (the kernel gives kB).
uint64_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    const size_t length = std::strlen(key);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, key) == 0) return std::stoull(line.substr(length)) * 1024;
    return 0;
}

// Bytes of the process's private anonymous memory whose pages are mapped: written, or only read. A
// page only read is mapped to the kernel's shared zero page and is not counted as resident, but a
// kernel that gives every read fault a page of its own (as some virtual machines' do) holds it: this
// is the resident size there.
uint64_t TouchedAnonymousBytes() {
    std::ifstream maps("/proc/self/maps");
    const long page = sysconf(_SC_PAGESIZE);
    uint64_t pages = 0;
    std::vector<unsigned char> present;
    for (std::string line; std::getline(maps, line);) {
        unsigned long from = 0, to = 0, offset = 0, inode = 0;
        char permissions[8] = {}, device[16] = {};
        int pathStart = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %n", &from, &to, permissions, &offset, device,
                        &inode, &pathStart) < 6)
            continue;
        const std::string path = pathStart > 0 ? line.substr(static_cast<size_t>(pathStart)) : "";
        if (std::strcmp(permissions, "rw-p") != 0 || inode != 0 || (!path.empty() && path != "[heap]"))
            continue;
        present.assign((to - from + page - 1) / page, 0);
        if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) continue;
        for (unsigned char flags : present)
            pages += flags & 1;
    }
    return pages * static_cast<uint64_t>(page);
}

// User and kernel time of every thread of the process, so the figure holds under a loaded machine.
uint64_t ProcessorMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micro = [](const timeval& t) { return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_usec); };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

// The one row given in milliseconds, not bytes.
constexpr const char* ProcessorTimeRow = "processor time of the path map build (ms)";

struct Part {
    const char* name;
    uint64_t bytes;
};

uint64_t LabelGridBytes(const cpathmap_label_grid& labels) {
    const uint64_t blocks = uint64_t(labels.blocks_across()) * labels.blocks_down();
    uint64_t made = 0;
    for (int32_t by = 0; by < labels.blocks_down(); ++by)
        for (int32_t bx = 0; bx < labels.blocks_across(); ++bx)
            made += labels.block(bx, by) != nullptr;
    // The summary table always; the block pointers once any block exists.
    return blocks * sizeof(uint32_t) + (made ? blocks * sizeof(void*) : 0) + made * 256 * sizeof(uint16_t);
}

// The heap block of a list that ever held an element: its size, its capacity and the elements.
template <class T> uint64_t ListBytes(const compact_vector<T>& list) {
    return list.capacity() ? 2 * sizeof(uint32_t) + list.capacity() * sizeof(T) : 0;
}

uint64_t PortalBytes(const cpathmap_portals& portals, int32_t sizeClass) {
    const int32_t across = portals.blocks_across(), down = portals.blocks_down();
    if (across < 2) return 0;
    // A class without any portal write answers every block with one shared empty block.
    if (portals.block(sizeClass, 0, 0) == portals.block(sizeClass, 1, 0)) return 0;
    uint64_t bytes = uint64_t(across) * down * sizeof(cpathmap_portals::cmacro_block);
    for (int32_t by = 0; by < down; ++by)
        for (int32_t bx = 0; bx < across; ++bx)
            for (const auto& list : portals.block(sizeClass, bx, by)->lists) {
                bytes += ListBytes(list);
                for (const auto& portal : list)
                    bytes += sizeof(*portal) + ListBytes(portal->links[0]) + ListBytes(portal->links[1]);
            }
    return bytes;
}

std::vector<Part> Split(GAIMap& map) {
    std::vector<Part> parts;
    const uint64_t vertices = map.VertexCount();
    parts.push_back({"terrain: elevation", map.Elevations().capacity() * sizeof(int16_t)});
    parts.push_back({"terrain: splatter", vertices * SplatterLayerCount});
    parts.push_back({"terrain: water", map.WaterRecords().capacity() * sizeof(GWaterRecord)});
    parts.push_back({"terrain: block corners", map.BlockCornerHeights().capacity() * sizeof(float)});
    // Made when the map is first drawn; the measured run draws nothing.
    parts.push_back({"render: vertex buffer",
                     map.HasTerrainVertexBuffer() ? map.TerrainVertexBuffer().allocatedSize : 0});
    uint64_t sections = 0;
    for (uint32_t copy = 0; copy < 2; ++copy)
        sections += uint64_t(map.TerrainSections(copy).Across()) * map.TerrainSections(copy).Down() *
                    sizeof(GFXTerrainSection);
    parts.push_back({"render: section records (2 copies)", sections});

    const gpathmap& path = *map.PathMap();
    const uint64_t cells = uint64_t(path.width()) * path.height();
    for (int32_t level = 0; level < 2; ++level) {
        parts.push_back({level ? "path level 1: grid" : "path level 0: grid", cells});
        uint64_t labels = 0;
        for (int32_t sizeClass = 1; sizeClass <= path_size_class_count; ++sizeClass)
            labels += LabelGridBytes(path.areas().label_grid(level, sizeClass));
        parts.push_back({level ? "path level 1: area labels" : "path level 0: area labels", labels});
    }
    uint64_t portals = 0;
    for (int32_t sizeClass = 1; sizeClass <= path_size_class_count; ++sizeClass)
        portals += PortalBytes(path.portals(), sizeClass);
    parts.push_back({"path: portals (both levels)", portals});
    parts.push_back(
        {"path: lift and teleporter bits", (path_size_class_count + 1) * ((cells + 63) / 64 * 8)});
    parts.push_back(
        {"path: walk-mesh blocks", uint64_t(path.block_count()) * sizeof(gpathmap::cmacro_block)});

    uint64_t fog = map.FogSections().capacity() * sizeof(void*);
    for (const auto& section : map.FogSections())
        fog += sizeof(*section) + section->bits.capacity() + section->TextureBytes();
    parts.push_back({"fog of war", fog});
    parts.push_back({"objects: cell grid", map.Cells().capacity() * sizeof(GMapCell)});
    return parts;
}

// Runs in the child: everything made before the load is the baseline. Writes "name<TAB>bytes" lines.
void MeasureOne(uint32_t side, BenchTerrain terrain, FILE* out) {
    std::vector<uint8_t> bytes = MakeBenchMapBin(side, terrain);
    malloc_trim(0);
    // Resets the peak to the current resident size (Linux 4.0 and later), so the peak is the load's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t baseline = StatusBytes("VmRSS:"), touchedBaseline = TouchedAnonymousBytes();
    std::shared_ptr<GAIMap> map = LoadBenchMap(bytes);
    const uint64_t loaded = StatusBytes("VmRSS:") - baseline;
    engine_settings->pathMapUpdatesPerStep = 1;
    const uint64_t processorBefore = ProcessorMicroseconds();
    map->PathMap()->update_area(GPathMapChange(0.0f, 0.0f, map->WorldWidth(), map->WorldHeight()));
    map->UpdatePathMap(false);
    const uint64_t buildMicroseconds = ProcessorMicroseconds() - processorBefore;
    const uint64_t built = StatusBytes("VmRSS:") - baseline;
    const uint64_t peak = StatusBytes("VmHWM:") - baseline;
    const uint64_t touched = TouchedAnonymousBytes() - touchedBaseline;

    uint64_t total = 0;
    for (const Part& part : Split(*map)) {
        std::fprintf(out, "%s\t%llu\n", part.name, static_cast<unsigned long long>(part.bytes));
        total += part.bytes;
    }
    // A map that is drawn as well holds its vertex buffer (made here when it was not yet).
    map->TerrainVertexBuffer();
    const uint64_t drawn = StatusBytes("VmRSS:") - baseline;
    const Part measured[] = {{"sum of the parts", total},
                             {"resident after the load (blocks built)", loaded},
                             {"resident after the path map build", built},
                             {"peak of the load and the path map build", peak},
                             {"mapped after the path map build (written or only read)", touched},
                             {"resident once drawn (vertex buffer made)", drawn}};
    for (const Part& part : measured)
        std::fprintf(out, "%s\t%llu\n", part.name, static_cast<unsigned long long>(part.bytes));
    std::fprintf(out, "%s\t%llu\n", ProcessorTimeRow, static_cast<unsigned long long>(buildMicroseconds));
}

// One column of the table: the rows a child wrote, or empty when it failed.
std::vector<std::pair<std::string, uint64_t>> MeasureInChild(uint32_t side, BenchTerrain terrain) {
    std::vector<std::pair<std::string, uint64_t>> rows;
    int fds[2];
    if (pipe(fds) != 0) return rows;
    std::fflush(stdout);
    // A child per column: each measures its own peak, untouched by the maps before it.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        FILE* out = fdopen(fds[1], "w");
        MeasureOne(side, terrain, out);
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    char line[256];
    while (in && std::fgets(line, sizeof line, in)) {
        char* tab = std::strchr(line, '\t');
        if (!tab) continue;
        *tab = 0;
        rows.emplace_back(line, std::strtoull(tab + 1, nullptr, 10));
    }
    if (in) std::fclose(in);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status))
        rows.clear();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    const test::ScopedTempFolder folder("qm-bench-map-memory-");
    const BenchEngine engine;
    std::vector<uint32_t> sides;
    for (int i = 1; i < argc; ++i)
        sides.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (sides.empty()) sides = {256, 512, 1008};

    std::vector<std::string> heads;
    std::vector<std::vector<std::pair<std::string, uint64_t>>> columns;
    for (const BenchTerrain terrain : {BenchTerrain::flat, BenchTerrain::hills})
        for (const uint32_t side : sides) {
            heads.push_back(std::string(terrain == BenchTerrain::flat ? "flat " : "hills ") +
                            std::to_string(side));
            columns.push_back(MeasureInChild(side, terrain));
            if (columns.back().empty()) {
                std::fprintf(stderr, "the measurement of %s failed\n", heads.back().c_str());
                return 1;
            }
        }
    std::printf(
        "MiB held by each part of a loaded map with its whole path map built (element count or\n"
        "capacity x element size), and resident memory over the process before the load.\n\n| part |");
    for (const std::string& head : heads)
        std::printf(" %s |", head.c_str());
    std::printf("\n|---|");
    for (size_t i = 0; i < heads.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (size_t row = 0; row < columns[0].size(); ++row) {
        std::printf("| %s |", columns[0][row].first.c_str());
        const bool time = columns[0][row].first == ProcessorTimeRow;
        for (const auto& column : columns)
            std::printf(" %.2f |", column[row].second / (time ? 1000.0 : MiB));
        std::printf("\n");
    }
    return 0;
}
