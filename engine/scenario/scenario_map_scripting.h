// The script side of a scenario's maps as loading needs it, replaceable while the map class lacks
// some of the methods stored members call.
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

// Null unless a caller installs another implementation; the scenario then uses the map bindings'
// own Map class.
GScenarioMapScripting* ScenarioMapScripting();
void SetScenarioMapScripting(GScenarioMapScripting* scripting);
