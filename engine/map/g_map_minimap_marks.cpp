// GMapMinimapMarks: the minimap flares by name and the timed revealers with their per-step count-down.
#include "map/g_map_minimap_marks.h"

#include "stx/number_cast.h"

#include <climits>
#include <vector>

void GMapMinimapMarks::SetMinimapFlare(const std::string& name, GMinimapFlare flare) {
    // Assigning over an existing record gives its texture use back.
    flares_[name] = std::move(flare);
}

void GMapMinimapMarks::RemoveMinimapFlare(const std::string& name) {
    flares_.erase(name);
}

void GMapMinimapMarks::ClearMinimapFlares() {
    // Clearing the table frees its nodes in tree order; the uses go back in name order.
    for (auto& [name, flare] : flares_)
        flare.texture.Reset();
    flares_.clear();
}

void GMapMinimapMarks::AddTimedRevealer(int32_t player, float x, float y, float radius, float seconds) {
    revealers_.push_back(
        {player, x, y, radius > 0.0f ? radius : 0.0f, stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f)});
}

void GMapMinimapMarks::CountDownTimedRevealers() {
    // Entries added with no time left never reach 0; they stop at the bottom rather than wrap round.
    for (GTimedRevealer& revealer : revealers_)
        if (revealer.stepsLeft != INT32_MIN) --revealer.stepsLeft;
    std::erase_if(revealers_, [](const GTimedRevealer& revealer) { return revealer.stepsLeft == 0; });
}
