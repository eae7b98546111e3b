// GSquareRuns: a uniform grid of squares (GSquareGrid) over a map's world area, each square holding its
// entries' records as one contiguous run of a flat array, so that a search over the squares its disc
// reaches scans a few runs of records side by side instead of following links from one to the next.
//
// Slot is the index's own record, copied as entries come and go; its `entry` names the entry it files,
// a number the index hands out (dense from 0). A run keeps spare room, and a record filed into a full
// run moves the run to the end of the array with twice the room; taking a record out moves records of
// its run into its place, so a run's order is not the filing order. Once a step the index lays the
// runs out afresh in the order of the squares (LayOut), dropping the room the moves left behind.
//
// An entry is filed in one of `Groups` groups (0 to Groups - 1), and each run holds its records group
// after group, so that a search for the records of some neighbouring groups scans only theirs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/g_square_grid.h"

template <class Slot, size_t Groups = 1> class GSquareRuns : public GSquareGrid {
    static_assert(Groups >= 1);

public:
    // The groups [first, last) a sift reads.
    struct GroupRange {
        size_t first = 0, last = Groups;
    };

    bool IsSetUp() const { return !runs_.empty(); }
    // Sizes the grid for a world area (GSquareGrid::SetUp); drops every entry and the largest radius.
    void SetUp(float worldWidth, float worldHeight, float least = SquareSize) {
        GSquareGrid::SetUp(worldWidth, worldHeight, least);
        runs_.assign(SquareCount(), Run{});
        room_.assign(SquareCount(), 0);
        slots_.clear();
        places_.clear();
        roomy_.clear();
    }

    // Files the record (whose `entry` is not filed) in the group of the square's run: the first record
    // of each later group moves to that group's end, which leaves a place at the end of this group.
    void Add(int32_t square, const Slot& slot, size_t group = 0) {
        const size_t s = static_cast<size_t>(square);
        if (Count(runs_[s]) == room_[s]) MakeRoom(square);
        Run& run = runs_[s];
        int32_t at = run.start + Count(run);
        for (size_t h = Groups - 1; h > group; --h) {
            const int32_t first = run.start + run.ends[h - 1];
            if (first != at) Put(slots_[static_cast<size_t>(first)], at);
            ++run.ends[h];
            at = first;
        }
        ++run.ends[group];
        const size_t entry = static_cast<size_t>(slot.entry);
        if (entry >= places_.size()) places_.resize(entry + 1);
        places_[entry].square = square;
        Put(slot, at);
    }
    // Takes a filed entry's record out of its run: the last record of its group fills its place, and
    // the last of each later group the place the group's first left.
    void Remove(int32_t entry) {
        Place& place = places_[static_cast<size_t>(entry)];
        Run& run = runs_[static_cast<size_t>(place.square)];
        int32_t hole = place.at;
        for (size_t h = GroupAt(run, place.at); h < Groups; ++h) {
            const int32_t last = run.start + --run.ends[h];
            if (last != hole) Put(slots_[static_cast<size_t>(last)], hole);
            hole = last;
        }
        place = {};
    }
    // Files a filed entry's record in another square, in its group.
    void Move(int32_t entry, int32_t square) { Refile(entry, square, GroupOfEntry(entry)); }
    // Files a filed entry's record in another group, in its square.
    void Regroup(int32_t entry, size_t group) { Refile(entry, SquareOfEntry(entry), group); }
    size_t GroupOfEntry(int32_t entry) const {
        const Place& place = places_[static_cast<size_t>(entry)];
        return GroupAt(runs_[static_cast<size_t>(place.square)], place.at);
    }
    bool IsFiled(int32_t entry) const {
        return static_cast<size_t>(entry) < places_.size() && places_[static_cast<size_t>(entry)].square >= 0;
    }
    int32_t SquareOfEntry(int32_t entry) const { return places_[static_cast<size_t>(entry)].square; }
    // A filed entry's record; any Add, Remove, Move or LayOut may move it.
    Slot& At(int32_t entry) { return slots_[static_cast<size_t>(places_[static_cast<size_t>(entry)].at)]; }
    const Slot& At(int32_t entry) const {
        return slots_[static_cast<size_t>(places_[static_cast<size_t>(entry)].at)];
    }
    // The records of a square's run.
    const Slot* RunBegin(int32_t square) const {
        return slots_.data() + runs_[static_cast<size_t>(square)].start;
    }
    int32_t RunLength(int32_t square) const { return Count(runs_[static_cast<size_t>(square)]); }

    // Lays the runs out again one after another in the order of the squares, each with a little spare
    // room, and gives up the room of the squares left empty. Finds the squares from those given room,
    // so its cost follows the entries, not the map.
    void LayOut() {
        std::sort(roomy_.begin(), roomy_.end());
        spare_.clear();
        size_t kept = 0;
        for (const int32_t square : roomy_) {
            Run& run = runs_[static_cast<size_t>(square)];
            if (Count(run) == 0) {
                run.start = 0;
                room_[static_cast<size_t>(square)] = 0;
                continue;
            }
            roomy_[kept++] = square;
            const int32_t room = Count(run) + SpareRoom;
            const int32_t start = static_cast<int32_t>(spare_.size());
            spare_.resize(spare_.size() + static_cast<size_t>(room));
            CopyRun(run, spare_, start);
            room_[static_cast<size_t>(square)] = room;
        }
        roomy_.resize(kept);
        slots_.swap(spare_);
    }

    // The records of the groups in `groups` of the squares a disc of the radius around (x, y) can overlap
    // an entry's disc from that `passes` takes, handed to take(records, count) in batches of at most
    // Batch, square by square in the order of the squares. The scan stores every record's address and
    // keeps it by adding the answer to the count, so a test that passes about half the records costs no
    // mispredicted branch each; `passes` must have no effect.
    template <size_t Batch, class Passes, class Take>
    void SiftInReach(float x, float y, float radius, Passes&& passes, Take&& take,
                     GroupRange groups = {}) const {
        if (runs_.empty() || groups.first >= groups.last) return;
        const Slot* kept[Batch];
        size_t count = 0;
        const Range r = InReach(x, y, radius);
        const size_t across = static_cast<size_t>(Across());
        for (int32_t sy = r.y0; sy <= r.y1; ++sy) {
            const Run* row = runs_.data() + static_cast<size_t>(sy) * across;
            for (int32_t sx = r.x0; sx <= r.x1; ++sx) {
                const Run& run = row[sx];
                const Slot* const records = slots_.data() + run.start;
                const Slot* slot = records + (groups.first == 0 ? 0 : run.ends[groups.first - 1]);
                for (const Slot* end = records + run.ends[groups.last - 1]; slot != end; ++slot) {
                    kept[count] = slot;
                    count += passes(*slot) ? 1u : 0u;
                    if (count == Batch) {
                        take(static_cast<const Slot* const*>(kept), count);
                        count = 0;
                    }
                }
            }
        }
        if (count > 0) take(static_cast<const Slot* const*>(kept), count);
    }

private:
    // Where a square's run lies in the records, and where in it each group ends (from the run's start):
    // group g holds [ends[g - 1], ends[g]), the first from 0.
    struct Run {
        int32_t start = 0;
        std::array<int32_t, Groups> ends{};
    };
    static int32_t Count(const Run& run) { return run.ends[Groups - 1]; }
    // The group of the record at `at` in the run.
    static size_t GroupAt(const Run& run, int32_t at) {
        size_t group = 0;
        while (run.start + run.ends[group] <= at)
            ++group;
        return group;
    }
    // Writes the record at `at` and tells its entry so.
    void Put(const Slot& slot, int32_t at) {
        slots_[static_cast<size_t>(at)] = slot;
        places_[static_cast<size_t>(slot.entry)].at = at;
    }
    void Refile(int32_t entry, int32_t square, size_t group) {
        const Slot slot = At(entry);
        Remove(entry);
        Add(square, slot, group);
    }
    // Where an entry's record lies; a square of -1 for an entry not filed.
    struct Place {
        int32_t square = -1, at = -1;
    };
    // The room a run keeps beyond its records when laid out: a creature that steps into the square
    // finds a place without moving the run.
    static constexpr int32_t SpareRoom = 2;

    // Moves the square's full run to the end of the records with twice its room (four at least).
    void MakeRoom(int32_t square) {
        const size_t s = static_cast<size_t>(square);
        if (room_[s] == 0) roomy_.push_back(square);
        Run& run = runs_[s];
        const int32_t start = static_cast<int32_t>(slots_.size());
        const int32_t room = std::max(4, room_[s] * 2);
        slots_.resize(slots_.size() + static_cast<size_t>(room));
        CopyRun(run, slots_, start);
        room_[s] = room;
    }
    // Copies the run's records to `to` from `start` on (room made there), tells each entry its place and
    // the run its start.
    void CopyRun(Run& run, std::vector<Slot>& to, int32_t start) {
        for (int32_t k = 0; k < Count(run); ++k) {
            const Slot& slot = slots_[static_cast<size_t>(run.start + k)];
            places_[static_cast<size_t>(slot.entry)].at = start + k;
            to[static_cast<size_t>(start + k)] = slot;
        }
        run.start = start;
    }

    std::vector<Run> runs_;
    std::vector<int32_t> room_;
    std::vector<Slot> slots_;
    std::vector<Place> places_;
    // The squares given room, in no order until laid out.
    std::vector<int32_t> roomy_;
    // LayOut's buffer, kept so that laying out again does not allocate.
    std::vector<Slot> spare_;
};
