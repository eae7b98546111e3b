// ScenarioMaps: the maps of a scenario in list order, the map in focus, and the script globals that
// name them (MapList and CurMap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLuaObjectRef;
class GAIMap;
class GMapObjectBaseTemplate;
class GObjectIDIndex;
class GScenario;
class LuaState;
struct GMapContext;

// Threads: the list and the focus change only on the main thread, between steps; the step worker walks
// the list (and the maps' contents) while a step runs, and the join hands them back. A focus change a
// script asks for during a step waits for the next scene swap. The drawn map follows the focus only
// at a swap or a focus change, so adding a map or pausing does not change what is shown at once.
class ScenarioMaps {
public:
    // The owner and its object index go into every map's context; the globals live in the state.
    ScenarioMaps(GScenario& owner, GObjectIDIndex& objectIndex, LuaState& state);
    ~ScenarioMaps();
    ScenarioMaps(const ScenarioMaps&) = delete;
    ScenarioMaps& operator=(const ScenarioMaps&) = delete;

    // What each map of the scenario is built with.
    GMapContext MakeMapContext() const;

    // A new empty map appended to the list. The focus field goes back to the first map; CurMap and the
    // drawn map stay until the next swap or focus change.
    GAIMap* Add(const std::string& mapName, uint32_t width, uint32_t height);
    // A map read by the loader, appended as it is; the focus does not change.
    GAIMap& AddLoaded(std::shared_ptr<GAIMap> map);
    // A new scenario's first map: named after the scenario, published as MapList[1] and in focus.
    void CreateFirst(const std::string& mapName, uint32_t width, uint32_t height);

    // The first map of a name, byte for byte (null or -1 when none).
    GAIMap* FindByName(const std::string& mapName) const;
    int32_t FindIndexByName(const std::string& mapName) const;

    // Focus on a map: the field and the script global CurMap.
    void SetCurrent(GAIMap* map);
    void SwitchFocus(const std::string& mapName);
    GAIMap* Current() const { return current_; }
    // The map whose scenes the frame draws.
    GAIMap* Drawn() const { return drawn_; }
    // A script's focus change: at once between steps, at the next swap while a step body runs.
    void RequestFocus(GAIMap* map);
    void SetFocusDeferred(bool deferred) { deferFocus_ = deferred; }
    // At a scene swap: a focus change asked during the step takes effect, and the drawn map becomes
    // the focus map.
    void TakeFocusAtSwap();

    // Removes a map when another remains: later maps move down and are renumbered, the focus field
    // goes to the first map. The last map is never removed; unknown names or indexes do nothing.
    void RemoveAt(size_t mapIndex);
    void Remove(const std::string& mapName);
    // Every map goes (each deletes its objects, which leave the index) and nothing is in focus.
    void Clear();

    // Sets the script global MapList to this list.
    void PublishMapList();
    // Script values naming the list (its MapList) stop resolving.
    void RevokeScriptValues();

    const std::vector<std::shared_ptr<GAIMap>>& List() const { return maps_; }
    size_t Count() const { return maps_.size(); }
    GAIMap* At(size_t mapIndex) const { return maps_[mapIndex].get(); }

    // Calls the function with each of the player's objects of the template, map by map, cell by cell;
    // a failing call empties the reference and ends the walk.
    void ForEachPlayerObjectOfTemplate(LuaState& state, CLuaObjectRef& function, uint32_t player,
                                       const GMapObjectBaseTemplate* objectTemplate);

private:
    // Points CurMap at the current map when the map it named left the list.
    void KeepCurMapLive();

    GScenario& owner_;
    GObjectIDIndex& objectIndex_;
    LuaState& state_;
    std::vector<std::shared_ptr<GAIMap>> maps_;
    GAIMap* current_ = nullptr;
    GAIMap* drawn_ = nullptr;
    GAIMap* pendingFocus_ = nullptr;
    bool deferFocus_ = false;
};
