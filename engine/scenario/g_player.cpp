// A player's construction and its turn of input events.
#include "scenario/g_player.h"

#include "scenario/g_scenario.h"
#include "stx/queue_round.h"

GPlayer::GPlayer(GScenario* owner, std::string playerName, const SettingColor& playerColour,
                 const SettingColor& minimapPlayerColour, uint32_t playerIndex)
    : scenario(owner), name(std::move(playerName)), colour(playerColour), minimapColour(minimapPlayerColour),
      showOnMinimap(playerIndex != 0), index(playerIndex) {
    relations.fill(GPlayerRelation::Enemy);
    if (index < PlayerCount) relations[index] = GPlayerRelation::Ally;
    relations[0] = GPlayerRelation::Neutral;
}

void GPlayer::ProcessInputEvents(uint32_t /*stepCount*/) {
    justSelectedIds.clear();
    // Taken out first: a handler may queue further events for the next turn.
    const stx::queue_round<GInputEvent> events(inputQueue, spareInputQueue_);
    for (const GInputEvent& event : events)
        if (scenario) scenario->DispatchInputEvent(*this, event);
}
