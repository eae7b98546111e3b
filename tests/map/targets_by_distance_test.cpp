// The automatic-target candidate list against the ordered multimap it stands in for: on seeded
// distances with many repeats, read whole or a prefix first, cleared and reused, every read must give
// the multimap's order (nearest first, equal distances in the order added); a NaN distance counts as
// infinite. Asking for the first accepted candidate without reading the list gives the one a read
// would have come to first. Dropping candidates band by band as the read goes, after a read prefix,
// leaves the rest in their order. A rule left to the readers reads as the rule applied when adding, and
// a list asked for the first accepted by distance from another point answers as that point's list.
#include "map/g_map_search_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace map_test {
namespace {

// Stands for objects by address only: the list never reads them.
GMapObjectBase* Object(uintptr_t k) {
    return reinterpret_cast<GMapObjectBase*>((k + 1) * 16);
}

// Seeded distances from few distinct values, so that equal ones abound.
void AddSeeded(GTargetsByDistance& list, size_t count, uint32_t& seed) {
    for (size_t k = 0; k < count; ++k) {
        seed = seed * 1664525u + 1013904223u;
        list.Add(static_cast<float>((seed >> 16) % 23u) * 0.5f, Object(k));
    }
}

// A seeded sparse pick of the objects: one in about `every` (none for 0).
bool Picked(GMapObjectBase& object, uint32_t every) {
    const uintptr_t k = reinterpret_cast<uintptr_t>(&object) / 16 - 1;
    return every != 0 && (k * 2654435761u >> 7) % every == 0;
}

std::vector<GMapObjectBase*> Read(GTargetsByDistance& list) {
    std::vector<GMapObjectBase*> order;
    for (const auto& [d2, object] : list)
        order.push_back(object);
    return order;
}

// The full reading order of a copy of the list with the candidates `drops` names left out after the
// first `prefix`.
template <class Drops>
std::vector<GMapObjectBase*> KeptAfter(GTargetsByDistance full, size_t prefix, Drops&& drops) {
    std::vector<GMapObjectBase*> kept;
    for (const auto& [d2, object] : full)
        if (kept.size() < prefix || !drops(*object)) kept.push_back(object);
    return kept;
}

// Reads the first `prefix` candidates plainly, then the rest dropping as it goes.
template <class Drops>
std::vector<GMapObjectBase*> ReadDropping(GTargetsByDistance& list, size_t prefix, Drops&& drops) {
    std::vector<GMapObjectBase*> got;
    for (size_t k = 0; k < prefix && k < list.Size(); ++k)
        got.push_back(list.At(k).object);
    for (size_t k = got.size();; ++k) {
        const GTargetsByDistance::Candidate* candidate = list.AtDropping(k, drops);
        if (!candidate) return got;
        got.push_back(candidate->object);
    }
}

TEST(TargetsByDistance, GivesTheOrderOfTheMultimapWhateverIsReadFirst) {
    GTargetsByDistance list;
    uint32_t seed = 7;
    for (const size_t count : {0u, 1u, 2u, 17u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{1}, count / 2}) {
            list.Clear();
            std::multimap<float, GMapObjectBase*> expected;
            for (size_t k = 0; k < count; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Few distinct distances, so that equal ones abound.
                const float d2 = static_cast<float>((seed >> 16) % 23u) * 0.5f;
                list.Add(d2, Object(k));
                expected.emplace(d2, Object(k));
            }
            ASSERT_EQ(list.Size(), count);
            std::vector<GMapObjectBase*> order;
            for (const auto& entry : expected)
                order.push_back(entry.second);
            // A reader that stops early, then one that reads everything, as the target search does.
            for (size_t k = 0; k < prefix && k < count; ++k)
                EXPECT_EQ(list.At(k).object, order[k]) << count << " candidates, read " << k;
            EXPECT_EQ(Read(list), order) << count << " candidates";
            EXPECT_EQ(Read(list), order) << count << " candidates, read again";
        }
    }
}

TEST(TargetsByDistance, FirstWhereGivesTheFirstAcceptedInReadingOrder) {
    GTargetsByDistance list;
    uint32_t seed = 11;
    for (const size_t count : {0u, 1u, 17u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{3}}) {
            // Accepting every object, none, or a sparse seeded few of them.
            for (const uint32_t every : {1u, 0u, 7u}) {
                list.Clear();
                AddSeeded(list, count, seed);
                const auto accepted = [every](GMapObjectBase& object) { return Picked(object, every); };
                // Partly read first, as a reader of the other search point's list may have.
                for (size_t k = 0; k < prefix && k < count; ++k)
                    list.At(k);
                GMapObjectBase* expected = nullptr;
                for (const auto& [d2, object] : list)
                    if (accepted(*object)) {
                        expected = object;
                        break;
                    }
                EXPECT_EQ(list.FirstWhere(accepted), expected)
                    << count << " candidates, read " << prefix << ", every " << every;
            }
        }
    }
}

TEST(TargetsByDistance, DroppingCandidatesAfterAReadPrefixKeepsTheOrderOfTheRest) {
    // Read a prefix (none, part of the first batch, all of it), drop a seeded share of the rest: the
    // list reads as the full order with the dropped left out after the prefix.
    GTargetsByDistance list;
    uint32_t seed = 13;
    for (const size_t count : {0u, 5u, 40u, 300u}) {
        for (const size_t prefix : {size_t{0}, size_t{3}, size_t{16}, count}) {
            for (const uint32_t every : {1u, 2u, 5u}) {
                list.Clear();
                AddSeeded(list, count, seed);
                const auto dropped = [every](GMapObjectBase& object) { return Picked(object, every); };
                const std::vector<GMapObjectBase*> expected = KeptAfter(list, std::min(prefix, count), dropped);
                EXPECT_EQ(ReadDropping(list, prefix, dropped), expected)
                    << count << " candidates, read " << prefix << ", every " << every;
            }
        }
    }
}

// Seeded distances over many magnitudes (the bands of a dropping read double in reach), with repeats,
// zeros and infinities among them.
void AddSpread(GTargetsByDistance& list, size_t count, uint32_t& seed) {
    for (size_t k = 0; k < count; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t pick = seed >> 8;
        float d2 = static_cast<float>(pick % 97u) * std::ldexp(1.0f, static_cast<int>(pick / 97u % 24u));
        if (pick % 41u == 0) d2 = std::numeric_limits<float>::infinity();
        if (pick % 43u == 0) d2 = std::numeric_limits<float>::quiet_NaN();
        list.Add(d2, Object(k));
    }
}

TEST(TargetsByDistance, DroppingAsTheReadGoesGivesWhatDroppingAllAtOnceGives) {
    // After a prefix, dropping band by band as the read goes must give the full order with the dropped
    // left out, whether the reader goes to the end or stops early.
    struct Case {
        size_t count;
        size_t prefix;
        uint32_t every; // drop one in about `every`
        bool spread;    // distances over many magnitudes, or few distinct ones
    };
    const Case cases[] = {
        {0, 0, 1, false},   {1, 0, 1, true},     {5, 3, 2, false},     {16, 16, 2, false}, {40, 16, 1, true},
        {40, 16, 2, true},  {300, 16, 5, false}, {300, 16, 1, true},   {300, 0, 2, true},  {300, 3, 7, true},
        {300, 16, 0, true}, {1000, 16, 3, true}, {1000, 100, 2, true}, {17, 16, 1, true},
    };
    uint32_t seed = 17;
    for (const Case& c : cases) {
        for (const size_t stop : {size_t{1}, size_t{20}, SIZE_MAX}) {
            GTargetsByDistance plain, banded;
            uint32_t listSeed = seed;
            if (c.spread) {
                AddSpread(plain, c.count, listSeed);
                listSeed = seed;
                AddSpread(banded, c.count, listSeed);
            } else {
                AddSeeded(plain, c.count, listSeed);
                listSeed = seed;
                AddSeeded(banded, c.count, listSeed);
            }
            seed = listSeed;
            const auto dropped = [&c](GMapObjectBase& object) { return Picked(object, c.every); };
            const size_t prefix = std::min(c.prefix, c.count);
            const std::vector<GMapObjectBase*> kept = KeptAfter(plain, prefix, dropped);
            std::vector<GMapObjectBase*> expected(kept.begin(),
                                                  kept.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                     kept.size(), std::max(prefix, stop))));
            std::vector<GMapObjectBase*> got;
            for (size_t k = 0; k < prefix; ++k)
                got.push_back(banded.At(k).object);

            // Every candidate tested was handed to the fetch before its test.
            std::vector<GMapObjectBase*> tested;
            std::set<GMapObjectBase*> fetched;
            size_t testedUnfetched = 0;
            const auto droppedHere = [&](GMapObjectBase& object) {
                tested.push_back(&object);
                testedUnfetched += fetched.count(&object) == 0 ? 1u : 0u;
                return dropped(object);
            };
            const auto fetch = [&](GMapObjectBase& object) { fetched.insert(&object); };
            for (size_t k = prefix; got.size() < stop; ++k) {
                const GTargetsByDistance::Candidate* candidate = banded.AtDropping(k, droppedHere, fetch);
                if (!candidate) break;
                got.push_back(candidate->object);
            }
            const std::string label = std::to_string(c.count) + " candidates, read " +
                                      std::to_string(c.prefix) + ", every " + std::to_string(c.every) +
                                      ", stop " + std::to_string(stop);
            EXPECT_EQ(got, expected) << label;
            // A read to the end leaves the list as the candidates kept.
            if (stop == SIZE_MAX) {
                EXPECT_EQ(Read(banded), kept) << label;
            }
            // No candidate is tested twice.
            std::sort(tested.begin(), tested.end());
            EXPECT_EQ(std::adjacent_find(tested.begin(), tested.end()), tested.end()) << label;
            EXPECT_EQ(testedUnfetched, 0u) << label;
        }
    }
}

TEST(TargetsByDistance, AReaderThatTakesANearCandidateLeavesTheFarOnesUntested) {
    // Candidates 1 to 300 units away, added far first: taking the nearest kept one tests a few near
    // ones, not the list.
    for (const uint32_t every : {0u, 2u}) {
        GTargetsByDistance list;
        for (size_t k = 300; k > 0; --k)
            list.Add(static_cast<float>(k * k), Object(k));
        size_t tested = 0;
        const GTargetsByDistance::Candidate* first = list.AtDropping(0, [&](GMapObjectBase& object) {
            ++tested;
            return Picked(object, every);
        });
        ASSERT_NE(first, nullptr);
        EXPECT_LE(first->d2, 4.0f) << every;
        EXPECT_LT(tested, 100u) << every;
    }
}

TEST(TargetsByDistance, ARuleLeftToTheReadersReadsAsTheRuleAppliedWhenAdding) {
    // The seek's reads of a list that holds every candidate, the rule asked as each is read (in the
    // reach scan's acceptance, the drop test, and settled on the rest before a second pass), against a
    // list that only holds what the rule takes: the same first in reach, the same reading order, the
    // same count of the others and the same second pass.
    struct Case {
        size_t count;
        bool spread;    // distances over many magnitudes with NaN and infinities, or few distinct ones
        uint32_t ruled; // the rule refuses one in about this many (0: none)
        uint32_t drop;  // the drop test takes one in about this many
        size_t stop;    // the reader takes the candidate read at this place (SIZE_MAX: none)
        bool reads;     // false: the reader only scans, as one that stands its ground
    };
    const Case cases[] = {
        {0, false, 3, 2, SIZE_MAX, true},   {1, true, 1, 2, SIZE_MAX, true},  {40, false, 3, 2, 5, true},
        {300, false, 5, 1, SIZE_MAX, true}, {300, true, 2, 3, 20, true},      {300, true, 7, 0, 0, true},
        {1000, true, 3, 2, SIZE_MAX, true}, {300, false, 4, 2, SIZE_MAX, false}, {300, true, 0, 2, 40, true},
    };
    // Object numbers are 0 to count - 1; these pick seeded shares of them.
    const auto picker = [](uint32_t every, uint32_t salt) {
        return [every, salt](GMapObjectBase& object) {
            const uintptr_t k = reinterpret_cast<uintptr_t>(&object) / 16 - 1;
            return every != 0 && ((k + salt) * 2654435761u >> 9) % every == 0;
        };
    };
    uint32_t seed = 19;
    for (const Case& c : cases) {
        const auto refused = picker(c.ruled, 1);
        const auto rule = [&](GMapObjectBase& object) { return !refused(object); };
        const auto dropped = picker(c.drop, 2);
        const auto inReach = picker(5, 3);
        const auto other = picker(3, 4);
        // Every candidate in the lazy list, the ruled ones alone in the eager one, with the same
        // distances and relative order.
        GTargetsByDistance all, eager;
        uint32_t listSeed = seed;
        if (c.spread) AddSpread(all, c.count, listSeed);
        else AddSeeded(all, c.count, listSeed);
        seed = listSeed;
        for (const auto& [d2, object] : GTargetsByDistance(all))
            if (rule(*object)) eager.Add(d2, object);
        GTargetsByDistance lazy = all;
        const std::string label = std::to_string(c.count) + " candidates, ruled " + std::to_string(c.ruled) +
                                  ", drop " + std::to_string(c.drop) + ", stop " + std::to_string(c.stop);

        EXPECT_EQ(lazy.FirstWhere([&](GMapObjectBase& o) { return inReach(o) && rule(o); }),
                  eager.FirstWhere(inReach))
            << label;
        if (c.reads) {
            for (size_t k = 0;; ++k) {
                const GTargetsByDistance::Candidate* want = eager.AtDropping(k, dropped);
                const GTargetsByDistance::Candidate* got =
                    lazy.AtDropping(k, [&](GMapObjectBase& o) { return !rule(o) || dropped(o); });
                ASSERT_EQ(got != nullptr, want != nullptr) << label << ", read " << k;
                if (!got) break;
                EXPECT_EQ(got->object, want->object) << label << ", read " << k;
                EXPECT_EQ(got->d2, want->d2) << label << ", read " << k;
                if (k == c.stop) break;
            }
        }
        EXPECT_EQ(lazy.KeepUnread(rule, other), eager.KeepUnread([](GMapObjectBase&) { return true; }, other))
            << label;
        EXPECT_EQ(lazy.FirstWhere(other), eager.FirstWhere(other)) << label;
        EXPECT_EQ(lazy.Size(), eager.Size()) << label;
        EXPECT_EQ(Read(lazy), Read(eager)) << label;
    }
}

TEST(TargetsByDistance, FirstFromAnotherPointGivesWhatThatPointsOwnListGives) {
    // Seeded places on a coarse grid (equal distances abound) with some NaN, listed from one point and
    // from another in the same order. Asking the first list for the first accepted by distance from the
    // other point gives what the other point's list gives, before any read and after a read that
    // dropped candidates the test never accepts.
    struct Case {
        size_t count;
        uint32_t every; // accept one in about this many
        size_t read;    // read this many from the first list (dropping) before asking again
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 5}, {40, 3, 10}, {300, 7, 30}, {300, 1, 300}, {300, 0, 5}, {1000, 13, 100}};
    uint32_t seed = 23;
    for (const Case& c : cases) {
        std::vector<std::pair<float, float>> places;
        for (size_t k = 0; k < c.count; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Ten by ten places around the other point: most candidates share a distance with others.
            const float x = 40.0f + static_cast<float>((seed >> 16) % 10u) * 4.0f;
            const float y = 44.0f + static_cast<float>((seed >> 24) % 10u) * 4.0f;
            places.emplace_back(k % 29 == 5 ? std::numeric_limits<float>::quiet_NaN() : x, y);
        }
        const auto at = [](GMapObjectBase& object) { return reinterpret_cast<uintptr_t>(&object) / 16 - 1; };
        GTargetsByDistance own, other;
        for (size_t k = 0; k < c.count; ++k) {
            own.Add(SquaredDistance(100.0f, 120.0f, places[k].first, places[k].second), Object(k));
            other.Add(SquaredDistance(60.0f, 64.0f, places[k].first, places[k].second), Object(k));
        }
        const auto fromOther = [&](GMapObjectBase& object) {
            const auto& [x, y] = places[at(object)];
            return SquaredDistance(60.0f, 64.0f, x, y);
        };
        const auto accepted = [&c](GMapObjectBase& object) { return Picked(object, c.every); };
        const std::string label = std::to_string(c.count) + " candidates, every " + std::to_string(c.every);
        EXPECT_EQ(own.FirstFrom(fromOther, accepted), other.FirstWhere(accepted)) << label;
        // A test that refuses every candidate at a bound of the list's own distance or beyond, told
        // the bound: the same answer, and no candidate at or beyond the bound asked. The bounds: one
        // candidate's own distance exactly, so that some lie on it, infinity (only the NaN places lie
        // on it), none.
        const float ownMiddle = c.count == 0 ? 0.0f
                                             : SquaredDistance(100.0f, 120.0f, places[c.count / 2].first,
                                                               places[c.count / 2].second);
        for (const float within : {ownMiddle, std::numeric_limits<float>::infinity(), GTargetsByDistance::Unbounded}) {
            size_t askedBeyond = 0;
            const auto acceptedWithin = [&](GMapObjectBase& object) {
                const auto& [x, y] = places[at(object)];
                const float ownD2 = SquaredDistance(100.0f, 120.0f, x, y);
                const bool beyond = !(ownD2 < within) && !std::isnan(within);
                askedBeyond += beyond ? 1u : 0u;
                return !beyond && accepted(object);
            };
            const std::string bound = label + ", within " + std::to_string(within);
            EXPECT_EQ(own.FirstFrom(fromOther, acceptedWithin, within), other.FirstWhere(acceptedWithin)) << bound;
            EXPECT_EQ(own.FirstWhere(acceptedWithin, within), own.FirstWhere(acceptedWithin)) << bound;
            askedBeyond = 0;
            own.FirstFrom(fromOther, acceptedWithin, within);
            own.FirstWhere(acceptedWithin, within);
            EXPECT_EQ(askedBeyond, 0u) << bound;
        }
        // Drops only the never accepted, as a seek's creature pass does before its pass for the others.
        const auto dropped = [&](GMapObjectBase& object) { return !accepted(object) && at(object) % 2 == 0; };
        for (size_t k = 0; k < c.read && own.AtDropping(k, dropped); ++k) {
        }
        EXPECT_EQ(own.FirstFrom(fromOther, accepted), other.FirstWhere(accepted)) << label << ", read";
    }
    // Four places 4 units from the other point, added farthest from the list's own point first: read
    // or not, the first added comes first.
    const std::pair<float, float> ring[] = {{56, 64}, {60, 60}, {60, 68}, {64, 64}};
    GTargetsByDistance own;
    for (size_t k = 0; k < 4; ++k)
        own.Add(SquaredDistance(100.0f, 64.0f, ring[k].first, ring[k].second), Object(k));
    const auto fromOther = [&](GMapObjectBase& object) {
        const auto& [x, y] = ring[reinterpret_cast<uintptr_t>(&object) / 16 - 1];
        return SquaredDistance(60.0f, 64.0f, x, y);
    };
    const auto any = [](GMapObjectBase&) { return true; };
    EXPECT_EQ(own.FirstFrom(fromOther, any), Object(0));
    own.At(3);
    EXPECT_EQ(own.FirstFrom(fromOther, any), Object(0)) << "read";
}

// Another seeded sparse pick, independent of Picked's.
bool Refused(GMapObjectBase& object, uint32_t every) {
    const uintptr_t k = reinterpret_cast<uintptr_t>(&object) / 16 - 1;
    return every != 0 && ((k + 5) * 2246822519u >> 9) % every == 0;
}

// The plain way of a dropping read's bands: after the first `prefix` in reading order, each band
// reaches four times the squared distance of the last (the first four times the last read's or 256),
// a band that would hold none reaches further, and an infinite edge takes the rest. Before the read
// of place `keepAt` the unread that Refused(refuse) names are left out. For each place read, the
// candidates tested by then, in no order.
std::vector<std::vector<GMapObjectBase*>> PlainBandsTested(const std::vector<float>& distances, size_t prefix,
                                                           uint32_t every, size_t keepAt, uint32_t refuse) {
    struct Item {
        float d2;
        size_t order;
        GMapObjectBase* object;
    };
    std::vector<Item> unread;
    for (size_t k = 0; k < distances.size(); ++k)
        unread.push_back(
            {std::isnan(distances[k]) ? std::numeric_limits<float>::infinity() : distances[k], k, Object(k)});
    std::sort(unread.begin(), unread.end(), [](const Item& a, const Item& b) {
        return a.d2 < b.d2 || (a.d2 == b.d2 && a.order < b.order);
    });
    const size_t read = std::min(prefix, unread.size());
    float edge = read == 0 ? 0.0f : unread[read - 1].d2;
    unread.erase(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(read));
    std::vector<std::vector<GMapObjectBase*>> testedBy;
    std::vector<GMapObjectBase*> tested;
    size_t kept = read;
    for (size_t k = read;; ++k) {
        if (k == keepAt)
            std::erase_if(unread, [refuse](const Item& item) { return Refused(*item.object, refuse); });
        while (kept <= k && !unread.empty()) {
            edge = std::max(edge, 256.0f);
            std::vector<Item> band;
            while (band.empty()) {
                edge *= 4.0f;
                for (const Item& item : unread)
                    if (std::isinf(edge) || item.d2 < edge) band.push_back(item);
            }
            for (const Item& item : band) {
                tested.push_back(item.object);
                kept += Picked(*item.object, every) ? 0u : 1u;
            }
            std::erase_if(unread, [edge](const Item& item) { return std::isinf(edge) || item.d2 < edge; });
        }
        if (kept <= k) return testedBy;
        testedBy.push_back(tested);
        std::sort(testedBy.back().begin(), testedBy.back().end());
    }
}

TEST(TargetsByDistance, ADroppingReadTestsTheBandsThePlainWayTests) {
    // Which candidates are tested before each read answers decides what a seek asks before it takes a
    // target, so every read must have tested exactly the bands the plain way takes: distances of few
    // values, over many magnitudes, and up to the largest floats (the edges reach infinity), after a
    // read prefix that sets the first edge or none (whole batches of the plain read, so that the
    // dropping read has no read candidates of its own to test), added one at a time or in runs, and
    // with a share of the unread left out between two reads, as a seek's rule settles them.
    enum class Spread { Few, Wide, Huge };
    struct Case {
        size_t count;
        size_t prefix;
        uint32_t every; // drop one in about `every`
        Spread spread;
        size_t run = 1;           // added in runs of this many
        size_t keepAt = SIZE_MAX; // the unread are settled before this read
        uint32_t refuse = 0;      // settling leaves out one in about `refuse`
    };
    const Case cases[] = {
        {1, 0, 0, Spread::Wide},
        {40, 0, 2, Spread::Few},
        {300, 0, 1, Spread::Wide},
        {300, 0, 3, Spread::Wide},
        {300, 16, 2, Spread::Wide},
        {300, 0, 2, Spread::Huge},
        {300, 16, 1, Spread::Huge},
        {300, 32, 0, Spread::Huge},
        {1000, 0, 5, Spread::Wide},
        {300, 64, 4, Spread::Few},
        {300, 0, 3, Spread::Wide, 16},
        {300, 0, 3, Spread::Huge, 7, 0, 2},
        {300, 0, 4, Spread::Wide, 16, 5, 3},
        {300, 16, 2, Spread::Wide, 16, 20, 2},
        {1000, 0, 2, Spread::Huge, 16, 40, 1},
    };
    uint32_t seed = 29;
    for (const Case& c : cases) {
        std::vector<float> distances;
        for (size_t k = 0; k < c.count; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t pick = seed >> 8;
            const int magnitude = c.spread == Spread::Few    ? 0
                                  : c.spread == Spread::Wide ? static_cast<int>(pick / 97u % 24u)
                                                             : static_cast<int>(pick / 97u % 134u) - 6;
            float d2 = static_cast<float>(pick % (c.spread == Spread::Few ? 23u : 97u)) *
                       std::ldexp(1.0f, magnitude);
            if (c.spread != Spread::Few && pick % 41u == 0) d2 = std::numeric_limits<float>::infinity();
            if (c.spread != Spread::Few && pick % 43u == 0) d2 = std::numeric_limits<float>::quiet_NaN();
            distances.push_back(d2);
        }
        const std::vector<std::vector<GMapObjectBase*>> expected =
            PlainBandsTested(distances, c.prefix, c.every, c.keepAt, c.refuse);
        GTargetsByDistance list;
        std::vector<GMapObjectBase*> objects;
        for (size_t k = 0; k < c.count; ++k)
            objects.push_back(Object(k));
        for (size_t first = 0; first < c.count; first += c.run) {
            const size_t n = std::min(c.run, c.count - first);
            if (c.run == 1)
                list.Add(distances[first], objects[first]);
            else
                list.AddAll({objects.data() + first, n}, {distances.data() + first, n});
        }
        for (size_t k = 0; k < c.prefix && k < c.count; ++k)
            list.At(k);
        std::vector<GMapObjectBase*> tested;
        const auto dropped = [&](GMapObjectBase& object) {
            tested.push_back(&object);
            return Picked(object, c.every);
        };
        std::vector<std::vector<GMapObjectBase*>> got;
        for (size_t k = std::min(c.prefix, c.count);; ++k) {
            if (k == c.keepAt)
                list.KeepUnread([&c](GMapObjectBase& object) { return !Refused(object, c.refuse); },
                                [](GMapObjectBase&) { return false; });
            if (!list.AtDropping(k, dropped)) break;
            got.push_back(tested);
            std::sort(got.back().begin(), got.back().end());
        }
        EXPECT_EQ(got, expected) << c.count << " candidates, read " << c.prefix << ", every " << c.every
                                 << ", spread " << static_cast<int>(c.spread) << ", run " << c.run
                                 << ", settled at " << c.keepAt;
    }
}

TEST(TargetsByDistance, CountsANaNDistanceAsInfinite) {
    GTargetsByDistance list;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    list.Add(nan, Object(0));
    list.Add(4.0f, Object(1));
    list.Add(std::numeric_limits<float>::infinity(), Object(2));
    list.Add(1.0f, Object(3));
    EXPECT_EQ(Read(list), (std::vector<GMapObjectBase*>{Object(3), Object(1), Object(0), Object(2)}));
}

} // namespace
} // namespace map_test
