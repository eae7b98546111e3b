// The fog-of-war pass's shared work: the circles the pass reveals and the items its threads take.
//
// A pass is two kinds of items, taken in order from one counter by every thread of the pass:
// - a cell row: the circles of that row of object cells (each unit of a player whose view the pass
//   draws, each marker of the local player), each with its reveal radius, computed once per pass
//   however many sections the cell's circles fall in;
// - a band: 32 rows of fog cells of one section, which the item clears and then reveals every circle
//   of the section's window (its cells and three cells around) and every timed revealer into.
// A band starts once every cell row is done. A band's thread alone writes the band's bytes, so no
// write is shared and none needs to be atomic; the bits are those of revealing every circle into
// every section in any order (reveals only set bits), so they do not depend on the thread count or
// on which thread took which item.
#pragma once

#include "base/engine_settings.h"

#include <atomic>
#include <cstdint>
#include <vector>

class GAIMap;
class GMapObjectBase;
struct GFogofWarSection;
struct GTimedRevealer;

// The number of threads a pass runs on unless the engine settings say otherwise.
constexpr uint32_t FogWorkerCount = DefaultFogPassThreads;

// The number of threads a map's next pass runs on, the calling thread included: the engine settings'
// fogPassThreads, FogWorkerCount without settings or when it is 0, and at most 64. Any count gives
// the same bits.
uint32_t FogPassThreads();

// A unit's reveal radius on its map: V + (elevation + hover - ground) x ViewHeightBonus x V / 132
// with V the template's FogofWarView, never below 0.
float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit);

// One circle a pass reveals, with the column of the object cell it comes from.
struct GFogCircle {
    float x, y, radius;
    uint32_t column;
};

class GFogPassWork {
public:
    // Rows of fog cells in a band: one object cell's height.
    static constexpr uint32_t BandRows = 32;

    // Sets up a pass of the map for the local player and the players in `viewers` (bit p for player
    // p): the items, nothing computed yet. The map's cells, sections and revealers must not change
    // until the pass's items are done.
    void Start(const GAIMap& map, int32_t localPlayer, uint32_t viewers);

    uint32_t RowCount() const { return static_cast<uint32_t>(rows_.size()); }
    uint32_t BandCount() const { return static_cast<uint32_t>(bands_.size()); }
    // The circles of cell row `row`.
    void RunRow(uint32_t row);
    // Clears band `band` and reveals its circles into it; every row must be done.
    void RunBand(uint32_t band);
    // Takes items until none is left (the function of every thread of the pass); bands wait for the
    // rows the other threads are still computing.
    void Work();

private:
    struct Row {
        std::vector<GFogCircle> circles; // in column order
        // The lowest and highest y any circle of the row reaches; no circle when top > bottom.
        float top = 0.0f, bottom = 0.0f;
    };
    struct Band {
        GFogofWarSection* section;
        uint32_t firstRow; // within the section
        uint32_t cellColumn0, cellColumn1, cellRow0, cellRow1; // the section's window
    };
    void Reveal(const Band& band, const Row& row) const;

    const GAIMap* map_ = nullptr;
    int32_t local_ = -1;
    uint32_t viewers_ = 0;
    std::vector<Row> rows_;
    std::vector<Band> bands_;
    std::vector<GFogCircle> revealers_;
    std::atomic<uint32_t> next_{0}, rowsDone_{0};
};

// The thread function of the pass's threads: work.Work().
void DrawReadableFogofWarWorker(GFogPassWork& work);
