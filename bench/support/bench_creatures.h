// Stand-in creatures for benchmarks that need creatures on a map but not their simulation: they file
// themselves among player 1's creatures, never move on their own, and have 10 hit points and a
// collision radius of 4.
#pragma once

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "script/state.h"

#include <array>
#include <string>

// Supplies a creature, the template that creates it and the unit services that answer for it. The
// template's CreateObject passes itself and the placement to the creature, which hands them on to
// its base. Linking, unlinking and marking must name the same cell list, and GetPlayer must agree
// with that list's player index.
class BenchCreature : public GMapObjectBase {
public:
    BenchCreature(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id, const GMapLocation& at,
                  float hover, const GVector3& forward, const GVector3& up)
        : GMapObjectBase(GObjectKind::Creature, map, objectTemplate, id, at.x, at.y, at.walkLevel, hover,
                         forward, up) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.players[1].creatures, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.players[1].creatures, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.players[1].creatures); }
    // Returns false at once and leaves the third argument untouched.
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.PushNumber(static_cast<float>(ID)); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return 1; }
};

class BenchCreatureTemplate : public GMapObjectBaseTemplate {
public:
    explicit BenchCreatureTemplate(const std::string& name)
        : GMapObjectBaseTemplate(GObjectKind::Creature, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    // The last argument is ignored, so the creature reports player 1 whatever is passed. The
    // object comes from plain new and the template keeps no pointer to it.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& at, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new BenchCreature(map, *this, id, at, hover, forward, up);
    }
    void PushToScript(LuaState& state) override { state.PushNil(); }
};

// Both answers are constants that ignore the object passed, so lookups cost next to nothing in a
// measurement.
class BenchUnitServices : public GUnitServices {
public:
    std::array<int32_t, 2> HitPoints(const GMapObjectBase&) override { return {10, 10}; }
    float CollisionRadius(const GMapObjectBase&) override { return 4.0f; }
};
