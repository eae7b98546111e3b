// The engine's template registry: made new with its templates loaded at set-up and at every scenario
// change, destroyed at take-down (or at unload when take-down never ran).
#pragma once

class GTemplateRegistry;

// Installs a new registry as the active one, then destroys the previous one and loads the templates
// into the new one. No object of the old registry's templates may still exist.
void RecreateEngineTemplateRegistry();
// Destroys the engine's registry; the active registry is then none. Nothing when there is none.
void DestroyEngineTemplateRegistry();
// Null outside set-up and take-down.
GTemplateRegistry* EngineTemplateRegistry();
