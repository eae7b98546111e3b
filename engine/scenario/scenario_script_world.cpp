// What the script bindings reach of the running scenario.
#include "scenario/scenario_script_world.h"

#include "audio/scenario_music.h"
#include "objects/g_template_registry.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_scenario.h"

// Passes the script bindings' requests on to a scenario. GScenarioScriptWorld keeps a reference to
// one scenario, which must outlive it, and answers from that scenario's players, battalions,
// triggers and queues. GEngineScriptWorld holds no scenario and relies on the running scenario's
// free functions and the active template registry, while RunningScenarioMusic looks the scenario
// up again on each call.
GScenarioScriptWorld::GScenarioScriptWorld(GScenario& scenario)
    : GMapObjectScriptWorld(&scenario.ObjectIndex(), ActiveTemplateRegistry()), scenario_(scenario) {}

GPlayer* GScenarioScriptWorld::Player(uint32_t slot) {
    return scenario_.Player(slot);
}

uint32_t GScenarioScriptWorld::PlayerSlot(const GPlayer& player) {
    return player.index;
}

GPlayer* GScenarioScriptWorld::LocalPlayer() {
    return scenario_.LocalGPlayer();
}

GBattalion* GScenarioScriptWorld::FindBattalion(uint32_t battalionId) {
    // The index stores pointers, so find yields a pointer to the stored pointer; an unknown ID
    // gives null.
    GBattalion* const* found = scenario_.BattalionIndex().find(battalionId);
    return found ? *found : nullptr;
}

void GScenarioScriptWorld::SetPaused(bool paused) {
    scenario_.Step().SetPaused(paused);
}

void GScenarioScriptWorld::ReplaceSelectedUnit(GPlayer& player, GUnitBI& oldUnit, GUnitBI& newUnit) {
    // The selection belongs to the player passed in, who need not be the local one.
    player.ReplaceSelectedUnit(oldUnit, newUnit);
}

bool GScenarioScriptWorld::KeyCodePressed(uint32_t code) {
    return scenario_.Triggers().WasKeyPressed(static_cast<int32_t>(code));
}

bool GScenarioScriptWorld::RunningTriggerName(std::string& name) {
    const GTrigger* running = scenario_.Triggers().RunningTrigger();
    // With no trigger running, name keeps what the caller put in it.
    if (!running) return false;
    name = running->name;
    return true;
}

std::ostream* GScenarioScriptWorld::RandomLog() {
    return scenario_.RandomLog();
}

GTexture* GScenarioScriptWorld::ExchangeMiniMapTexture(GTexture* texture) {
    return scenario_.ExchangeMiniMapTexture(texture);
}

// Nothing is heard yet: the flag only picks the queue, and PlayQueued treats the two differently,
// playing at most one voice.
void GScenarioScriptWorld::QueueSound(GSoundEffect* effect, bool voice, float x, float y, float z) {
    if (voice)
        scenario_.Sounds().QueueVoice(effect, x, y, z);
    else
        scenario_.Sounds().QueueEffect(effect, x, y, z);
}

bool GScenarioScriptWorld::ScenarioLoaded() {
    return ScenarioRunning();
}

uint32_t GScenarioScriptWorld::StepCount() {
    return RunningScenarioStepCount();
}

bool GEngineScriptWorld::ScenarioLoaded() {
    return ScenarioRunning();
}

uint32_t GEngineScriptWorld::StepCount() {
    return RunningScenarioStepCount();
}

bool GEngineScriptWorld::FindTemplateOrigin(const std::string& name, std::string& scriptFile) {
    const GTemplateRegistry* registry = ActiveTemplateRegistry();
    // Without a registry the answer is false and scriptFile stays unchanged.
    return registry && registry->FindTemplateOrigin(name, scriptFile);
}

GMusicManager* RunningScenarioMusic::CurrentMusic() {
    GScenario* scenario = RunningScenario();
    // The manager belongs to the scenario, so callers should ask again rather than keep the
    // pointer.
    return scenario ? &scenario->Music().Manager() : nullptr;
}
