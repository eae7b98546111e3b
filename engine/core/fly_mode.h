// The free-flying camera, as the script global SetFlyMode and the export Quellmar_SetFlyMode switch it.
#pragma once

class GScenario;

// Switching on while the engine's fly flag is off: the scenario's camera flies (the scene takes it at
// the next swap), the cinematic starts from the current map's view when it was not running, and the
// cursor shows. Switching off while the flag is on: the camera stops flying and the cinematic ends.
// Either way the flag takes the wanted state. The caller holds the scenario between steps or runs in
// its step.
void SwitchFlyMode(GScenario& scenario, bool on);
