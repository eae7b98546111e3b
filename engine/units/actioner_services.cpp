// The unit services that build the interface's actioner tables: each unit adds itself to the tallies
// of the actioners it shows, and each tally becomes one table.
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_actioner_tally.h"
#include "units/g_unit_bi.h"
#include "units/unit_services.h"

#include <memory>

void GUnitServicesForUnits::CollectShownActioners(GMapObjectBase& unit, GShownActioners& out) {
    GUnitBI* bi = unit.As<GUnitBI>();
    if (!bi || !LuaEngineMainState) return;
    // The tallies gathered so far go through the unit's collection and come back with its share.
    GActionerTallyMap tallies;
    for (auto& [name, shown] : out)
        if (shown.tally) tallies.emplace(name, std::move(*shown.tally));
    bi->CollectShownActioners(*LuaEngineMainState, tallies);
    for (auto& [name, tally] : tallies) {
        GShownActioner& shown = out[name];
        shown.name = name;
        shown.count = tally.onCount + tally.offCount;
        shown.tally = std::make_shared<GActionerTally>(std::move(tally));
    }
}

// Entries without a tally (no unit code behind them) keep one nil, so the caller's stack stays in step.
void GUnitServicesForUnits::PushActionerTable(LuaState& state, const GShownActioner& shown,
                                              uint32_t textureClassTag) {
    if (!shown.tally) return GUnitServices::PushActionerTable(state, shown, textureClassTag);
    BuildInterfaceTable(*shown.tally, state, shown.name, textureClassTag);
}

void GUnitServicesForUnits::PushActionerTableWithGestation(LuaState& state, const GShownActioner& shown) {
    if (!shown.tally) return GUnitServices::PushActionerTableWithGestation(state, shown);
    BuildInterfaceTableWithGestation(*shown.tally, state, shown.name);
}
