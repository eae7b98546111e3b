// GFogViewForUnits, and the fog view values the unit services give of a unit.
#include "units/unit_fog_view.h"

#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"
#include "units/unit_services.h"

int32_t GFogViewForUnits::LocalPlayer() {
    return UnitWorld().LocalPlayer();
}

bool GFogViewForUnits::SharesView(int32_t player) {
    return UnitWorld().SharesView(player);
}

GFogUnitView GUnitServicesForUnits::FogUnitView(const GMapObjectBase& unit) {
    const GUnitBI* bi = unit.As<GUnitBI>();
    if (!bi) return {};
    return {bi->BITemplate().FogofWarView, bi->ViewHeightBonus};
}
