// The area links on seeded maps of walled rooms, platforms with lifts and teleporters: the connectivity
// query answers exactly what a walk over the listed chains answers, for any masks, flag and garrison
// room, and the listed chains keep their recorded content and order.
#include "path/cpath_lift.h"
#include "path/cpath_teleporter.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using path_test::drawn_map;
using path_test::open_rows;

namespace {

// Garrison room per (owner, flag), changed between query rounds.
uint32_t roomSeed = 0;
bool room_by_table(uint32_t owner, int32_t flag) {
    return ((owner * 2654435761u + static_cast<uint32_t>(flag) * 40503u + roomSeed) >> 7) % 3 != 0;
}

// The connectivity rule read straight off the listed chains: the first chain of the key whose existing
// owners all pass (or any chain of the key, when the pass tests are left out).
bool walk_chains(const cpathmap_areas& areas, const path_cell& a, const path_cell& b, uint8_t sizeClass,
                 uint32_t maskLow, uint32_t maskHigh, int32_t flag, bool passTests = true) {
    const uint16_t from = areas.get_label(sizeClass, a.x, a.y, a.level);
    const uint16_t to = areas.get_label(sizeClass, b.x, b.y, b.level);
    if (from == 0 || to == 0) return false;
    if (from == to) return true;
    const auto range = areas.links(sizeClass).equal_range((static_cast<uint32_t>(from) << 16) | to);
    for (auto it = range.first; it != range.second; ++it) {
        bool passes = true;
        for (const auto& weakOwner : it->second) {
            const auto owner = weakOwner.lock();
            if (passTests && owner && !owner->can_pass(maskLow, maskHigh, areas.room_test(), flag))
                passes = false;
        }
        if (passes) return true;
    }
    return false;
}

struct seeded_map {
    std::unique_ptr<drawn_map> drawn;
    // Kept to destroy some after the links are built: their chains then pass unasked.
    std::vector<uint32_t> teleporterOwners;
};

// Rooms of 15 x 15 cells behind walls with doors of 0 to 3 cells (so the classes see different areas),
// overlapping platforms joined to the ground by lifts of a few masks (several per owner key at times),
// and teleporters between random cells of both levels.
seeded_map make_map(uint32_t seed) {
    constexpr int size = 128;
    std::mt19937 random(seed);
    std::vector<std::string> ground = open_rows(size, size), surface(size, std::string(size, '#'));
    for (int wall = 16; wall < size; wall += 16)
        for (int i = 0; i < size; ++i) {
            ground[i][wall] = '#';
            ground[wall][i] = '#';
        }
    for (int wall = 16; wall < size; wall += 16)
        for (int room = 0; room < size / 16; ++room) {
            const int door = static_cast<int>(random() % 4),
                      at = room * 16 + 4 + static_cast<int>(random() % 8);
            const bool vertical = random() % 2 == 0;
            for (int i = 0; i < door; ++i)
                (vertical ? ground[at + i][wall] : ground[wall][at + i]) = '.';
        }
    struct platform {
        int x, y, side;
    };
    std::vector<platform> platforms;
    for (int i = 0; i < 24; ++i) {
        const platform p{2 + static_cast<int>(random() % (size - 16)),
                         2 + static_cast<int>(random() % (size - 16)), 4 + static_cast<int>(random() % 8)};
        for (int y = p.y; y < p.y + p.side; ++y)
            for (int x = p.x; x < p.x + p.side; ++x)
                surface[y][x] = '.';
        platforms.push_back(p);
    }
    seeded_map m;
    m.drawn = std::make_unique<drawn_map>(ground, surface, room_by_table);
    GPathMapChange change(0, 0, size * 8.0f, size * 8.0f);
    uint64_t serial = 1;
    for (const platform& p : platforms) {
        const uint32_t ownerKey = static_cast<uint32_t>(random() % 18); // some keys place several lifts
        const uint32_t mask = static_cast<uint32_t>(random() % 4);
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y),
                    side = static_cast<float>(p.side);
        const path_point2 a =
            random() % 2 ? path_point2{x + 0.5f, y + 1.5f} : path_point2{x + 1.5f, y + 0.5f};
        const path_point2 b =
            a.x < x + 1 ? path_point2{x + 0.5f, y + side - 1.5f} : path_point2{x + side - 1.5f, y + 0.5f};
        change.lift_additions.emplace(ownerKey,
                                      std::make_shared<cpath_lift>(a, b, mask, mask >> 1, serial++));
    }
    m.drawn->map.update_area(change);
    for (uint32_t owner = 100; owner < 136; ++owner) {
        auto end = [&] {
            return std::pair{static_cast<float>(8 + random() % (size - 16) * 8),
                             static_cast<float>(8 + random() % (size - 16) * 8)};
        };
        const auto [ax, ay] = end();
        const auto [bx, by] = end();
        const uint32_t mask = random() % 3 == 0 ? 2u : 0u;
        m.drawn->map.add_teleporter(owner, ax, ay, static_cast<int32_t>(random() % 4 == 0), bx, by,
                                    static_cast<int32_t>(random() % 4 == 0), mask, 0, 0);
        m.teleporterOwners.push_back(owner);
    }
    m.drawn->apply_all();
    return m;
}

// Label reads through the block summaries give the cells' labels.
void expect_label_reads_match(const cpathmap_areas& areas) {
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass)
        for (int level = 0; level < 2; ++level) {
            const cpathmap_label_grid& grid = areas.label_grid(level, sizeClass);
            for (int y = 0; y < grid.height(); ++y)
                for (int x = 0; x < grid.width(); ++x)
                    ASSERT_EQ(areas.get_label(sizeClass, x, y, level), grid.get(x, y)) << x << "," << y;
        }
}

// Every chain of every class: key, length and each owner named by its teleporter owner or lift serial.
uint64_t hash_links(const cpathmap_areas& areas) {
    path_test::value_hash hash;
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        hash.add(static_cast<int64_t>(areas.links(sizeClass).size()));
        for (const auto& [key, chain] : areas.links(sizeClass)) {
            hash.add(key);
            hash.add(static_cast<int64_t>(chain.size()));
            for (const auto& weakOwner : chain) {
                const auto owner = weakOwner.lock();
                if (const auto* teleporter = dynamic_cast<const cpath_teleporter*>(owner.get()))
                    hash.add(teleporter->owner());
                else if (const auto* lift = dynamic_cast<const cpath_lift*>(owner.get()))
                    hash.add(static_cast<int64_t>(lift->serial()) + 1000000);
                else
                    hash.add(-1);
            }
        }
    }
    return hash.value;
}

} // namespace

TEST(AreaLinks, QueryAnswersAsTheChainWalkForAnyMasksFlagAndRoom) {
    for (uint32_t seed : {11u, 12u, 13u, 14u}) {
        seeded_map m = make_map(seed);
        std::mt19937 random(seed * 31);
        int accepted = 0, refusedByPassTests = 0;
        for (int round = 0; round < 3; ++round) {
            roomSeed = static_cast<uint32_t>(random());
            if (round == 1) { // walls opened and closed, rebuilt as small rectangles: areas join and split
                for (int change = 0; change < 12; ++change) {
                    const int wall = 16 * (1 + static_cast<int>(random() % 7)),
                              at = 1 + static_cast<int>(random() % 126);
                    const bool vertical = random() % 2 == 0;
                    const int x = vertical ? wall : at, y = vertical ? at : wall;
                    m.drawn->set_ground(x, y, random() % 2 ? '.' : '#');
                    m.drawn->rebuild(x - 2, y - 2, x + 3, y + 3);
                }
                expect_label_reads_match(m.drawn->map.areas());
            }
            if (round == 2) // destroyed owners are skipped until the links are rebuilt
                for (size_t i = 0; i < m.teleporterOwners.size(); i += 3)
                    m.drawn->map.remove_teleporter(m.teleporterOwners[i]);
            const cpathmap_areas& areas = m.drawn->map.areas();
            for (int query = 0; query < 6000; ++query) {
                auto cell = [&] {
                    return path_cell{static_cast<int32_t>(random() % 130),
                                     static_cast<int32_t>(random() % 130),
                                     static_cast<int32_t>(random() % 3 == 0)};
                };
                const path_cell a = cell(), b = cell();
                const uint8_t sizeClass = static_cast<uint8_t>(1 + random() % 4);
                const uint32_t maskLow = random() % 2 ? 0u : static_cast<uint32_t>(random() % 5);
                const uint32_t maskHigh = random() % 4 ? 0u : 1u;
                const int32_t flag = static_cast<int32_t>(random() % 2);
                const bool expected = walk_chains(areas, a, b, sizeClass, maskLow, maskHigh, flag);
                ASSERT_EQ(areas.areas_connected(a, b, sizeClass, maskLow, maskHigh, flag), expected)
                    << "seed " << seed << " round " << round << " class " << int{sizeClass} << " (" << a.x
                    << "," << a.y << "," << a.level << ") to (" << b.x << "," << b.y << "," << b.level
                    << ") masks " << maskLow << "/" << maskHigh << " flag " << flag;
                accepted += expected;
                refusedByPassTests += !expected && walk_chains(areas, a, b, sizeClass, 0, 0, 0, false);
            }
        }
        // The maps must exercise both answers and refusals that only the pass tests make.
        EXPECT_GT(accepted, 500) << seed;
        EXPECT_GT(refusedByPassTests, 100) << seed;
    }
}

TEST(AreaLinks, ListedChainsKeepTheirRecordedContentAndOrder) {
    const std::pair<uint32_t, uint64_t> cases[] = {
        {11u, 0xced2ae534e38ee2aull},
        {12u, 0xc0b3e310b70f0c1eull},
    };
    for (const auto& [seed, expected] : cases) {
        const seeded_map m = make_map(seed);
        const uint64_t got = hash_links(m.drawn->map.areas());
        EXPECT_EQ(got, expected) << "seed " << seed << " gives 0x" << std::hex << got;
    }
}
