// What the GUI's unit-bound controls read of the game once per simulation step. The interface passes
// an implementation to GUIManager::SyncWindows; the GUI keeps no reference to it afterwards.
#pragma once

#include <cstdint>
#include <string>

class GUIGeneric_Syncronizer {
public:
    virtual ~GUIGeneric_Syncronizer() = default;
    // The number a short game script gives for the unit or group that `link` names (0: the focus
    // entry, 1 to 999: a selection entry, 1000 + g: numbered group g); 0 when there is none.
    virtual float Synchronize(int32_t link, const std::string& script) = 0;
};
