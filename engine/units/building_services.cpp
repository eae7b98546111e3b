// The unit services that reach buildings: rally points, production orders and the gestation table.
#include "units/g_unit_building.h"
#include "units/unit_services.h"

// An object that is not a building is left alone without an error.
void GUnitServicesForUnits::SetRallyPoint(GMapObjectBase& building, const GMapLocation& location) {
    if (GUnitBuilding* b = building.As<GUnitBuilding>()) b->RallyPoint = location;
}

void GUnitServicesForUnits::RemoveGestatingUnit(GMapObjectBase& building, const std::string& actionerName) {
    if (GUnitBuilding* b = building.As<GUnitBuilding>()) b->RemoveGestatingUnit(actionerName);
}

// Callers can pass objects of other kinds: those give -1 for both coordinates and the level, so
// that value has to be read as no rally point.
GMapLocation GUnitServicesForUnits::RallyPoint(const GMapObjectBase& building) {
    const GUnitBuilding* b = building.As<GUnitBuilding>();
    return b ? b->RallyPoint : GMapLocation{-1.0f, -1.0f, -1};
}

bool GUnitServicesForUnits::BuildGestationTable(GMapObjectBase& building, LuaState& state,
                                                uint32_t textureClassTag, int32_t& count,
                                                int32_t buildingNumber) {
    const GUnitBuilding* b = building.As<GUnitBuilding>();
    // For another kind of object the result is false and the count is left untouched, because the
    // building method is not called.
    return b && b->BuildGestationTable(state, textureClassTag, count, buildingNumber);
}
