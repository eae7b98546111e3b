// The script side of a scenario's maps as loading needs it: the map bindings install an
// implementation that makes values of their Map class.
#pragma once

class GAIMap;
class GScenario;
class LuaState;

class GScenarioMapScripting {
public:
    virtual ~GScenarioMapScripting() = default;
    // Sets the global MapList to the scenario's map list.
    virtual void PublishMapList(LuaState& state, GScenario& scenario) = 0;
    // Sets the global of that name to a Map value of the map; nil for none.
    virtual void SetMapGlobal(LuaState& state, const char* globalName, GAIMap* map) = 0;
};

// Null until the map bindings install theirs; loading then leaves MapList, CurMap, Map1 and Map2
// unset and logs that once per load.
GScenarioMapScripting* ScenarioMapScripting();
void SetScenarioMapScripting(GScenarioMapScripting* scripting);
