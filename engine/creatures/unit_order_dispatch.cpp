// Serving the queued unit orders: units and battalions resolved by ID when their turn comes, so an
// order whose unit went meanwhile is dropped without effect and costs nothing.
#include "creatures/unit_order_dispatch.h"

#include "bindings/script_world.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_unit_order_queue.h"
#include "script/state.h"

#include <cmath>

namespace {

// A battalion order: act on a unit within the template's reach, else move there in formation.
uint32_t DispatchToBattalion(LuaState& state, ScriptWorld& world, const GUnitOrder& order) {
    GBattalion* battalion = world.FindBattalion(order.entryID);
    if (!battalion) return 0;
    // Counted before the order runs: its handlers may end the battalion.
    const auto count = static_cast<uint32_t>(battalion->MemberCount());
    GMapObjectBase* target = order.targetID ? world.FindObject(order.targetID) : nullptr;
    if (target && target->Is(GObjectKind::BI)) {
        const std::array<float, 3> at = battalion->GetAveragePosition();
        const float dx = target->x - at[0], dy = target->y - at[1];
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (battalion->Template->IgnoreAttackTaskDistance > distance)
            battalion->ClickOnUnit(state, target, order.flag);
        else
            battalion->MoveInFormation(state, target->Location(), order.flag, 1, order.formationID,
                                       {0.0f, 0.0f});
    } else {
        battalion->MoveInFormation(state, order.destination, order.flag, 1, order.formationID, order.facing);
    }
    return count;
}

uint32_t DispatchToCreature(LuaState& state, ScriptWorld& world, const GUnitOrder& order) {
    GMapObjectBase* object = world.FindObject(order.entryID);
    GUnitCreature* creature = dynamic_cast<GUnitCreature*>(object);
    if (!creature) return 0;
    if (order.targetID == 0) {
        creature->ClickOnLocation(state, order.destination, order.flag, order.formationID);
        return 1;
    }
    GMapObjectBase* target = world.FindObject(order.targetID);
    if (!target || !target->Is(GObjectKind::BI)) return 0;
    creature->ClickOnUnit(state, target, order.flag);
    return 1;
}

} // namespace

void ServeUnitOrderQueue(GUnitOrderQueue& queue) {
    LuaState* state = LuaEngineMainState;
    if (!state) {
        queue.Clear();
        return;
    }
    ScriptWorld& world = EngineScriptWorld();
    queue.Serve(UnitOrdersPerStep, [&](const GUnitOrder& order) -> uint32_t {
        if (order.battalion) return DispatchToBattalion(*state, world, order);
        if (order.unit) return DispatchToCreature(*state, world, order);
        return 0;
    });
}
