// The same rebuilds with one and with eight worker threads give identical grids, labels, links and
// portals, compared byte for byte.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path/cpathmap_portals.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using path_test::drawn_map;
using path_test::open_rows;

namespace {

bool always_room(uint32_t, int32_t) {
    return true;
}

void put(std::string& out, int64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every result of a rebuild as bytes: portals are named by (class, block, list, index), never by address.
std::string snapshot(const gpathmap& map) {
    std::string out;
    for (int level = 0; level < 2; ++level)
        out.append(reinterpret_cast<const char*>(map.grid(level).cells()), map.grid(level).cell_count());
    const cpathmap_areas& areas = map.areas();
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        for (int level = 0; level < 2; ++level)
            for (int y = 0; y < map.height(); ++y)
                for (int x = 0; x < map.width(); ++x)
                    put(out, areas.get_label(sizeClass, x, y, level));
        for (uint16_t label : areas.free_labels(sizeClass))
            put(out, label);
        put(out, areas.next_label(sizeClass));
        for (const auto& [key, chain] : areas.links(sizeClass)) {
            put(out, key);
            for (const auto& owner : chain)
                put(out, owner.expired() ? -1 : static_cast<int64_t>(chain.size()));
        }
    }
    const cpathmap_portals& portals = map.portals();
    std::map<const cpathmap_portals::cportal*, std::array<int, 5>> names; // lookups only
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass)
        for (int by = 0; by < portals.blocks_down(); ++by)
            for (int bx = 0; bx < portals.blocks_across(); ++bx)
                for (int list = 0; list < cpathmap_portals::list_count; ++list) {
                    const auto& portalList = portals.block(sizeClass, bx, by)->lists[list];
                    for (size_t i = 0; i < portalList.size(); ++i)
                        names[portalList[i].get()] = {sizeClass, bx, by, list, static_cast<int>(i)};
                }
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        for (int by = 0; by < portals.blocks_down(); ++by)
            for (int bx = 0; bx < portals.blocks_across(); ++bx)
                for (int list = 0; list < cpathmap_portals::list_count; ++list)
                    for (const auto& portal : portals.block(sizeClass, bx, by)->lists[list]) {
                        for (int v : {portal->first_x, portal->first_y, portal->last_x, portal->last_y,
                                      portal->level, portal->list_index, portal->block_x, portal->block_y})
                            put(out, v);
                        for (int side = 0; side < 2; ++side) {
                            put(out, static_cast<int64_t>(portal->links[side].size()));
                            for (const auto& link : portal->links[side]) {
                                for (int v : names.at(link.target))
                                    put(out, v);
                                put(out, link.side);
                            }
                        }
                    }
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                put(out, portals.is_lift_cell(sizeClass, x, y));
    }
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            put(out, portals.is_teleporter_end(x, y));
    return out;
}

// A seeded map with obstacles, walk-mesh surfaces, lifts along their rims and teleporters, rebuilt whole
// and then piece by piece.
std::vector<std::string> run(unsigned workers, uint32_t seed) {
    std::mt19937 random(seed);
    const int size = 160;
    std::vector<std::string> rows = open_rows(size, size), surface(size, std::string(size, '#'));
    for (auto& row : rows)
        for (char& c : row)
            c = random() % 9 == 0 ? '#' : '.';
    drawn_map drawn(rows, surface, always_room);
    drawn.map.set_worker_count(workers);
    std::vector<std::string> snapshots;
    path_test::add_platforms_with_lifts(drawn, random, size, 6);
    for (int teleporter = 0; teleporter < 4; ++teleporter)
        drawn.map.add_teleporter(100 + teleporter, static_cast<float>(random() % 1200 + 20),
                                 static_cast<float>(random() % 1200 + 20), 0,
                                 static_cast<float>(random() % 1200 + 20),
                                 static_cast<float>(random() % 1200 + 20), teleporter % 2, 0, 0, 0);
    drawn.rebuild_all();
    snapshots.push_back(snapshot(drawn.map));
    for (int change = 0; change < 8; ++change) {
        const int x = static_cast<int>(random() % size), y = static_cast<int>(random() % size);
        for (int dy = 0; dy < 6; ++dy)
            for (int dx = 0; dx < 6; ++dx)
                if (x + dx < size && y + dy < size) drawn.set_ground(x + dx, y + dy, change % 2 ? '#' : '.');
        if (change == 5) drawn.map.remove_teleporter(101);
        drawn.rebuild(x - 30, y - 30, x + 37, y + 37); // large enough to run on the workers
        snapshots.push_back(snapshot(drawn.map));
    }
    return snapshots;
}

} // namespace

TEST(RebuildDeterminism, OneAndEightWorkersGiveTheSameBytes) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<std::string> single = run(1, seed);
        const std::vector<std::string> eight = run(8, seed);
        ASSERT_EQ(single.size(), eight.size());
        for (size_t i = 0; i < single.size(); ++i)
            EXPECT_TRUE(single[i] == eight[i]) << "seed " << seed << " snapshot " << i;
    }
}
