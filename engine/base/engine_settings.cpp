// The settings block and its defaults.
#include "base/engine_settings.h"

#include <array>

// Holds the settings block and fills it with defaults. The block starts out zeroed, and
// WriteDefaultSettings then assigns the defaults field by field, beginning with the group that
// depends on whether the editor or the game is running. It can run again on a used block and
// overwrites earlier changes to the fields it assigns.
constinit EngineGlobal<QuellmarSetting> engine_settings;

namespace {

// The position is the player slot, so reordering the rows changes who gets which colour; the row
// count also sets how many slots are filled.
constexpr std::array<SettingColor, 9> defaultPlayerColors = {{
    {0.5f, 0.5f, 0.5f},
    {0.435f, 0.157f, 0.094f},
    {0.482f, 0.384f, 0.498f},
    {0.313f, 0.671f, 0.525f},
    {0.2f, 0.313f, 0.576f},
    {0.773f, 0.592f, 0.365f},
    {0.282f, 0.443f, 0.243f},
    {0.875f, 0.871f, 0.596f},
    {0.165f, 0.165f, 0.165f},
}};

// One flag drives the whole group: with editorMode true, scripts, music, unit AI, fog and the
// interface go off, while hidden units are drawn and the step runs single-threaded.
void WriteEditorModeGroup(QuellmarSetting& s, bool editorMode) {
    const bool game = !editorMode;
    s.triggerScriptsEnabled = game;
    s.backgroundMusicEnabled = game;
    s.unitAIEnabled = game;
    s.fogOfWarEnabled = game;
    s.drawHiddenUnits = editorMode;
    s.drawInterface = game;
    s.topFadeEnabled = game;
    s.shutDownSteamAtTakeDown = game;
    s.singleThreadedStep = editorMode;
}

} // namespace

// musicStreamQuantity, debugViewMode and hdrDebugCounter are not assigned here, so they keep their
// values when the defaults are written again.
void WriteDefaultSettings(QuellmarSetting& s, bool editorMode) {
    WriteEditorModeGroup(s, editorMode);
    s.drawQuadBoxes = false;
    s.playerColorVision = false;
    s.collisionMapLevelToDraw = -1;
    s.drawWalkMesh = false;
    s.drawPathFound = false;
    s.displayFramesPerSecond = false;
    s.outputScripts = false;
    s.quickUnitDeath = false;
    s.hideErrors = false;
    s.waterMapHeight = 1.0f;
    s.waterDistortionFactor = 10.0f;
    s.viewHoverMin = 300;
    s.viewHoverMax = 3000;
    // Lies between the two hover limits above, 300 and 3000; keep it there when changing any of
    // the three.
    s.viewDefaultHover = 1000;
    s.viewDefaultAngle = 45;
    s.viewZoomedInPitch = 35;
    s.viewZoomedOutPitch = 50;
    s.viewDefaultFov = 60;
    s.viewZoomedInFarPlane = 1000;
    s.viewZoomedOutFarPlane = 2000;
    s.mouseViewMoveSpeed = 256;
    s.mouseZoomSpeed = 0.5f;
    s.fadeTopBegin = 96;
    s.fadeTopRate = 96;
    s.audioDistanceFactor = 32;
    s.audioMinDistance = 1600;
    s.audioMaxDistance = 6400;
    s.audioRollOffFactor = 1.0f;
    s.maxUnitTextureSize = 4194304;
    // Cleared explicitly, since a second run may find a text set earlier.
    s.defaultCursor.clear();
    s.x360ScrollSpeed = 1024;
    s.x360TurnSpeed = 60;
    s.x360ZoomSpeed = 256;
    s.rallyFlagMesh = "GeoSphere";
    s.rallyFlagTexture = "White";
    s.rallyFlagPlayerMask = "White";
    s.rallyFlagAnimation.clear();
    s.rallyFlagScale = 1.0f;
    // Fills slots 0 to 8 in both tables; entries under other keys stay as they were. Each table
    // gets its own copy, so changing a player's colour later leaves the minimap colour alone.
    for (int32_t player = 0; player < static_cast<int32_t>(defaultPlayerColors.size()); ++player) {
        s.playerColors[player] = defaultPlayerColors[player];
        s.playerMiniMapColors[player] = defaultPlayerColors[player];
    }
    s.portraitAmbientColor = {0.5f, 0.5f, 0.5f};
    s.portraitSunColor = {0.7f, 0.7f, 0.7f};
    s.pointLightsEnabled = true;
    s.fogOfWarIntensity = 0.75f;
    s.makeOutOfSyncDump = false;
    s.logScriptRandom = false;
    s.logMapObjectCreation = false;
    s.logProjectiles = false;
    s.autoChangeMultiplayerInputDelay = true;
    s.initialMultiplayerInputDelay = 1;
    s.delayInputThreshold = 10;
    s.scriptExecutionTimeLimit = 0;
    s.scenarioLoadMemoryBudget = DefaultScenarioLoadMemoryBudget;
    s.scenarioLoadTimeBudget = DefaultScenarioLoadTimeBudget;
    s.thoroughOutOfSyncCheck = false;
    s.collisionForce = 10.0f;
    s.pathMapUpdatesPerStep = 1;
    s.fogPassThreads = DefaultFogPassThreads;
    s.selectionHighlightColor = {1.0f, 1.0f, 0.0f};
    s.onlineLocalPort = DefaultOnlineLocalPort;
}
