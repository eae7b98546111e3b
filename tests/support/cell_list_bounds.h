// The box of a cell's object list as a walk of the list from scratch gives it: what the map's kept
// boxes are checked against.
#pragma once

#include "map/g_map_cell.h"
#include "map/g_map_cell_bounds.h"
#include "objects/g_map_object_base.h"

inline GBounds2 FreshBounds(const GMapCellList& list) {
    GBounds2 box = EmptyBounds2;
    for (const GMapObjectBase* object = list.head; object; object = object->NextInCell)
        object->AddToCellBounds(box);
    return box;
}
