// The scenario's map list and focus, and the script globals MapList and CurMap that name them.
#include "scenario/scenario_maps.h"

#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "objects/g_map_object_base_template.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

namespace {

// Owns the scenario's maps and keeps three raw pointers into them: the current map, the drawn map
// and a focus request waiting for the buffer swap. Whatever removes maps must reset these
// pointers, renumber the remaining maps and check that the script global CurMap still names a live
// one. Adding a map does not touch the globals; SetCurrent and PublishMapList write them, so a
// loader has to call both once its maps are in the list.
LuaValue GlobalName(LuaState& state, const char* name) {
    return LuaValue::String(state.global->NewStringFromText(name));
}

// A value of the class naming the engine object, as LuaPushEngineValue would push it; nil before the
// class is registered.
LuaValue EngineValue(LuaState& state, uint32_t classTag, const void* pointer) {
    if (classTag == 0 || !pointer) return LuaValue::Nil();
    // The payload is an interned handle, not the pointer itself; KeepCurMapLive turns it back with
    // Resolve, and RevokeScriptValues withdraws the one for the list.
    return {classTag, state.global->engineHandles.Intern(pointer)};
}

} // namespace

ScenarioMaps::ScenarioMaps(GScenario& owner, GObjectIDIndex& objectIndex, LuaState& state)
    : owner_(owner), objectIndex_(objectIndex), state_(state) {}

ScenarioMaps::~ScenarioMaps() = default;

GMapContext ScenarioMaps::MakeMapContext() const {
    GMapContext context;
    context.owner = &owner_;
    context.objectIndex = &objectIndex_;
    if (engine_settings.exists()) {
        const QuellmarSetting& settings = *engine_settings;
        context.view = {settings.viewDefaultHover,     settings.viewHoverMin,
                        settings.viewHoverMax,         settings.viewDefaultAngle,
                        settings.viewZoomedInPitch,    settings.viewZoomedOutPitch,
                        settings.viewZoomedOutFarPlane};
    }
    return context;
}

GAIMap* ScenarioMaps::Add(const std::string& mapName, uint32_t width, uint32_t height) {
    // The index is the list's size before the push, so a third map gets index 2 and position and
    // index agree.
    maps_.push_back(std::make_shared<GAIMap>(MakeMapContext(), static_cast<uint32_t>(maps_.size()), mapName,
                                             width, height));
    // The focus field goes back to the first map; CurMap and the drawn map stay where they are.
    current_ = maps_.front().get();
    if (!drawn_) drawn_ = current_;
    return maps_.back().get();
}

// Leaves the focus pointers alone, unlike Add. The returned reference outlives growth of the list,
// since the vector moves only the shared pointers.
GAIMap& ScenarioMaps::AddLoaded(std::shared_ptr<GAIMap> map) {
    maps_.push_back(std::move(map));
    return *maps_.back();
}

void ScenarioMaps::CreateFirst(const std::string& mapName, uint32_t width, uint32_t height) {
    Add(mapName, width, height);
    PublishMapList();
    // Add does not set CurMap, so the focus is set explicitly here.
    SetCurrent(maps_.front().get());
}

GAIMap* ScenarioMaps::FindByName(const std::string& mapName) const {
    const int32_t found = FindIndexByName(mapName);
    return found < 0 ? nullptr : maps_[static_cast<size_t>(found)].get();
}

int32_t ScenarioMaps::FindIndexByName(const std::string& mapName) const {
    // With duplicate names the lowest index wins, for lookup, focus switching and removal alike.
    for (size_t i = 0; i < maps_.size(); ++i)
        if (maps_[i]->Name() == mapName) return static_cast<int32_t>(i);
    return -1;
}

void ScenarioMaps::SetCurrent(GAIMap* map) {
    current_ = drawn_ = map;
    state_.Globals().Set(GlobalName(state_, "CurMap"), EngineValue(state_, ScriptClassTags.map, map));
}

void ScenarioMaps::RequestFocus(GAIMap* map) {
    // While focus is deferred, a later request replaces an earlier one, and the current map and
    // CurMap stay as they are until TakeFocusAtSwap.
    if (deferFocus_)
        pendingFocus_ = map;
    else
        SetCurrent(map);
}

void ScenarioMaps::TakeFocusAtSwap() {
    if (pendingFocus_) SetCurrent(pendingFocus_);
    pendingFocus_ = nullptr;
    // Needed even without a request: Add may have moved current_ back to the first map while
    // drawn_ stayed on another, and the two meet again here.
    drawn_ = current_;
}

void ScenarioMaps::SwitchFocus(const std::string& mapName) {
    if (GAIMap* map = FindByName(mapName)) SetCurrent(map);
}

void ScenarioMaps::RemoveAt(size_t mapIndex) {
    // The last map cannot be removed, which keeps the front() below valid.
    if (mapIndex >= maps_.size() || maps_.size() < 2) return;
    // Must come before the erase, while this index still refers to the map being removed;
    // otherwise the next swap would focus a map no longer in the list.
    if (pendingFocus_ == maps_[mapIndex].get()) pendingFocus_ = nullptr;
    maps_.erase(maps_.begin() + static_cast<std::ptrdiff_t>(mapIndex));
    // Closes the gap in the numbering: after removing map 1 of 0, 1 and 2, the old map 2 becomes
    // map 1.
    for (size_t i = 0; i < maps_.size(); ++i)
        maps_[i]->SetIndex(static_cast<uint32_t>(i));
    // The focus returns to the first map even if a different map than the focused one was removed.
    current_ = drawn_ = maps_.front().get();
    KeepCurMapLive();
}

void ScenarioMaps::Remove(const std::string& mapName) {
    const int32_t found = FindIndexByName(mapName);
    if (found >= 0) RemoveAt(static_cast<size_t>(found));
}

void ScenarioMaps::Clear() {
    maps_.clear();
    // With drawn_ null again, the next Add makes its map the drawn one.
    current_ = drawn_ = pendingFocus_ = nullptr;
}

void ScenarioMaps::PublishMapList() {
    state_.Globals().Set(GlobalName(state_, "MapList"), EngineValue(state_, ScriptClassTags.mapList, this));
}

void ScenarioMaps::RevokeScriptValues() {
    state_.global->engineHandles.Revoke(this);
}

void ScenarioMaps::KeepCurMapLive() {
    const LuaValue current = state_.Globals().Get(GlobalName(state_, "CurMap"));
    // A CurMap that is nil, or that a script has set to something other than a Map, is left as it
    // is.
    if (!IsScriptClassTag(current.tag, ScriptClassTags.map)) return;
    const void* named = state_.global->engineHandles.Resolve(current.payload);
    // Compares addresses only, because the map named by CurMap may already be gone. A live map
    // stays in CurMap even when it is not current_.
    for (const auto& map : maps_)
        if (map.get() == named) return;
    SetCurrent(current_);
}

void ScenarioMaps::ForEachPlayerObjectOfTemplate(LuaState& state, CLuaObjectRef& function, uint32_t player,
                                                 const GMapObjectBaseTemplate* objectTemplate) {
    if (!objectTemplate || player >= MapCellPlayerCount) return;
    for (const auto& map : maps_) {
        const uint32_t cellCount = map->CellsAcross() * map->CellsDown();
        // Cells in index order: rows from 0, columns from 0 within a row.
        for (uint32_t cell = 0; cell < cellCount && !function.IsEmpty(); ++cell) {
            GMapCellPlayerLists& lists = map->CellByIndex(cell).players[player];
            // A template that is neither a creature nor a building is looked up in the BIs list.
            GMapCellList& list = objectTemplate->Is(GObjectKind::Creature)   ? lists.creatures
                                 : objectTemplate->Is(GObjectKind::Building) ? lists.buildings
                                                                             : lists.BIs;
            list.CallForEachOfTemplate(state, function, objectTemplate);
        }
        // Once the function reference is empty, the remaining maps are skipped as well as the
        // remaining cells.
        if (function.IsEmpty()) return;
    }
}
