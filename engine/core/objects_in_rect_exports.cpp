// Quellmar_StartObjectsInRectEnum and Quellmar_NextObjectsInRectEnum: the editor's walk over the
// objects of the current map inside a rectangle.
#include "base/export_guard.h"
#include "core/enumeration_lists.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"

#include <deque>

namespace {

// The front of the list as the object it names; entries whose objects are gone are dropped on the way.
void* FrontObject(std::deque<uint32_t>& list) {
    GScenario* scenario = ExportScenario();
    while (!list.empty()) {
        if (GMapObjectBase* object = scenario ? scenario->ObjectIndex().Find(list.front()) : nullptr)
            return object;
        list.pop_front();
    }
    return nullptr;
}

} // namespace

void* Quellmar_StartObjectsInRectEnum(float x1, float y1, float x2, float y2, int32_t* count) {
    void* first = nullptr;
    GuardExport("Quellmar_StartObjectsInRectEnum", [&] {
        // Between steps: the step worker moves objects between the cells this walks.
        GAIMap* map = ExportCurrentMap();
        if (!map || !enumeration_lists.exists()) return;
        std::deque<GMapObjectBase*> found;
        map->Searches().StartObjectsInRectEnum(x1, y1, x2, y2, found);
        std::deque<uint32_t>& list = enumeration_lists->objectsInRect;
        for (const GMapObjectBase* object : found)
            list.push_back(object->ID);
        if (count) *count = static_cast<int32_t>(list.size());
        first = FrontObject(list);
    });
    return first;
}

void* Quellmar_NextObjectsInRectEnum() {
    void* next = nullptr;
    GuardExport("Quellmar_NextObjectsInRectEnum", [&] {
        if (!enumeration_lists.exists()) return;
        std::deque<uint32_t>& list = enumeration_lists->objectsInRect;
        if (list.empty()) return;
        list.pop_front();
        next = FrontObject(list);
    });
    return next;
}
