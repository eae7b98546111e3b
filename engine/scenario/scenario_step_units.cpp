// The step's unit work: the queued unit orders and the battalion heartbeats.
#include "scenario/scenario_step.h"

#include "base/engine_log.h"
#include "creatures/g_battalion.h"
#include "creatures/unit_order_dispatch.h"
#include "scenario/g_scenario.h"

void ScenarioStep::RunQueuedUnitOrders() {
    ServeUnitOrderQueue(scenario_.UnitOrders());
}

void ScenarioStep::BattalionHeartBeats() {
    auto& battalions = scenario_.BattalionIndex();
    // A heartbeat may end a battalion: the next one is looked up after each call. Battalions made
    // during the pass beat in it too, but only so many: a handler that makes a battalion each time
    // would otherwise keep one step running for ever. The rest beat from the next step on.
    const size_t visitLimit = battalions.size() + BattalionPassCreationMargin;
    size_t visited = 0;
    for (auto it = battalions.begin(); it != battalions.end();) {
        const uint32_t id = it->id;
        if (visited++ == visitLimit) {
            engine_log << "Battalion heartbeats made more than " << BattalionPassCreationMargin
                       << " battalions in one pass; battalion " << id
                       << " and later ones wait for the next step" << std::endl;
            return;
        }
        it->value->HeartBeat(state_);
        it = battalions.upper_bound(id);
    }
}
