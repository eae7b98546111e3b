// The creature and battalion answers of the unit services.
#include "creatures/creature_unit_services.h"

#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"

#include <algorithm>

namespace {

// Maps and scenarios may hold objects of these kinds made by other code; only the creature code's
// own classes are battalion templates and creatures here, so the class is tested, not the kind.
GBattalionTemplate* AsBattalionTemplate(GMapObjectBaseTemplate& objectTemplate) {
    return dynamic_cast<GBattalionTemplate*>(&objectTemplate);
}
GUnitCreature* AsCreature(GMapObjectBase& object) {
    return dynamic_cast<GUnitCreature*>(&object);
}
const GUnitCreature* AsCreature(const GMapObjectBase& object) {
    return dynamic_cast<const GUnitCreature*>(&object);
}

} // namespace

std::shared_ptr<GBattalion> GUnitServicesForCreatures::CreateBattalion(GAIMap& map,
                                                                       GMapObjectBaseTemplate& objectTemplate,
                                                                       int32_t player) {
    GBattalionTemplate* t = AsBattalionTemplate(objectTemplate);
    if (!t) return nullptr;
    const uint32_t id = map.ObjectIndex() ? map.ObjectIndex()->NextObjectID(t->Name) : 0;
    return std::make_shared<GBattalion>(*t, player, id);
}

std::shared_ptr<GBattalion>
GUnitServicesForCreatures::CreateBattalionWithID(GAIMap&, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                                                 int32_t player) {
    GBattalionTemplate* t = AsBattalionTemplate(objectTemplate);
    return t ? std::make_shared<GBattalion>(*t, player, id) : nullptr;
}

int32_t GUnitServicesForCreatures::InitialMemberCap(GMapObjectBaseTemplate& objectTemplate) {
    const GBattalionTemplate* t = AsBattalionTemplate(objectTemplate);
    return t ? t->InitialMemberCap : 0;
}

std::vector<GFormationSlot>
GUnitServicesForCreatures::FormationSlots(GMapObjectBaseTemplate& objectTemplate) {
    std::vector<GFormationSlot> slots;
    const GBattalionTemplate* t = AsBattalionTemplate(objectTemplate);
    if (!t || t->Formations.empty()) return slots;
    // The formation a new battalion starts with.
    const GFormationPoints* points = t->Formations.Find(t->DefaultFormation);
    if (!points) points = &t->Formations.First().second;
    for (const path_point2& p : *points)
        slots.push_back({p.x, p.y});
    return slots;
}

void GUnitServicesForCreatures::AddMember(const std::shared_ptr<GBattalion>& battalion,
                                          GMapObjectBase& creature) {
    GUnitCreature* c = AsCreature(creature);
    if (!c || !battalion) return;
    if (c->Battalion && c->Battalion != battalion) c->Battalion->RemoveMember(c->ID);
    battalion->AddMember(*c);
    c->Battalion = battalion;
}

GBattalion* GUnitServicesForCreatures::BattalionOf(GMapObjectBase& creature, uint32_t& id) {
    GUnitCreature* c = AsCreature(creature);
    if (!c || !c->Battalion) return nullptr;
    id = c->Battalion->ID;
    return c->Battalion.get();
}

uint32_t GUnitServicesForCreatures::BattalionID(const GBattalion& battalion) {
    return battalion.ID;
}

float GUnitServicesForCreatures::PathingRadius(const GMapObjectBase& object) {
    const GUnitCreature* c = AsCreature(object);
    if (!c) return GUnitServicesForUnits::PathingRadius(object);
    return std::max(c->Scale[0], c->Scale[1]) * c->CreatureTemplate().PathingRadius;
}

std::array<float, 2> GUnitServicesForCreatures::PositionEnd(const GMapObjectBase& object) {
    const GUnitCreature* c = AsCreature(object);
    return c ? c->PositionEnd : GUnitServicesForUnits::PositionEnd(object);
}

bool GUnitServicesForCreatures::IsMoving(const GMapObjectBase& object) {
    const GUnitCreature* c = AsCreature(object);
    return c && c->IsMoving();
}
