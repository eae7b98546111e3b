// A point object of no kind of its own, filed in its cell's marker list, and its template: the
// objects that benchmarks and export tests scatter over a map.
#pragma once

#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "script/state.h"

#include <string>

namespace test {

// Gives tests a map object with almost no behaviour: the template's CreateObject makes one, and
// its cell hooks file it in the cell's marker list. Linking, unlinking and marking must all name
// that same list, or an object would be removed from a list it was never put in. Object and
// template both pass the Plain kind to their bases. Updates report false and leave their output
// argument untouched, and scripts receive nil for either type.
class MarkerObject : public GMapObjectBase {
public:
    MarkerObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                 const GMapLocation& location, float hover = 0.0f, const GVector3& forward = {1, 0, 0},
                 const GVector3& up = {0, 0, 1})
        : GMapObjectBase(GObjectKind::Plain, map, objectTemplate, id, location.x, location.y,
                         location.walkLevel, hover, forward, up) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.markers, *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(cell.markers, *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.markers); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.PushNil(); }
    void SetRenderPosition(float, float, float) override {}
};

class MarkerObjectTemplate : public GMapObjectBaseTemplate {
public:
    explicit MarkerObjectTemplate(const std::string& name)
        : GMapObjectBaseTemplate(GObjectKind::Plain, name) {}
    GTemplateTypeBits GetTypeBits() const override { return 0x10; }
    // Returns a bare new object that nothing here deletes or keeps; the last argument is ignored.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t) override {
        return new MarkerObject(map, *this, id, location, hover, forward, up);
    }
    void PushToScript(LuaState& state) override { state.PushNil(); }
};

} // namespace test
