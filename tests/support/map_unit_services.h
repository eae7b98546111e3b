// A base for unit-service doubles of tests whose world holds no unit objects.
#pragma once

#include "map/g_unit_services.h"

#include <cstdio>
#include <cstdlib>

namespace test {

// Map-side doubles answer what the map asks; no unit object is ever handed to them.
class MapUnitServices : public GUnitServices {
public:
    GMapObjectBase& UnitObject(GUnitBI&) override {
        std::fputs("a map-side unit-service double was asked for a unit object\n", stderr);
        std::abort();
    }
};

} // namespace test
