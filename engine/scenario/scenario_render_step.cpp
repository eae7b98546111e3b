// The scenario as the frame drives it: the step's calls, the input events, the scene hand-over and
// drawing, its music, its minimap texture and the refresh of its map sections.
#include "audio/music_manager.h"
#include "audio/scenario_music.h"
#include "map/g_ai_map.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_scene_renderer.h"

void GScenario::JoinStepThread() {
    step_.Join();
}

void GScenario::EndStep() {
    step_.End();
}

void GScenario::StartStepThread() {
    step_.Start();
}

void GScenario::ProcessInputEvents() {
    for (const auto& player : players_)
        player->ProcessInputEvents(step_.Count());
}

void GScenario::SwapSceneBuffers() {
    step_.SwapScenes(waitingForPeers);
    music_->Manager().ProcessCommands();
    sounds_.PlayQueued();
}

void GScenario::UpdateStepFraction(float fraction, int64_t frameTime) {
    frameSeconds_ = static_cast<float>(frameTime) / 10'000'000.0f;
    music_->Manager().UpdateStreams(frameSeconds_);
    stepFraction_ = fraction < 0 ? 0.0f : fraction > 1 ? 1.0f : fraction;
}

void GScenario::DrawScene() {
    const GSceneRef scene = DrawnScene();
    // A scenario whose load failed has no map to draw.
    if (!scene.map) return;
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        renderer->RenderFrame(scene, step_.DrawnScenePaused() ? 1.0f : stepFraction_, DrawnFrameSeconds());
}

void GScenario::SilenceMusic() {
    music_->Silence();
}

GTexture* GScenario::ExchangeMiniMapTexture(GTexture* texture) {
    GTexture* previous = minimapTexture_;
    minimapTexture_ = texture;
    return previous;
}

void GScenario::InvalidateMapSections() {
    for (const auto& map : maps_.List())
        for (const auto& section : map->FogSections())
            section->changed = true;
}
