// The scenario host's slot.
#include "scenario/scenario_host.h"

constinit EngineService<ScenarioHost> scenario_host;
