// The map's creature searches in the shapes tests compare: the neighbour search's finds nearest first,
// and the automatic-target search with its target rule settled on every candidate.
#pragma once

#include "map/g_ai_map.h"
#include "map/g_map_search_types.h"
#include "map/g_map_searches.h"
#include "objects/g_map_object_base.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace test {

// Neighbours by squared distance; equal distances in the order the search visited them.
using NeighboursByDistance = std::multimap<float, GMapObjectBase*>;

// The creatures the neighbour search visits that `keep` (when given) takes, into `out`; how many,
// or 0 when the search does not run (an asking object without collision).
inline size_t CollectNeighbours(GAIMap& map, const GMapObjectBase& asking, float x, float y, int32_t level,
                                GNeighbourWanted wanted, const std::function<bool(GMapObjectBase&)>& keep,
                                NeighboursByDistance& out, float radius) {
    const bool searched =
        map.ForEachCreatureNear(asking, x, y, level, radius, wanted, [&](GMapObjectBase& neighbour, float d2) {
            if (!keep || keep(neighbour)) out.emplace(d2, &neighbour);
        });
    return searched ? out.size() : 0;
}

// The automatic-target search with the target rule asked of every candidate: each list holds the
// targets only. Answers how many are not creatures.
inline size_t RuledAutoTargets(GMapSearches& searches, GMapObjectBase& unit, float x, float y, bool defendAllies,
                               std::vector<GAutoTargetList>& lists, float radius) {
    searches.CollectAutoTargetCandidates(unit, x, y, defendAllies, lists, radius);
    size_t others = 0;
    // Every list holds the same objects.
    for (GAutoTargetList& list : lists)
        others = list.candidates.KeepUnread(
            [&](GMapObjectBase& object) { return searches.IsAutoTarget(unit, object, defendAllies); },
            [](GMapObjectBase& object) { return !object.Is(GObjectKind::Creature); });
    return others;
}

} // namespace test
