// Every result of a path map rebuild as bytes, for comparing two maps built the same way.
#pragma once

#include "path/cpathmap_portals.h"
#include "path/gpathmap.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace path_test {

// Every value takes 8 bytes in the machine's own byte order, whatever its type was, so a snapshot
// is for comparing within one program run rather than for storing.
inline void put_value(std::string& out, int64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every result of a rebuild as bytes: portals are named by (class, block, list, index), never by address.
inline std::string snapshot(const gpathmap& map) {
    std::string out;
    for (int level = 0; level < 2; ++level)
        out.append(reinterpret_cast<const char*>(map.grid(level).cells()), map.grid(level).cell_count());
    const cpathmap_areas& areas = map.areas();
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        for (int level = 0; level < 2; ++level)
            for (int y = 0; y < map.height(); ++y)
                for (int x = 0; x < map.width(); ++x)
                    put_value(out, areas.get_label(sizeClass, x, y, level));
        // Maps whose cells carry the same labels still differ here if their free labels, the order
        // of those or the next label differ.
        for (uint16_t label : areas.free_labels(sizeClass))
            put_value(out, label);
        put_value(out, areas.next_label(sizeClass));
        for (const auto& [key, chain] : areas.links(sizeClass)) {
            put_value(out, key);
            // Owners are not identified, only whether they still exist: a living one writes the
            // length of its chain, an expired one -1. A chain of three whose second owner is gone
            // gives 3, -1, 3.
            for (const auto& owner : chain)
                put_value(out, owner.expired() ? -1 : static_cast<int64_t>(chain.size()));
        }
    }
    const cpathmap_portals& portals = map.portals();
    // The keys are addresses, which differ from map to map, so walking this table in its own order
    // would make equal maps give different bytes.
    std::map<const cpathmap_portals::cportal*, std::array<int, 5>> names; // lookups only
    // All portals are named before any link is written, because a link may lead to a portal that
    // the second pass reaches only later.
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass)
        for (int by = 0; by < portals.blocks_down(); ++by)
            for (int bx = 0; bx < portals.blocks_across(); ++bx)
                for (int list = 0; list < cpathmap_portals::list_count; ++list) {
                    const auto& portalList = portals.block(sizeClass, bx, by)->lists[list];
                    // The index is the portal's place in its list, so two maps holding the same
                    // portals in a different list order give different snapshots.
                    for (size_t i = 0; i < portalList.size(); ++i)
                        names[portalList[i].get()] = {sizeClass, bx, by, list, static_cast<int>(i)};
                }
    for (int sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        for (int by = 0; by < portals.blocks_down(); ++by)
            for (int bx = 0; bx < portals.blocks_across(); ++bx)
                for (int list = 0; list < cpathmap_portals::list_count; ++list)
                    for (const auto& portal : portals.block(sizeClass, bx, by)->lists[list]) {
                        // The portal's own record of its list and block is written too, so a wrong
                        // record shows up even when the portal sits in the right list.
                        for (int v : {portal->first_x, portal->first_y, portal->last_x, portal->last_y,
                                      portal->level, portal->list_index, portal->block_x, portal->block_y})
                            put_value(out, v);
                        for (int side = 0; side < 2; ++side) {
                            // The count comes first, so links cannot pass from one side to the
                            // other unnoticed: two on side 0 and none on side 1 differ from one on
                            // each.
                            put_value(out, static_cast<int64_t>(portal->links[side].size()));
                            for (const auto& link : portal->links[side]) {
                                // A link becomes six values: the target's five-part name and the
                                // link's side. A target at index 2 of list 1 in block (3, 0) of
                                // class 1 gives 1, 3, 0, 1, 2 and then the side. A target found in
                                // no list makes at() throw.
                                for (int v : names.at(link.target))
                                    put_value(out, v);
                                put_value(out, link.side);
                            }
                        }
                    }
        // Lift cells are asked for per size class, so they belong inside this loop; teleporter
        // ends take no class and are written once after it.
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                put_value(out, portals.is_lift_cell(sizeClass, x, y));
    }
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            put_value(out, portals.is_teleporter_end(x, y));
    return out;
}

} // namespace path_test
