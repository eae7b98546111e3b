// The scenario's side of the script bindings' world: players, key presses, pause and the running
// trigger, on top of the map objects' side.
#pragma once

#include "objects/map_object_script_world.h"

class GScenario;

class GScenarioScriptWorld : public GMapObjectScriptWorld {
public:
    explicit GScenarioScriptWorld(GScenario& scenario);

    GPlayer* Player(uint32_t slot) override;
    GPlayer* LocalPlayer() override;
    GBattalion* FindBattalion(uint32_t battalionId) override;
    void SetPaused(bool paused) override;
    bool KeyCodePressed(uint32_t code) override;
    bool RunningTriggerName(std::string& name) override;
    std::ostream* RandomLog() override;
    GTexture* ExchangeMiniMapTexture(GTexture* texture) override;

private:
    GScenario& scenario_;
};
