// GMapMinimapMarks: what a map's scripts mark for the players: minimap flares by name, and timed
// revealers that lift the fog of war around a point for a number of steps. The script methods and
// saved lines write them, the fog pass counts the revealers down, the render copies read both.
#pragma once

#include "map/g_minimap_flare.h"
#include "map/g_timed_revealer.h"

#include <cstdint>
#include <string>
#include <vector>

class GMapMinimapMarks {
public:
    GMapMinimapMarks() = default;
    ~GMapMinimapMarks() { ClearMinimapFlares(); }
    GMapMinimapMarks(const GMapMinimapMarks&) = delete;
    GMapMinimapMarks& operator=(const GMapMinimapMarks&) = delete;

    // Each record holds one use of its texture until it leaves the table.
    void SetMinimapFlare(const std::string& name, GMinimapFlare flare);
    void RemoveMinimapFlare(const std::string& name);
    // The texture uses go back in name order.
    void ClearMinimapFlares();
    const GMinimapFlareTable& MinimapFlares() const { return flares_; }

    // Appends a revealer for max(radius, 0) and seconds x 4 + 0.5 steps (truncated).
    void AddTimedRevealer(int32_t player, float x, float y, float radius, float seconds);
    // Once per fog pass: every entry loses a step; those reaching exactly 0 leave.
    void CountDownTimedRevealers();
    const std::vector<GTimedRevealer>& TimedRevealers() const { return revealers_; }

private:
    GMinimapFlareTable flares_;
    std::vector<GTimedRevealer> revealers_;
};
