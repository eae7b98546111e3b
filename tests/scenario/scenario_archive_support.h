// Helpers for the scenario archive tests: a stand-in for the Player script class that loading
// reaches, a test kind of map object, and readers of archives in their stored order.
#pragma once

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "scenario/g_scenario.h"
#include "script/state.h"
#include "support/installed_service.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scenario_test {

// A map object filed in the lights list, or in the markers list with an owner.
class FiledObject : public GMapObjectBase {
public:
    FiledObject(GAIMap& map, GMapObjectBaseTemplate& objectTemplate, uint32_t id,
                const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                bool marker, int32_t player)
        : GMapObjectBase(GObjectKind::Plain, map, objectTemplate, id, location.x, location.y,
                         location.walkLevel, hover, forward, up),
          marker_(marker), player_(player) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(List(cell), *this); }
    void UnlinkFromCell(GMapCell& cell) override { cell.Unlink(List(cell), *this); }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(List(cell)); }
    bool Update(uint32_t, GObjectStepPhase, uint32_t&) override { return false; }
    void PushToScript(LuaState& state) override { state.Push(LuaValue{}); }
    void SetRenderPosition(float, float, float) override {}
    int32_t GetPlayer() const override { return player_; }
    void OnCreated(LuaState&, bool fresh) override { created.push_back({ID, fresh}); }

    // (ID, fresh) of every OnCreated, in order.
    static std::vector<std::pair<uint32_t, bool>> created;

private:
    GMapCellList& List(GMapCell& cell) const { return marker_ ? cell.markers : cell.lights; }
    bool marker_;
    int32_t player_;
};

class FiledTemplate : public GMapObjectBaseTemplate {
public:
    FiledTemplate(const std::string& name, bool marker)
        : GMapObjectBaseTemplate(GObjectKind::Plain, name), marker_(marker) {}
    GTemplateTypeBits GetTypeBits() const override { return 0; }
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override {
        return new FiledObject(map, *this, id, location, hover, forward, up, marker_, player);
    }

private:
    bool marker_;
};

// The templates the Map class's creation methods find while the stored members run: the ones added
// here, in a registry of its own that is active while it lives.
class ArchiveTemplates {
public:
    ArchiveTemplates() = default;
    ArchiveTemplates(const ArchiveTemplates&) = delete;
    ArchiveTemplates& operator=(const ArchiveTemplates&) = delete;

    // Makes the template (owned by the caller, who keeps it alive) findable by name.
    void AddTemplate(GMapObjectBaseTemplate& objectTemplate);

private:
    GTemplateRegistry registry_;
    test::LentService<GTemplateRegistry> lent_{template_registry, &registry_};
};

using Members = std::vector<std::pair<std::string, std::string>>;

// Every member of a ZIP archive in stored order, with its bytes.
Members ArchiveMembers(const std::string& path);
std::vector<std::string> MemberNames(const Members& members);

// A MapBin member of a dry, flat map whose elevation at vertex k is k.
std::string MapBinMember(const std::string& name, uint32_t width, uint32_t height);
// A ZIP archive holding the members in order (a failed write fails the test).
void WriteZip(const std::string& path, const Members& members);

} // namespace scenario_test
