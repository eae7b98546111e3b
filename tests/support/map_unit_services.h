// A base for unit-service doubles of tests whose world holds no unit objects.
#pragma once

#include "map/g_unit_services.h"


namespace test {

// Map-side doubles answer what the map asks; the base answers as a world without units.
class MapUnitServices : public GUnitServices {};

} // namespace test
