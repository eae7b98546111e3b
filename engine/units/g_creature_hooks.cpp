// The creature hooks' slot.
#include "units/g_creature_hooks.h"

constinit EngineService<GCreatureHooks> creature_hooks;
