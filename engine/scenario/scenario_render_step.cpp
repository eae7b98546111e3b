// The scenario's frame side: drawing the scene, its music, its minimap texture and the refresh of
// its map sections.
#include "audio/scenario_music.h"
#include "map/g_ai_map.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_scene_renderer.h"

void GScenario::DrawScene() {
    const GSceneRef scene = DrawnScene();
    // A scenario whose load failed has no map to draw.
    if (!scene.map) return;
    if (ScenarioSceneRenderer* renderer = scene_renderer.get())
        renderer->RenderFrame(scene, drawnScenePaused ? 1.0f : stepFraction);
}

void GScenario::SilenceMusic() {
    music_->Silence();
}

GMusicManager& GScenario::Music() {
    return music_->Manager();
}

void GScenario::BeginLoadingMusic(const std::string& loadingMusic) {
    music_->BeginLoading(loadingMusic);
}

void GScenario::EndLoadingMusic() {
    music_->EndLoading();
}

bool GScenario::LoadingMusicPumping() const {
    return music_->Pump().Running();
}

GTexture* GScenario::ExchangeMiniMapTexture(GTexture* texture) {
    GTexture* previous = minimapTexture;
    minimapTexture = texture;
    return previous;
}

void GScenario::InvalidateMapSections() {
    for (const auto& map : maps_.List())
        for (const auto& section : map->FogSections())
            section->changed = true;
}
